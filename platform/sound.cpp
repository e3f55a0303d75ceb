#include "platform/sound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>
#include <QtEndian>
#include <cerrno>

namespace platform {

namespace {
QString& lastSound() {
    static QString file;
    return file;
}

int played = 0;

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

/// Reads exactly `size` bytes at `offset`; false when the file ends first.
bool readAt(int fd, qint64 offset, char* into, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, into, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n;
        offset += n;
        size -= n;
    }
    return true;
}

/// The RIFF/WAVE structure of an open regular file of `fileSize` bytes, as
/// far as the player needs it: it decodes plain PCM only, and loses its way
/// at a chunk of odd size before the samples. A data chunk that runs past the
/// end of the file (a file cut short) would keep it loading for ever.
QString waveProblem(int fd, qint64 fileSize) {
    char riff[12];
    if (!readAt(fd, 0, riff, sizeof riff)) return QStringLiteral("too short for a RIFF header");
    if (qstrncmp(riff, "RIFF", 4) != 0 || qstrncmp(riff + 8, "WAVE", 4) != 0) return QStringLiteral("not RIFF/WAVE");

    quint16 blockAlign = 0;
    qint64 offset = sizeof riff;
    for (int chunks = 0; chunks < 64 && offset + 8 <= fileSize; ++chunks) {
        char head[8];
        if (!readAt(fd, offset, head, sizeof head)) break;
        const qint64 size = qFromLittleEndian<quint32>(head + 4);
        const qint64 body = offset + 8;
        if (body + size > fileSize) return QStringLiteral("a chunk runs past the end of the file");
        if (qstrncmp(head, "fmt ", 4) == 0) {
            char fmt[16];
            if (size < qint64(sizeof fmt) || !readAt(fd, body, fmt, sizeof fmt))
                return QStringLiteral("format chunk too short");
            const quint16 tag = qFromLittleEndian<quint16>(fmt);
            const quint16 channels = qFromLittleEndian<quint16>(fmt + 2);
            const quint32 rate = qFromLittleEndian<quint32>(fmt + 4);
            const quint32 byteRate = qFromLittleEndian<quint32>(fmt + 8);
            const quint16 align = qFromLittleEndian<quint16>(fmt + 12);
            const quint16 bits = qFromLittleEndian<quint16>(fmt + 14);
            if (tag != 1 || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
                return QStringLiteral("a sample format the player does not decode");
            if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000)
                return QStringLiteral("channels or sample rate out of range");
            if (align != channels * bits / 8 || byteRate != rate * align)
                return QStringLiteral("inconsistent format chunk");
            blockAlign = align;
        } else if (qstrncmp(head, "data", 4) == 0) {
            if (blockAlign == 0) return QStringLiteral("data before the format chunk");
            if (size < blockAlign) return QStringLiteral("no samples");
            return QString();
        }
        if (size & 1) return QStringLiteral("a chunk of odd size before the samples");
        offset = body + size;
    }
    return QStringLiteral("no data chunk");
}
}  // namespace

QString soundFileProblem(const QString& wavFile) {
    const QByteArray name = QFile::encodeName(wavFile);
    // Look before opening: opening a FIFO waits for a writer for ever.
    struct stat st {};
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0) return QStringLiteral("missing");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("not a regular file");
    if (st.st_size > kMaxSoundBytes) return QStringLiteral("larger than %1 bytes").arg(kMaxSoundBytes);
    // Non-blocking, in case a FIFO took the file's place since the look.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return QStringLiteral("cannot be opened");
    QString problem;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        problem = QStringLiteral("not a regular file");
    else if (st.st_size > kMaxSoundBytes)
        problem = QStringLiteral("larger than %1 bytes").arg(kMaxSoundBytes);
    else
        problem = waveProblem(fd, st.st_size);
    ::close(fd);
    return problem;
}

void stopSound() {
    if (!QCoreApplication::instance()) return;
    effect()->stop();
}

bool playSound(const QString& wavFile) {
    stopSound();
    lastSound() = wavFile;
    // A damaged file is never handed over: the player can block the window
    // thread for good on one (seen with an empty, a cut, a huge file and a FIFO).
    if (!QCoreApplication::instance() || !soundFileProblem(wavFile).isEmpty()) return false;
    QSoundEffect* sound = effect();
    const QUrl url = QUrl::fromLocalFile(wavFile);
    if (sound->source() != url) sound->setSource(url);
    sound->play();
    ++played;
    return true;
}

QString lastSoundForTesting() { return lastSound(); }

int playedForTesting() { return played; }

}  // namespace platform
