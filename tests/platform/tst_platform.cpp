#include "platform/app.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/hs.h"
#include "platform/picture.h"
#include "platform/programfolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cmath>

using namespace platform;

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void inputBoxLaysOutFromTheFont();
    void inputBoxGrowsWithTheFont();
    void inputBoxCancelKeepsTheInitialText();
    void guardedShowsTheErrorAndGoesOn();
    void elapsedFormat_data();
    void elapsedFormat();
    void pictures_data();
    void pictures();
    void storedPictureFailureKeepsThePreviousPicture();
    void programFolderIsTheExecutablesFolder();
};

namespace {
int mulDiv(int a, int b, int c) { return int(std::lround(double(a) * b / c)); }
}  // namespace

void TestPlatform::inputBoxLaysOutFromTheFont() {
    QFont font;
    font.setPointSize(12);
    InputBox box("请输入新题库名称", "", "abc", font);
    const QSize avg = avgcharsize(font);
    const int cx = avg.width(), cy = avg.height();
    QFontMetrics fm(font);
    QCOMPARE(cx, fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52);
    QCOMPARE(cy, fm.height());
    QCOMPARE(box.width(), mulDiv(180, cx, 4));
    QCOMPARE(box.label()->pos(), QPoint(mulDiv(8, cx, 4), mulDiv(8, cy, 8)));
    QCOMPARE(box.edit()->x(), box.label()->x());
    QCOMPARE(box.edit()->y(), box.label()->y() + box.label()->height() + 5);
    QCOMPARE(box.edit()->width(), mulDiv(164, cx, 4));
    QCOMPARE(box.edit()->maxLength(), 255);
    QCOMPARE(box.edit()->selectedText(), QString("abc"));
    QCOMPARE(box.okButton()->geometry(),
             QRect(mulDiv(38, cx, 4), box.edit()->y() + box.edit()->height() + 15, mulDiv(50, cx, 4), mulDiv(14, cy, 8)));
    QCOMPARE(box.cancelButton()->x(), mulDiv(92, cx, 4));
    QCOMPARE(box.cancelButton()->y(), box.okButton()->y());
    QCOMPARE(box.height(), box.cancelButton()->y() + box.cancelButton()->height() + 13);
    QVERIFY(box.okButton()->isDefault());
    QCOMPARE(box.windowTitle(), QString("请输入新题库名称"));
}

void TestPlatform::inputBoxGrowsWithTheFont() {
    QFont small, large;
    small.setPointSize(9);
    large.setPointSize(18);
    InputBox a("c", "", "", small), b("c", "", "", large);
    QVERIFY(avgcharsize(large).width() > avgcharsize(small).width());
    QVERIFY(b.width() > a.width());
    QVERIFY(b.okButton()->width() > a.okButton()->width());
    QVERIFY(b.okButton()->height() > a.okButton()->height());
}

void TestPlatform::inputBoxCancelKeepsTheInitialText() {
    DialogScript script;
    script.inputs = {std::nullopt, QString("物理")};
    QString value = "初始";
    QVERIFY(!inputbox("cap", "prompt", value));
    QCOMPARE(value, QString("初始"));
    QVERIFY(inputbox("cap", "prompt", value));
    QCOMPARE(value, QString("物理"));
    QCOMPARE(script.inputRequests.size(), 2);
    QCOMPARE(script.inputRequests[0].caption, QString("cap"));
}

void TestPlatform::guardedShowsTheErrorAndGoesOn() {
    DialogScript script;
    bool after = false;
    QVERIFY(!guarded(nullptr, [] { throw std::runtime_error("no such table: x"); }));
    QVERIFY(guarded(nullptr, [&] { after = true; }));
    QVERIFY(after);
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages[0].text, QString("no such table: x"));
    QCOMPARE(script.messages[0].icon, Icon::Error);
    QCOMPARE(script.messages[0].buttons, Buttons::Ok);

    // A handler connected through onSignal reports instead of unwinding through Qt.
    QPushButton button;
    struct Receiver : QWidget {
        void boom() { throw std::runtime_error("坏了"); }
    } receiver;
    onSignal(&button, &QPushButton::clicked, &receiver, &Receiver::boom);
    button.click();
    QCOMPARE(script.lastText(), QString("坏了"));
}

void TestPlatform::elapsedFormat_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00:00";
    QTest::newRow("under a second") << qint64(999) << "00:00:00";
    QTest::newRow("minutes") << qint64(754000) << "00:12:34";
    QTest::newRow("hours") << qint64(3600000 * 13 + 61000) << "13:01:01";
    QTest::newRow("wraps after a day") << qint64(86400000 + 5000) << "00:00:05";
    QTest::newRow("negative") << qint64(-5000) << "00:00:00";
}

void TestPlatform::elapsedFormat() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(formatElapsed(ms), text);
}

void TestPlatform::pictures_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("loads");
    QTest::newRow("png") << "png" << true;
    QTest::newRow("jpg") << "jpg" << true;
    QTest::newRow("bmp") << "bmp" << true;
    QTest::newRow("png named jpg") << "png-as-jpg" << true;
    QTest::newRow("text file") << "text" << false;
    QTest::newRow("truncated png") << "truncated" << false;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("enormous dimensions") << "huge" << false;
}

void TestPlatform::pictures() {
    QFETCH(QString, kind);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    QImage image(40, 26, QImage::Format_RGB32);
    image.fill(Qt::red);
    QString file = dir.filePath("pic");
    if (kind == "png" || kind == "jpg" || kind == "bmp") {
        file += "." + kind;
        QVERIFY(image.save(file));
    } else if (kind == "png-as-jpg") {
        file += ".jpg";
        QVERIFY(image.save(file, "PNG"));
    } else if (kind == "text" || kind == "truncated" || kind == "huge") {
        file += ".png";
        QByteArray bytes = "not a picture at all";
        if (kind == "truncated") {
            QBuffer buffer(&bytes);
            bytes.clear();
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            bytes.truncate(bytes.size() / 2);
        } else if (kind == "huge") {
            // A PNG header claiming 100000 × 100000 pixels.
            bytes = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000186a0000186a00806000000");
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    } else if (kind == "folder") {
        QDir(dir.path()).mkdir("pic.png");
        file += ".png";
    }
    QCOMPARE(!loadPicture(file).isNull(), loads);
}

void TestPlatform::storedPictureFailureKeepsThePreviousPicture() {
    QTemporaryDir dir;
    setProgramFolderForTesting(dir.path());
    QDir(dir.path()).mkdir("科学");
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(dir.filePath("科学/1.png")));
    DialogScript script;
    QLabel box;
    QVERIFY(showStoredPicture(nullptr, &box, "科学\\1.png"));
    QVERIFY(!box.pixmap().isNull());
    const qint64 key = box.pixmap().cacheKey();
    QVERIFY(!showStoredPicture(nullptr, &box, "科学\\2.png"));
    QCOMPARE(box.pixmap().cacheKey(), key);
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages[0].text, QString("打开图片科学\\2.png错误,请检查文件是否存在!"));
    QCOMPARE(script.messages[0].icon, Icon::Success);
    setProgramFolderForTesting(QString());
}

void TestPlatform::programFolderIsTheExecutablesFolder() {
    const QString before = QDir::currentPath();
    QTemporaryDir elsewhere;
    QDir::setCurrent(elsewhere.path());
    QCOMPARE(programFolder(), QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    QDir::setCurrent(before);
}

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
