// The answer sounds damaged in the ways a file can be: empty, cut short,
// huge, not a WAV at all, a folder, a FIFO. The real main window of prxd
// (practice_driver) answers questions right and wrong by turns, so that each
// press changes the mark and asks for the other sound. A damaged sound must
// play nothing and say nothing, the good one must still play, and the window
// must never stop: a driver that does not finish in time is killed and the
// case fails instead of hanging the suite.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "processes.h"
#include "tests/common/fixture.h"
#include "tests/common/wavfile.h"

using robustness::Driver;

namespace {

constexpr int kPresses = 6;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

}  // namespace

class TestDamagedSounds : public QObject {
    Q_OBJECT

private slots:
    void damagedSoundPlaysNothing_data();
    void damagedSoundPlaysNothing();
};

void TestDamagedSounds::damagedSoundPlaysNothing_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("damage");
    for (const char* file : {"error.wav", "ok.wav"}) {
        for (const char* damage :
             {"zero-length", "cut in the header", "cut in the samples", "300 MB", "FIFO", "text named .wav", "folder"})
            QTest::addRow("%s %s", file, damage) << QString::fromLatin1(file) << QString::fromLatin1(damage);
    }
}

void TestDamagedSounds::damagedSoundPlaysNothing() {
    QFETCH(QString, file);
    QFETCH(QString, damage);
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, QStringLiteral("数学"), 2 * kPresses);
    writeFile(folder.path() + QStringLiteral("/config.ini"),
              QByteArray("[practice]\norder=1\nnum=") + QByteArray::number(2 * kPresses) + '\n');
    const QString wav = folder.path() + QStringLiteral("/wav");
    QVERIFY(QDir().mkdir(wav));
    const QByteArray good = wavfile::make(wavfile::Format{}, 4000);
    writeFile(wav + QStringLiteral("/ok.wav"), good);
    writeFile(wav + QStringLiteral("/error.wav"), good);

    const QString path = wav + u'/' + file;
    QFile::remove(path);
    if (damage == QLatin1String("zero-length")) {
        writeFile(path, QByteArray());
    } else if (damage == QLatin1String("cut in the header")) {
        writeFile(path, good.left(30));
    } else if (damage == QLatin1String("cut in the samples")) {
        writeFile(path, good.left(good.size() / 2));
    } else if (damage == QLatin1String("300 MB")) {
        // A sound header claiming 300 MB of samples, and the file that long
        // (sparse: it costs no disk).
        const quint32 samples = 300u * 1024 * 1024;
        QByteArray header = wavfile::make(wavfile::Format{}, 0);
        header.replace(4, 4, wavfile::le32(quint32(header.size()) - 8 + samples));
        header.replace(header.size() - 4, 4, wavfile::le32(samples));
        writeFile(path, header);
        QVERIFY(QFile::resize(path, header.size() + qint64(samples)));
    } else if (damage == QLatin1String("FIFO")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (damage == QLatin1String("text named .wav")) {
        writeFile(path, QByteArray("这不是声音文件\n").repeated(100));
    } else if (damage == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    }

    Driver driver({QStringLiteral("answer"), folder.path(), QStringLiteral("数学"), QString::number(kPresses)},
                  QStringLiteral(PRACTICE_DRIVER));
    QVERIFY(driver.start());
    if (driver.waitFor(QStringLiteral("done"), 30000).isEmpty()) {
        driver.kill();
        QFAIL(qPrintable(QStringLiteral("the window stopped answering; its last words: ") +
                         driver.lines().join(QLatin1String(" | "))));
    }
    QVERIFY(driver.finish());
    // Right answers play ok.wav, wrong ones error.wav: the good sound plays
    // at each of its presses, the damaged one at none.
    const bool okDamaged = file == QLatin1String("ok.wav");
    int expected = 0;
    for (int i = 0; i < kPresses; ++i) {
        const bool right = i % 2 == 0;
        if (right != okDamaged) ++expected;
        const QString line = QStringLiteral("judged %1 %2 played %3")
                                 .arg(i)
                                 .arg(right ? QStringLiteral("right") : QStringLiteral("wrong"))
                                 .arg(expected);
        QVERIFY2(driver.lines().contains(line),
                 qPrintable(line + QStringLiteral(" not in: ") + driver.lines().join(QLatin1String(" | "))));
    }
}

QTEST_GUILESS_MAIN(TestDamagedSounds)
#include "tst_damagedsounds.moc"
