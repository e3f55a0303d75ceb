/*
 * Checks the platform layer under QtTest: dialogs, error guarding, elapsed time, picture and sound
 * loading, folder and settings lookup, text shortening, the command line and the application's
 * window identity. Table-driven tests pair a function that builds rows with one that fetches and
 * checks them. Dialogs are answered and recorded by a DialogScript, so nothing waits for a person.
 * Folder tests redirect process-wide paths into temporary directories and reset them afterwards.
 * Because that state is shared by the whole process, each test has to set up the layout it needs
 * before it asks for a path.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>
#include <cmath>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/inputbox.h"
#include "platform/longtext.h"
#include "platform/picture.h"
#include "platform/pictures.h"
#include "platform/programfolder.h"
#include "platform/server.h"
#include "platform/sound.h"
#include "tests/common/hostilefs.h"
#include "tests/common/paths.h"
#include "tests/common/wavfile.h"

using namespace platform;

// QtTest runs the private slots in the order they are declared here. A slot whose name ends in
// _data is not a test itself; it fills the table for the slot of the same name, which then runs
// once for each row.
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
    void dataFolderOfEachLayout_data();
    void dataFolderOfEachLayout();
    void firstStartCopiesTheDemoOnce();
    void labServerSettingsServeEveryUser();
    void soundFiles_data();
    void soundFiles();
    void shortenedTexts_data();
    void shortenedTexts();
    void commandLine_data();
    void commandLine();
    // Last: it sets up the application as a program does.
    void windowMatchesItsMenuEntry_data();
    void windowMatchesItsMenuEntry();
};

namespace {
// Scales a by b/c, rounding to the nearest integer with halves away from zero. For example
// mulDiv(38, 7, 4) is 66.5 and gives 67, where plain integer division would give 66. The layout
// test needs the same rounding as the dialog, or its expectations are off by a pixel for some
// fonts.
int mulDiv(int a, int b, int c) { return int(std::lround(double(a) * b / c)); }
}  // namespace

// Recomputes the geometry independently from the font. Horizontal dialog units are quarters of the
// average character width, vertical ones eighths of its height, while the gaps of 5, 15 and 13 are
// plain pixels that do not scale.
void TestPlatform::inputBoxLaysOutFromTheFont() {
    QFont font;
    font.setPointSize(12);
    InputBox box("请输入新题库名称", "", "abc", font);
    const QSize avg = avgcharsize(font);
    const int cx = avg.width(), cy = avg.height();
    QFontMetrics fm(font);
    // The average width is taken over the 52 upper and lower case Latin letters, and the integer
    // division drops the remainder.
    QCOMPARE(cx, fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52);
    QCOMPARE(cy, fm.height());
    QCOMPARE(box.width(), mulDiv(180, cx, 4));
    QCOMPARE(box.label()->pos(), QPoint(mulDiv(8, cx, 4), mulDiv(8, cy, 8)));
    QCOMPARE(box.edit()->x(), box.label()->x());
    QCOMPARE(box.edit()->y(), box.label()->y() + box.label()->height() + 5);
    // The widths are in balance: a margin of 8 units, the field of 164 and another 8 make up the
    // 180 units of the dialog.
    QCOMPARE(box.edit()->width(), mulDiv(164, cx, 4));
    QCOMPARE(box.edit()->maxLength(), 255);
    // The initial text starts out selected, so typing replaces it at once.
    QCOMPARE(box.edit()->selectedText(), QString("abc"));
    QCOMPARE(box.okButton()->geometry(), QRect(mulDiv(38, cx, 4), box.edit()->y() + box.edit()->height() + 15,
                                               mulDiv(50, cx, 4), mulDiv(14, cy, 8)));
    // Cancel begins 4 units after OK ends: 38 + 50 + 4 = 92.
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
    // Checked first because the comparisons below only mean something if the larger point size
    // really yields wider characters on this machine.
    QVERIFY(avgcharsize(large).width() > avgcharsize(small).width());
    QVERIFY(b.width() > a.width());
    QVERIFY(b.okButton()->width() > a.okButton()->width());
    QVERIFY(b.okButton()->height() > a.okButton()->height());
}

void TestPlatform::inputBoxCancelKeepsTheInitialText() {
    DialogScript script;
    // The scripted answers are used in order: nullopt stands for Cancel, a string for OK with that
    // text. An answer given with OK must overwrite value, a cancelled one must leave it alone.
    script.inputs = {std::nullopt, QString("物理")};
    QString value = "初始";
    QVERIFY(!inputbox("cap", "prompt", value));
    QCOMPARE(value, QString("初始"));
    QVERIFY(inputbox("cap", "prompt", value));
    QCOMPARE(value, QString("物理"));
    QCOMPARE(script.inputRequests.size(), 2);
    QCOMPARE(script.inputRequests[0].caption, QString("cap"));
}

// A guarded call returns false when its function throws and true when it finishes. The exception's
// text becomes one error message with an OK button, and the successful call adds no message of its
// own.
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
    // A local class cannot carry Q_OBJECT, so boom is no slot; connecting by member function
    // pointer works without it.
    struct Receiver : QWidget {
        void boom() { throw std::runtime_error("坏了"); }
    } receiver;
    onSignal(&button, &QPushButton::clicked, &receiver, &Receiver::boom);
    // click() emits the signal on this thread, and the next line expects the handler's message to
    // be there already.
    button.click();
    QCOMPARE(script.lastText(), QString("坏了"));
}

// Milliseconds are cut to whole seconds, not rounded, so 999 still shows zero. 754000 ms is 754 s,
// that is 12 × 60 + 34. The hours start again after 24, and negative input is held at zero instead
// of wrapping backwards.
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
    // PNG bytes under a .jpg name must load, so the loader cannot rely on the extension to choose
    // the format.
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
    // For the kind "missing" no branch below applies, so this path is never created and the load
    // has to fail.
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
            // The array still holds the placeholder text. It is emptied before the buffer opens so
            // that the PNG alone ends up in it; half of those bytes are then cut off.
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
        // A directory with a picture's name: the path exists, but there is nothing to decode.
        QDir(dir.path()).mkdir("pic.png");
        file += ".png";
    }
    QCOMPARE(!loadPicture(file).isNull(), loads);
}

// One picture exists in the program folder and one does not. The second request must fail with a
// message and leave the label as the first one left it.
void TestPlatform::storedPictureFailureKeepsThePreviousPicture() {
    QTemporaryDir dir;
    setProgramFolderForTesting(dir.path());
    QDir(dir.path()).mkdir("科学");
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(dir.filePath("科学/1.png")));
    DialogScript script;
    QLabel box;
    // Stored names are relative to the program folder and use backslashes, so the lookup has to
    // turn them into the platform's separators to find 科学/1.png.
    QVERIFY(showStoredPicture(nullptr, &box, "科学\\1.png"));
    QVERIFY(!box.pixmap().isNull());
    const qint64 key = box.pixmap().cacheKey();
    QVERIFY(!showStoredPicture(nullptr, &box, "科学\\2.png"));
    // An equal cache key shows that the label still holds the very same pixmap, not merely one
    // that looks alike.
    QCOMPARE(box.pixmap().cacheKey(), key);
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages[0].text, QString("打开图片科学\\2.png错误,请检查文件是否存在!"));
    QCOMPARE(script.messages[0].icon, Icon::Success);
    setProgramFolderForTesting(QString());
}

void TestPlatform::programFolderIsTheExecutablesFolder() {
    // The working directory is moved elsewhere to prove that the result does not depend on it. It
    // is put back before the temporary directory is deleted, so later tests do not run from a
    // folder that is gone.
    const QString before = QDir::currentPath();
    QTemporaryDir elsewhere;
    QDir::setCurrent(elsewhere.path());
    QCOMPARE(programFolder(), QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    QDir::setCurrent(before);
}

// A program folder and a machine-wide settings folder of the test's own,
// with the per-user folders in Qt's test locations.
struct Layout {
    // Declared as members, the two directories exist before the constructor body uses their paths
    // and are deleted only after the destructor body has cleared the overrides.
    QTemporaryDir program, etc;
    Layout() {
        // Keeps the per-user folders away from the real ones. This matters because one test
        // deletes the per-user data folder recursively. Test mode stays on after the destructor.
        QStandardPaths::setTestModeEnabled(true);
        setProgramFolderForTesting(program.path());
        setSystemSettingsPathForTesting(etc.filePath("qbank.ini"));
    }
    // Runs on an early return from a failed check too, so a failing test does not leave its paths
    // behind for the next one.
    ~Layout() {
        setProgramFolderForTesting(QString());
        setSystemSettingsPathForTesting(QString());
    }
};

// Where the user's data lives. Row: whether the package's marker is in the
// program folder, the machine-wide settings (none: no file), and the answer
// ("program", "user" for the per-user folder, or an absolute folder).
void TestPlatform::dataFolderOfEachLayout_data() {
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("expected");
    QTest::newRow("portable") << false << QString() << "program";
    QTest::newRow("portable ignores the machine's settings") << false << "[data]\nfolder=/srv/qbank\n"
                                                             << "program";
    QTest::newRow("installed") << true << QString() << "user";
    // The trailing slash in the setting must not appear in the answer.
    QTest::newRow("installed, shared folder") << true << "[data]\nfolder=/srv/qbank/\n"
                                              << "/srv/qbank";
    // A relative folder would depend on the working directory, so the per-user folder is used
    // instead.
    QTest::newRow("installed, relative folder ignored") << true << "[data]\nfolder=qbank\n"
                                                        << "user";
    QTest::newRow("installed, other settings only") << true << "[server]\nhost=h\n"
                                                    << "user";
}

void TestPlatform::dataFolderOfEachLayout() {
    QFETCH(bool, installed);
    QFETCH(QString, settings);
    QFETCH(QString, expected);
    Layout layout;
    QTemporaryDir& program = layout.program;
    QTemporaryDir& etc = layout.etc;
    // Opening for writing is enough to create the marker. It stays empty, since its presence alone
    // is what counts.
    if (installed) QVERIFY(QFile(program.filePath(kInstalledMarker)).open(QIODevice::WriteOnly));
    // A null string means no settings file at all, which is a different case from a file without a
    // [data] folder entry.
    if (!settings.isNull()) {
        QFile f(etc.filePath("qbank.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(settings.toUtf8());
    }
    QCOMPARE(isInstalled(), installed);
    if (expected == "program")
        QCOMPARE(dataFolder(), program.path());
    else if (expected == "user")
        QCOMPARE(dataFolder(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/qbank");
    else
        QCOMPARE(dataFolder(), expected);
}

// An installed program's first start fills the user's folder from the demo;
// later starts keep what the user changed; a portable folder is left alone.
void TestPlatform::firstStartCopiesTheDemoOnce() {
    Layout layout;
    QTemporaryDir& program = layout.program;
    // QVERIFY returns from the enclosing function, which here is the lambda. A failed write is
    // recorded, but the test itself carries on.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(program.filePath("demo/data/tk.db"), "demo database");
    write(program.filePath("demo/科学/9.png"), "picture");
    // An empty string from prepareDataFolder means success; otherwise it holds the message for the
    // user.
    QCOMPARE(prepareDataFolder(), QString());
    QVERIFY(!QFile::exists(program.filePath("data/tk.db")));  // portable: nothing copied

    QVERIFY(QFile(program.filePath(kInstalledMarker)).open(QIODevice::WriteOnly));
    // Asked only after the marker is written, because the answer changes from the program folder
    // to the per-user folder at that point.
    const QString user = dataFolder();
    // The per-user test location outlives a run, unlike the temporary directories. Leftovers of an
    // earlier run would pass for the user's own data and stop the demo from being copied.
    QDir(user).removeRecursively();
    // Cleans up on every way out of the test. The path is captured by value, and the guard runs
    // before Layout clears its overrides.
    const auto cleanUser = qScopeGuard([user] { QDir(user).removeRecursively(); });
    QCOMPARE(prepareDataFolder(), QString());
    QFile db(user + "/data/tk.db");
    QVERIFY(db.open(QIODevice::ReadOnly));
    QCOMPARE(db.readAll(), QByteArray("demo database"));
    db.close();
    QVERIFY(QFile::exists(user + "/科学/9.png"));

    // Contents that differ from the demo reveal whether the second start copies over them.
    write(user + "/data/tk.db", "the user's banks");
    QCOMPARE(prepareDataFolder(), QString());
    QVERIFY(db.open(QIODevice::ReadOnly));
    QCOMPARE(db.readAll(), QByteArray("the user's banks"));
    db.close();

    // A data folder that cannot be made: a clear message, nothing claimed.
    QDir(user).removeRecursively();
    // With a plain file occupying the path, the directory cannot be created, whatever rights the
    // test runs with.
    write(user, "a file where the folder should be");
    QVERIFY2(prepareDataFolder().startsWith("无法"), qPrintable(prepareDataFolder()));
    // Removed explicitly because the scope guard's removeRecursively deals with directories, not
    // with a plain file.
    QFile::remove(user);
}

// An installed program without server settings of its own takes the lab
// PC's (beside the machine-wide settings); its own file wins; a portable
// folder only ever reads its own.
void TestPlatform::labServerSettingsServeEveryUser() {
    Layout layout;
    QTemporaryDir& program = layout.program;
    QTemporaryDir& etc = layout.etc;
    QTemporaryDir data;
    // The lab's file exists from the start, so the first check shows that a portable layout passes
    // it over even though the data folder has no server.ini yet.
    QVERIFY(QFile(etc.filePath("server.ini")).open(QIODevice::WriteOnly));
    QCOMPARE(serverSettingsPath(data.path()), data.filePath("server.ini"));
    QVERIFY(QFile(program.filePath(kInstalledMarker)).open(QIODevice::WriteOnly));
    QCOMPARE(serverSettingsPath(data.path()), etc.filePath("server.ini"));
    QVERIFY(QFile(data.filePath("server.ini")).open(QIODevice::WriteOnly));
    QCOMPARE(serverSettingsPath(data.path()), data.filePath("server.ini"));
}

// What may go to the sound player. Row: the file's bytes (or a FIFO, a
// folder, a link), and whether it may play.
void TestPlatform::soundFiles_data() {
    using namespace wavfile;
    QTest::addColumn<QString>("node");  // "file", "FIFO", "folder", "link to the file", "sparse"
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("plays");

    const QByteArray good = make();
    QTest::newRow("PCM 16-bit mono") << "file" << good << true;
    // The braces give format tag, channels, sample rate and bits per sample. Tag 1 is PCM; the
    // refused rows further down use 3 for float, 0xFFFE for extensible and 2 for ADPCM.
    QTest::newRow("PCM 8-bit stereo") << "file" << make({1, 2, 22050, 8}) << true;
    QTest::newRow("PCM 24-bit") << "file" << make({1, 1, 8000, 24}) << true;
    QTest::newRow("PCM 32-bit") << "file" << make({1, 2, 48000, 32}) << true;
    QTest::newRow("LIST and fact chunks before the data")
        << "file" << make({}, 800, chunk("LIST", QByteArray("INFOISFT\x04\0\0\0abc\0", 16)) + chunk("fact", le32(800)))
        << true;
    QByteArray junkFirst = good;
    // Offset 12 is right behind the RIFF header, so the extra chunk lands ahead of the format
    // chunk and the reader must search for it rather than assume a fixed position.
    junkFirst.insert(12, chunk("JUNK", QByteArray(28, '\0')));
    // The size field at offset 4 counts everything after its own end, hence the file size less 8.
    // Left unchanged, it would contradict the longer file.
    junkFirst.replace(4, 4, le32(quint32(junkFirst.size() - 8)));
    QTest::newRow("JUNK chunk before the format") << "file" << junkFirst << true;
    QTest::newRow("link to a good file") << "link to the file" << good << true;
    for (const char* delivered : {"ok.wav", "error.wav"}) {
        QFile f((testpaths::appDir() + QStringLiteral("/wav/")) + QLatin1String(delivered));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QTest::addRow("the delivered %s", delivered) << "file" << f.readAll() << true;
    }

    QTest::newRow("zero-length") << "file" << QByteArray() << false;
    // The cuts follow the layout of a plain WAV: the RIFF header takes 12 bytes and the format
    // chunk 24. So 10 ends inside the header, 30 inside the format chunk, and 36 exactly where the
    // data chunk would begin.
    QTest::newRow("cut in the RIFF header") << "file" << good.left(10) << false;
    QTest::newRow("cut in the format chunk") << "file" << good.left(30) << false;
    QTest::newRow("cut before the data chunk") << "file" << good.left(36) << false;
    QTest::newRow("cut in the samples") << "file" << good.left(good.size() - 100) << false;
    QByteArray longData = good;
    // Offset 40 holds the data chunk's size: 12 + 24 bytes of header and format, then the 4
    // letters of its name.
    longData.replace(40, 4, le32(1700));
    QTest::newRow("data chunk longer than the file") << "file" << longData << false;
    QTest::newRow("text named .wav") << "file" << QByteArray("这不是声音文件\n").repeated(10) << false;
    QTest::newRow("RIFF but not WAVE") << "file" << QByteArray(good).replace(8, 4, "AVI ") << false;
    // The declared size is 4 bytes for "WAVE" plus a format chunk of 8 + 16, so the file is
    // consistent and lacks only its samples.
    QTest::newRow("no data chunk") << "file"
                                   << "RIFF" + le32(4 + 24) + "WAVE" + fmtChunk({}) << false;
    QTest::newRow("data before format") << "file"
                                        << "RIFF" + le32(4 + 8 + 4 + 24) + "WAVE" + chunk("data", "\0\0\0\0") +
                                               fmtChunk({})
                                        << false;
    QTest::newRow("no samples") << "file" << make({}, 0) << false;
    // The player of Qt 6.4 decodes neither float, nor the extensible header,
    // nor a file with an odd-sized chunk before the samples.
    QTest::newRow("float 32-bit") << "file" << make({3, 1, 44100, 32}) << false;
    QTest::newRow("extensible PCM") << "file" << make({0xFFFE, 2, 44100, 16}) << false;
    QTest::newRow("odd-sized chunk before the data")
        << "file" << make({}, 800, chunk("LIST", "INFOISFT\x03\0\0\0ab")) << false;
    QTest::newRow("compressed (ADPCM)") << "file" << make({2, 1, 8000, 16}) << false;
    QTest::newRow("no channels") << "file" << make({1, 0, 8000, 16}) << false;
    QTest::newRow("sample rate 0") << "file" << make({1, 1, 0, 16}) << false;
    QByteArray wrongRate = good;
    // Offset 28 is the byte rate, which for PCM must equal sample rate × channels × bytes per
    // sample.
    wrongRate.replace(28, 4, le32(12345));
    QTest::newRow("byte rate does not match") << "file" << wrongRate << false;
    QTest::newRow("larger than the limit") << "sparse" << good << false;
    QTest::newRow("FIFO") << "FIFO" << QByteArray() << false;
    QTest::newRow("folder") << "folder" << QByteArray() << false;
    QTest::newRow("missing") << "missing" << QByteArray() << false;
}

void TestPlatform::soundFiles() {
    QFETCH(QString, node);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, plays);
    QTemporaryDir dir;
    const QString path = dir.filePath("ok.wav");
    // For the link row the bytes go into real.wav and ok.wav points to it; in the other rows both
    // names are the same.
    const QString file = node == QLatin1String("link to the file") ? dir.filePath("real.wav") : path;
    if (node == QLatin1String("FIFO") || node == QLatin1String("folder")) {
        // makeNode returns an empty string on success, so a failure prints its reason.
        QCOMPARE(hostilefs::makeNode(node, path), QString());
    } else if (node != QLatin1String("missing")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // Grows the file to one byte past the limit without writing the data, which keeps the row
        // quick where the file system supports sparse files.
        if (node == QLatin1String("sparse")) QVERIFY(QFile::resize(file, platform::kMaxSoundBytes + 1));
        if (file != path) QVERIFY(QFile::link(file, path));
    }
    // Opening a FIFO for reading can block until a writer turns up, so the watchdog is in place
    // before the path is first examined.
    const hostilefs::Watchdog watchdog(20);
    const QString problem = platform::soundFileProblem(path);
    QVERIFY2(problem.isEmpty() == plays, qPrintable(problem));
    // The counter runs on across rows, so only its difference says something: one more for a
    // playable file, no change for a refused one.
    const int before = platform::playedForTesting();
    QCOMPARE(platform::playSound(path), plays);
    QCOMPARE(platform::playedForTesting(), before + (plays ? 1 : 0));
    // Ends playback before the temporary directory is deleted and the next row starts.
    platform::stopSound();
}

// The limit counts UTF-16 units and includes the ellipsis: four characters with a limit of 3
// become two plus the ellipsis. A text that fits both limits comes back unchanged.
void TestPlatform::shortenedTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QString>("shown");
    const QString ellipsis(QChar(0x2026));
    QTest::newRow("short stays") << QStringLiteral("甲乙丙") << 3 << 1 << QStringLiteral("甲乙丙");
    QTest::newRow("one too many") << QStringLiteral("甲乙丙丁") << 3 << 1 << QStringLiteral("甲乙") + ellipsis;
    // Five characters are well within the limit of 10, so here it is the line limit that cuts.
    QTest::newRow("lines") << QStringLiteral("1\n2\n3") << 10 << 2 << QStringLiteral("1\n2") + ellipsis;
    QTest::newRow("lines within") << QStringLiteral("1\n2\n3") << 10 << 3 << QStringLiteral("1\n2\n3");
    // Never half of a character outside the basic plane.
    QTest::newRow("surrogate pair kept") << QStringLiteral("甲😀乙丙") << 4 << 1 << QStringLiteral("甲😀") + ellipsis;
    // A limit of 3 leaves room for two units before the ellipsis. The second would be the first
    // half of the emoji, which takes two units, so the whole emoji is dropped.
    QTest::newRow("surrogate pair not split") << QStringLiteral("甲😀乙丙") << 3 << 1 << QStringLiteral("甲") + ellipsis;
}

void TestPlatform::shortenedTexts() {
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(int, maxLines);
    QFETCH(QString, shown);
    QCOMPARE(platform::shortened(text, maxChars, maxLines), shown);
}

// What the command line asks before any window. Row: the arguments, the
// layout (portable, installed for one user, installed with a shared
// folder), the exit code (-1: the program starts) and texts the answer
// must hold (standard output for 0, standard error for 2).
void TestPlatform::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("no arguments") << QStringList() << "portable" << -1 << QStringList();
    // Covers the forms Qt accepts: a value as a separate argument, a value after an equals sign, a
    // double dash and a bare flag. None of them may be reported as unknown.
    QTest::newRow("Qt's own options pass")
        << QStringList{"-style", "fusion", "--platform=offscreen", "-reverse"} << "portable" << -1 << QStringList();
    QTest::newRow("an argument that is no option") << QStringList{"banks.db"} << "portable" << -1 << QStringList();
    QTest::newRow("version") << QStringList{"--version"} << "portable" << 0
                             << QStringList{"博闻题库 出题端", "(便携版)", "数据文件夹: PROGRAM", "原因: 便携版"};
    QTest::newRow("help, portable")
        << QStringList{"-h"} << "portable" << 0
        << QStringList{"用法: qed", "--version",           "--help",
                       "ETC",       "数据文件夹: PROGRAM", "原因: 便携版:程序文件夹中没有 qbank-installed 文件"};
    QTest::newRow("help, installed for one user")
        << QStringList{"--help"} << "user" << 0
        << QStringList{"(安装版)", "数据文件夹: USER", "原因: 安装版:ETC 没有指定共用的数据文件夹"};
    QTest::newRow("help, shared folder") << QStringList{"--help"} << "shared" << 0
                                         << QStringList{
                                                "数据文件夹: /srv/qbank-lab",
                                                "原因: 安装版:ETC 的 [data] folder= 指定了全体用户共用的数据文件夹"};
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "portable" << 2
                                    << QStringList{"不认识的选项“--bogus”", "用法: qed"};
    // An unknown option wins over a help request that comes before it, so all arguments have to be
    // looked at before the answer is chosen.
    QTest::newRow("unknown option after help")
        << QStringList{"--help", "-x"} << "portable" << 2 << QStringList{"不认识的选项“-x”", "用法: qed"};
    QTest::newRow("unknown single-dash option")
        << QStringList{"-version"} << "portable" << 2 << QStringList{"不认识的选项“-version”"};
}

void TestPlatform::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, layout);
    QFETCH(int, code);
    QFETCH(QStringList, texts);
    Layout folders;
    // Both installed layouts need the marker; only "shared" gets a settings file as well.
    if (layout != "portable") QVERIFY(QFile(folders.program.filePath(kInstalledMarker)).open(QIODevice::WriteOnly));
    if (layout == "shared") {
        QFile ini(folders.etc.filePath("qbank.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[data]\nfolder=/srv/qbank-lab\n");
    }
    const CommandLineAnswer answer = commandLineAnswer(arguments, "qed", Program::Authoring);
    QCOMPARE(answer.code, code);
    const QString text = code == 2 ? answer.err : answer.out;
    // The two streams are exclusive: an error leaves standard output empty, and the other codes
    // leave standard error empty.
    QVERIFY(code == 2 ? answer.out.isEmpty() : answer.err.isEmpty());
    // Taken by value because replace changes the string in place. PROGRAM, USER and ETC stand for
    // paths known only at run time; ETC becomes the path of qbank.ini, not its folder.
    for (QString expected : texts) {
        expected.replace("PROGRAM", folders.program.path())
            .replace("USER", QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/qbank")
            .replace("ETC", folders.etc.filePath("qbank.ini"));
        QVERIFY2(text.contains(expected), qPrintable(expected + " not in:\n" + text));
    }
}

// A running window is tied to its menu entry: the desktop file name is the
// entry's, the entry's StartupWMClass is the application name (the window
// class X11 window managers see), and the window icon is the program's own
// (the one the package installs), not the other program's or the tick of
// the message boxes.
void TestPlatform::windowMatchesItsMenuEntry_data() {
    QTest::addColumn<int>("program");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("desktopFile");
    QTest::newRow("qed") << int(Program::Authoring) << "博闻题库--出题端"
                         << "org.qbank.qed";
    QTest::newRow("prxd") << int(Program::Practice) << "博闻题库--答题端 V2.0"
                          << "org.qbank.prxd";
}

void TestPlatform::windowMatchesItsMenuEntry() {
    QFETCH(int, program);
    QFETCH(QString, title);
    QFETCH(QString, desktopFile);
    // The table carries the program as an int, which is cast back here; the other program's icon
    // serves as the counterexample below.
    const Program which = Program(program);
    const Program other = which == Program::Authoring ? Program::Practice : Program::Authoring;
    initApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()), title, which);
    QCOMPARE(QGuiApplication::desktopFileName(), desktopFile);

    QFile entry(testpaths::sourceDir() + "/packaging/" + desktopFile + ".desktop");
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
    // Looks for a whole line, so a longer value that merely starts with the application name does
    // not match.
    QVERIFY(lines.contains("StartupWMClass=" + QCoreApplication::applicationName()));
    QVERIFY(lines.contains("Icon=" + programIconName(which)));

    // Images in different formats never compare equal, so each side is converted to ARGB32 and
    // only the pixels decide.
    const QImage shown = QApplication::windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown, programIconImage(which, 32).convertToFormat(QImage::Format_ARGB32));
    QVERIFY(shown != programIconImage(other, 32).convertToFormat(QImage::Format_ARGB32));
    QVERIFY(shown != successIcon(32).toImage().convertToFormat(QImage::Format_ARGB32));
    // A widget with no icon of its own takes the application's, so a fresh window shows what real
    // ones will get.
    QWidget window;
    QCOMPARE(window.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32), shown);
}

// In a widgets build this main function creates a QApplication, which the tests need for their
// widgets and for the cast before initApplication. The moc output is included afterwards because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
