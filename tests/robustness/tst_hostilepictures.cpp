// Picture files that are huge, cut short, decompression bombs, absurdly
// shaped or no pictures at all: each is shown (scaled down) or refused with
// the "打开图片...错误" box, quickly and without a large allocation, through
// the loader and through the test page.

#include <zlib.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/dialogs.h"
#include "platform/picture.h"
#include "platform/programfolder.h"
#include "practice/logic/login.h"
#include "practice/logic/settings.h"
#include "practice/testpage.h"
#include "processes.h"
#include "store/datamodule.h"
#include "tests/common/fixture.h"

namespace {

// Writes a set of oversized, truncated, oddly shaped or fake picture files once, then sends them
// along two paths: straight into the loader with a bare label, and through a test page whose
// one-question bank names the picture. Data rows pair a file with whether it should appear. A
// refusal must leave the label without a pixmap and raise exactly one message. Both paths are
// timed; peak memory, read from the Linux status of this process, is checked on the loader path
// alone.
const QString kBank = QStringLiteral("图片");

QByteArray bigEndian(quint32 v) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = char(v >> (24 - 8 * i));
    return out;
}

// BMP fields start with the least significant byte: 15000 is 0x3A98 and gives 98 3A 00 00.
QByteArray littleEndian(quint32 v) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = char(v >> (8 * i));
    return out;
}

// The length counts the data alone, while the checksum covers type and data. An empty IEND
// therefore has length 0 but still a checksum over its four letters.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type) + data;
    return bigEndian(quint32(data.size())) + body +
           bigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

/// A valid RGB PNG of `width` × `height` black pixels: a few hundred kB that
/// unpack to width × height × 3 bytes.
QByteArray pngBomb(int width, int height) {
    // The two sides and five more bytes make the 13 bytes of an IHDR: 8 bits per channel, colour
    // type 2 (RGB). The length 5 is passed because the literal contains zero bytes, where a plain
    // C string would end.
    const QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(height)) + QByteArray("\x08\x02\0\0\0", 5);
    z_stream z{};
    deflateInit(&z, 1);
    // One filter byte plus three bytes per pixel, 31501 for a width of 10500. Zero means both "no
    // filter" and black, so this single row can be fed in again for the whole height.
    QByteArray row(1 + 3 * width, '\0');
    QByteArray packed;
    QByteArray buffer(1 << 20, '\0');
    // A completely filled buffer may mean that more output is waiting, so deflate runs again until
    // it leaves room. With Z_FINISH it must also go on until Z_STREAM_END, or the stream would
    // lack its end.
    auto drain = [&](int flush) {
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            rc = deflate(&z, flush);
            packed.append(buffer.constData(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    };
    for (int y = 0; y < height; ++y) {
        // deflate advances next_in and counts avail_in down to 0, so both are set anew for each
        // row.
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = uInt(row.size());
        drain(Z_NO_FLUSH);
    }
    drain(Z_FINISH);
    deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", packed) +
           pngChunk("IEND", {});
}

/// The first bytes of a 24-bit BMP that claims `width` × `height` pixels.
QByteArray bmpHeader(int width, int height) {
    // The claimed file size of 154 is true: 14 bytes of file header, 40 of info header and 100 of
    // filler. Only the sides lie, as 15000 x 15000 pixels of 24 bits would need 675 MB.
    return QByteArray("BM") + littleEndian(154) + littleEndian(0) + littleEndian(54) + littleEndian(40) +
           littleEndian(quint32(width)) + littleEndian(quint32(height)) + QByteArray("\x01\0\x18\0", 4) +
           QByteArray(24, '\0') + QByteArray(100, 'x');
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The key must include its colon: "VmRSS:    20480 kB" loses the key and the padding and yields
// 20480. An unreadable file or an absent key gives -1.
qint64 statusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

/// Resets the peak resident memory to the current one, so that VmHWM then
/// shows the peak of what follows.
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

}  // namespace

class TestHostilePictures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void shownOrRefusedQuickly_data();
    void shownOrRefusedQuickly();
    void testPageReportsAndGoesOn_data();
    void testPageReportsAndGoesOn();
    void cleanupTestCase() { platform::setProgramFolderForTesting(QString()); }

private:
    QTemporaryDir m_dir;  // the program folder; pictures in 图片/
    // Numbers the banks, since the data rows share m_dir and each creates a bank of its own: 题库1,
    // 题库2, 题库3.
    int m_banks = 0;
};

void TestHostilePictures::initTestCase() {
    QVERIFY(m_dir.isValid());
    platform::setProgramFolderForTesting(m_dir.path());
    fixture::makeProgramFolder(m_dir.path());
    QVERIFY(QDir(m_dir.path()).mkpath(kBank));
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(m_dir.filePath(kBank + u'/' + name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // A photograph-sized JPEG with some detail in it.
    QImage photo(8000, 8000, QImage::Format_Grayscale8);
    photo.fill(90);
    for (int y = 0; y < photo.height(); y += 40)
        for (int x = 0; x < photo.width(); ++x) photo.scanLine(y)[x] = uchar(x % 251);
    const QByteArray jpeg = encoded(photo, "JPEG");
    write(QStringLiteral("photo.jpg"), jpeg);
    write(QStringLiteral("cut.jpg"), jpeg.left(jpeg.size() / 3));
    write(QStringLiteral("headeronly.jpg"), jpeg.left(100));
    QImage small(400, 260, QImage::Format_RGB32);
    small.fill(Qt::green);
    const QByteArray png = encoded(small, "PNG");
    write(QStringLiteral("cut.png"), png.left(png.size() / 2));
    // Both sides are 000186a0 in hex, which is 100000. The bytes stop right after the IHDR fields,
    // so there is neither a checksum nor any pixel data.
    write(QStringLiteral("claims100000.png"),
          QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000186a0000186a00806000000"));
    // Complete and valid, unlike the cut files: only its 105 million pixels, 315 MB once unpacked,
    // can be the reason to refuse it.
    write(QStringLiteral("bomb.png"), pngBomb(10500, 10000));
    write(QStringLiteral("claims15000.bmp"), bmpHeader(15000, 15000));
    QImage strip(19999, 2, QImage::Format_RGB32);
    strip.fill(Qt::blue);
    write(QStringLiteral("strip.png"), encoded(strip, "PNG"));
    write(QStringLiteral("column.bmp"), encoded(strip.transformed(QTransform().rotate(90)), "BMP"));
    write(QStringLiteral("text.jpg"), "这不是图片,只是一段文字。");
    write(QStringLiteral("empty.png"), QByteArray());
}

void TestHostilePictures::shownOrRefusedQuickly_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("shown");
    QTest::newRow("8000 x 8000 JPEG") << "photo.jpg" << true;
    // libjpeg fills the missing rest with grey, as browsers show it.
    QTest::newRow("JPEG cut at a third") << "cut.jpg" << true;
    QTest::newRow("JPEG cut in its header") << "headeronly.jpg" << false;
    QTest::newRow("PNG cut in half") << "cut.png" << false;
    QTest::newRow("PNG header claiming 100000 x 100000") << "claims100000.png" << false;
    QTest::newRow("PNG bomb of 105 million pixels") << "bomb.png" << false;
    QTest::newRow("BMP header claiming 15000 x 15000") << "claims15000.bmp" << false;
    QTest::newRow("PNG strip of 19999 x 2") << "strip.png" << true;
    QTest::newRow("BMP column of 2 x 19999") << "column.bmp" << true;
    QTest::newRow("text named .jpg") << "text.jpg" << false;
    QTest::newRow("empty file") << "empty.png" << false;
}

void TestHostilePictures::shownOrRefusedQuickly() {
    QFETCH(QString, file);
    QFETCH(bool, shown);
    // The stored path uses a backslash, although initTestCase wrote the file under a forward
    // slash, so the loader has to translate the separator to find it.
    const QString stored = kBank + u'\\' + file;
    platform::DialogScript script;
    QLabel box;
    resetPeak();
    // Read after the reset and just before the call, so that the later VmHWM minus this value is
    // the growth caused by loading.
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(platform::showStoredPicture(nullptr, &box, stored), shown);
    const qint64 ms = timer.elapsed();
    const qint64 grownKb = statusKb("VmHWM:") - before;
    QVERIFY2(ms < 3000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    // The limit of 64 MB lies far below a full decode: the 8000 x 8000 photo would take 256 MB at
    // 32 bits per pixel.
    if (robustness::kMemoryMeasured)
        QVERIFY2(grownKb < 64 * 1024, qPrintable(QStringLiteral("%1 kB more at the peak").arg(grownKb)));
    if (shown) {
        QVERIFY(script.messages.isEmpty());
        // Never larger than needed for the box, never blown up.
        QVERIFY(box.pixmap().width() <= 20000 && box.pixmap().height() <= 20000);
        // The limit is on the area, not on each side: the 19999 x 2 strip has 39998 pixels and may
        // stay whole, while the photo must shrink at least tenfold per side.
        QVERIFY(qint64(box.pixmap().width()) * box.pixmap().height() <= 800 * 800);
    } else {
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages[0].text,
                 QStringLiteral("打开图片") + stored + QStringLiteral("错误,请检查文件是否存在!"));
        QCOMPARE(script.messages[0].icon, platform::Icon::Success);
        QVERIFY(box.pixmap().isNull());
    }
}

void TestHostilePictures::testPageReportsAndGoesOn_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("shown");
    QTest::newRow("header claiming 100000 x 100000") << "claims100000.png" << false;
    QTest::newRow("decompression bomb") << "bomb.png" << false;
    QTest::newRow("strip of 19999 x 2") << "strip.png" << true;
}

void TestHostilePictures::testPageReportsAndGoesOn() {
    QFETCH(QString, file);
    QFETCH(bool, shown);
    // Declared before the login and the page built on it, so it is destroyed after them.
    auto dm = std::make_unique<store::DataModule>(m_dir.path());
    const QString bank = QStringLiteral("题库%1").arg(++m_banks);
    dm->catalogue().create(bank);
    fixture::addQuestion(dm->db(), bank,
                         fixture::numbered(1, QStringLiteral("单选题"), QStringLiteral("A"), QStringLiteral("默认"),
                                           kBank + u'\\' + file));

    practice::Login login(*dm);
    QVERIFY(login.open(bank, QStringLiteral("王五"), nullptr));
    practice::TestPage page(login, nullptr);
    practice::Settings settings;
    // The bank holds one question, so a test of one must open on the question with the picture.
    settings.testCount = QStringLiteral("1");
    settings.testMinutes = QStringLiteral("10");
    platform::DialogScript script;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(page.startTest(settings, {}));
    QVERIFY(timer.elapsed() < 3000);
    QCOMPARE(script.messages.size(), shown ? 0 : 1);
    QCOMPARE(page.findChild<QPlainTextEdit*>(QStringLiteral("MlSkinMemo4"))->toPlainText(), QStringLiteral("题目1"));
    QCOMPARE(page.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull(), !shown);
    QVERIFY(page.running());
}

QTEST_MAIN(TestHostilePictures)
#include "tst_hostilepictures.moc"
