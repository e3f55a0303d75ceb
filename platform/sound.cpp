#include "platform/sound.h"

#include <QCoreApplication>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>

namespace platform {

namespace {
QString& lastSound() {
    static QString file;
    return file;
}

QSoundEffect* effect() {
    // One effect for the program: a new sound stops the one before. Owned by
    // the application object so that it goes before the audio backend does.
    static QSoundEffect* sound = [] {
        auto* s = new QSoundEffect(QCoreApplication::instance());
        s->setLoopCount(1);
        return s;
    }();
    return sound;
}
}  // namespace

void stopSound() {
    if (!QCoreApplication::instance()) return;
    effect()->stop();
}

void playSound(const QString& wavFile) {
    stopSound();
    lastSound() = wavFile;
    if (!QCoreApplication::instance() || !QFile::exists(wavFile)) return;
    QSoundEffect* sound = effect();
    const QUrl url = QUrl::fromLocalFile(wavFile);
    if (sound->source() != url) sound->setSource(url);
    sound->play();
}

QString lastSoundForTesting() { return lastSound(); }

}  // namespace platform
