// The text import's window and the editor's "从Word/文本导入", driven
// through their real widgets offscreen with scripted boxes; Word 97-2003
// documents converted by a stand-in for LibreOffice on the PATH.

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include "authoring/textimport.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "platform/progress.h"
#include "store/backup.h"
#include "store/datamodule.h"
#include "tests/common/controls.h"
#include "tests/common/docxbuilder.h"
#include "tests/common/fixture.h"
#include "tests/common/hostilefs.h"

using platform::Answer;
using platform::DialogScript;

namespace {

// Two questions that can be imported, one that cannot (an open question), and a line
// before the first that belongs to none.
const QString kText = QStringLiteral(
    "2024学年期中考试\n"
    "1. 光合作用的场所是\nA. 叶绿体 B. 线粒体 C. 核糖体 D. 高尔基体\n答案：A\n"
    "2. 地球是圆的。\n答案：对\n"
    "3. 简述光合作用的意义。\n答案：为生物提供能量\n");

using controls::child;

// Reads what the user would see in a cell. Rows and columns count from 0.
QString cell(const QTableView* view, int row, int column) {
    return view->model()->index(row, column).data().toString();
}

// Ends the whole run when the file cannot be written in full, so callers such as Fixture::file()
// can use the path without a check.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

/// A program folder with the bank 生物 (3 questions) and the data module on it.
struct Fixture {
    // Runs after the members are built, so the data module is already on the database when the two
    // banks are added.
    Fixture() {
        platform::setProgramFolderForTesting(folder.path());
        fixture::addBank(*folder.db, QStringLiteral("生物"), 3);
        fixture::addBank(*folder.db, QStringLiteral("地理"), 0);
    }
    // The override is global and would otherwise point the next test at a folder that is being
    // removed.
    ~Fixture() { platform::setProgramFolderForTesting(QString()); }
    int count(const QString& bank) const { return folder.bank(bank).count(); }
    QString file(const QString& name, const QByteArray& bytes) const {
        const QString path = folder.dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    // Declared before data, which takes its path. Members are destroyed in reverse, so the data
    // module goes before the folder under it.
    fixture::ProgramFolder folder;
    store::DataModule data{folder.path()};
};

/// PATH holding `folder` first, then `rest`, while it lives.
struct PathOnly {
    // The old value is saved in the initialiser, before the body overwrites it.
    explicit PathOnly(const QString& folder, const QByteArray& rest = {}) : old(qgetenv("PATH")) {
        // rest has to bring its own leading ":". Left empty, programs are looked up in the one
        // folder alone.
        qputenv("PATH", QFile::encodeName(folder) + rest);
    }
    ~PathOnly() { qputenv("PATH", old); }
    QByteArray old;
};

/// A stand-in for LibreOffice's soffice in `folder`: writes its arguments,
/// one a line, to args.txt beside it, then runs `body` (sh).
void fakeOffice(const QString& folder, const QByteArray& body) {
    // The name is the one officeConverter() finds on the PATH, as conversionStopped checks. The
    // exit status of body becomes that of the script.
    const QString path = folder + QStringLiteral("/soffice");
    writeFile(path,
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n" + body);
    // Without the execute permission the script could not be started as a program.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace

// Tests that import build their own Fixture, so each starts from 3 questions in 生物 and none in 地理.
// DialogScript answers the boxes and records their texts.
class TestTextImportWindow : public QObject {
    Q_OBJECT

private slots:
    void showsWhatWasRecognised();
    void importsIntoTheChosenBank();
    void emptiesFirstOnlyAfterYes();
    void failedImportSaysWhy();
    void nothingToImport();
    void openingFiles_data();
    void openingFiles();
    void legacyDocumentConverted();
    void conversionStopped();
    void fifoRefusedAtOnce();
    void readingCancelled();
};

void TestTextImportWindow::showsWhatWasRecognised() {
    Fixture f;
    DialogScript script;
    // The window takes questions that are already recognised. The last argument is the bank
    // selected at first.
    TdlgTextImport dlg(f.data, "期中.txt", authoring::recognise(authoring::textLines(kText)), "地理");
    QCOMPARE(dlg.objectName(), QString("dlgTextImport"));
    // The other tests reach the controls by these names. The name is passed as the message, so a
    // failure says which one is missing.
    for (const char* name :
         {"grdTextQuestions", "lstTextUnread", "lblTextSource", "lblTextSummary", "cbbTextBank", "lblTextNewBank",
          "rdbTextEmptyFirst", "rdbTextAppend", "btnTextImportRun", "btnTextImportClose"})
        QVERIFY2(dlg.findChild<QWidget*>(QString::fromLatin1(name)), name);
    const auto* grid = child<QTableView>(dlg, "grdTextQuestions");
    QCOMPARE(grid->model()->rowCount(), 3);
    // 行号 题号 状态 题型 题目 A B C D 答案
    QCOMPARE(cell(grid, 0, 0), QString("2"));
    QCOMPARE(cell(grid, 0, 2), QString("可以导入"));
    QCOMPARE(cell(grid, 0, 3), QString("单选题"));
    QCOMPARE(cell(grid, 0, 5), QString("叶绿体"));
    QCOMPARE(cell(grid, 1, 3), QString("判断题"));
    // The text gives no options for this question, so the grid already shows the 对 that will be
    // stored as option A.
    QCOMPARE(cell(grid, 1, 5), QString("对"));
    QCOMPARE(cell(grid, 2, 2), QString("不能导入"));
    QVERIFY(!cell(grid, 2, 13).isEmpty());  // why
    const auto* unread = child<QTableView>(dlg, "lstTextUnread");
    // The title is the one line without a question. The open question was recognised and appears
    // in the grid instead.
    QCOMPARE(unread->model()->rowCount(), 1);
    QCOMPARE(cell(unread, 0, 0), QString("1"));
    QVERIFY(cell(unread, 0, 1).startsWith("不属于任何题目"));
    QVERIFY(child<QLabel>(dlg, "lblTextSummary")->text().contains("识别出 3 道题,其中 2 道可以导入、1 道不能导入"));
    QCOMPARE(child<QComboBox>(dlg, "cbbTextBank")->currentText(), QString("地理"));
    // Adding is the initial choice, so emptying the bank takes a deliberate step.
    QVERIFY(child<QRadioButton>(dlg, "rdbTextAppend")->isChecked());
    QVERIFY(child<QPushButton>(dlg, "btnTextImportRun")->isEnabled());
    QVERIFY(script.messages.isEmpty());
}

void TestTextImportWindow::importsIntoTheChosenBank() {
    Fixture f;
    DialogScript script;
    TdlgTextImport dlg(f.data, "期中.txt", authoring::recognise(authoring::textLines(kText)), "地理");
    // The window was opened for 地理. The import must follow the current choice, which the two
    // counts below confirm.
    child<QComboBox>(dlg, "cbbTextBank")->setCurrentText("生物");
    child<QPushButton>(dlg, "btnTextImportRun")->click();
    // 生物 holds questions 1 to 3, so the two importable ones become 4 and 5.
    QCOMPARE(script.lastText(), QString("导入成功,共导入 2 道题(题号 4 至 5)"));
    QCOMPARE(f.count("生物"), 5);
    QCOMPARE(f.count("地理"), 0);
    // Question 5 is the true/false one: its options were supplied, and the answer 对 was stored as
    // A.
    const std::optional<store::Question> tf = f.folder.bank("生物").read("5");
    QVERIFY(tf);
    QCOMPARE(tf->options[0], QString("对"));
    QCOMPARE(tf->answer, QString("A"));
    QCOMPARE(dlg.importedInto(), QStringList{"生物"});
}

void TestTextImportWindow::emptiesFirstOnlyAfterYes() {
    Fixture f;
    DialogScript script;
    TdlgTextImport dlg(f.data, "期中.txt", authoring::recognise(authoring::textLines(kText)), "生物");
    child<QRadioButton>(dlg, "rdbTextEmptyFirst")->setChecked(true);
    script.answers = {Answer::No};
    child<QPushButton>(dlg, "btnTextImportRun")->click();
    // After No the question is the only box: no result is reported because nothing ran.
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.lastText(), QString("将先清空题库“生物”中已有的 3 道题,再导入 2 道题。确定吗?"));
    QCOMPARE(f.count("生物"), 3);
    QVERIFY(dlg.importedInto().isEmpty());

    // The window stays usable after a refusal, so the same button is pressed again.
    script.answers = {Answer::Yes};
    child<QPushButton>(dlg, "btnTextImportRun")->click();
    QCOMPARE(script.lastText(), QString("导入成功,共导入 2 道题(题号 1 至 2)"));
    QCOMPARE(f.count("生物"), 2);
    // The bank as it was is kept in a backup first.
    const QList<store::Backup> backups = store::backups(f.folder.dbPath());
    // A single backup also shows that the refused attempt above made none.
    QCOMPARE(backups.size(), 1);
    QCOMPARE(backups[0].reason, QString("文本导入清空前"));
    // Opens the backup as a database of its own: it has the 3 questions from before the emptying,
    // not the 2 imported.
    QCOMPARE(store::Database(backups[0].path).query("SELECT count(*) FROM '生物'").firstInt(), 3);

    // No backup can be made: nothing is emptied or imported.
    QDir(store::backupFolder(f.folder.dbPath())).removeRecursively();
    // A plain file now has the name of the backup folder, so the folder cannot be made again. The
    // real one had to be removed first to free the name.
    QFile blocker(store::backupFolder(f.folder.dbPath()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    script.answers = {Answer::Yes};
    child<QPushButton>(dlg, "btnTextImportRun")->click();
    QVERIFY2(script.lastText().startsWith("导入失败!\r\n无法备份数据库"), qPrintable(script.lastText()));
    // Still the 2 questions of the import before: the failed backup stopped the emptying as well.
    QCOMPARE(f.count("生物"), 2);
}

void TestTextImportWindow::failedImportSaysWhy() {
    Fixture f;
    DialogScript script;
    TdlgTextImport dlg(f.data, "期中.txt", authoring::recognise(authoring::textLines(kText)), "生物");
    // The bank goes away while the window is open (another author).
    f.folder.db->exec("drop table 生物");
    // The window still lists 生物 from when it was built, so the missing table is met only during
    // the import.
    child<QPushButton>(dlg, "btnTextImportRun")->click();
    // Appending asks nothing beforehand, so the failure is the only box.
    QCOMPARE(script.messages.size(), 1);
    QVERIFY2(script.lastText().startsWith("导入失败!"), qPrintable(script.lastText()));
    QVERIFY(dlg.importedInto().isEmpty());
}

void TestTextImportWindow::nothingToImport() {
    Fixture f;
    TdlgTextImport dlg(f.data, "x.txt", authoring::recognise(authoring::textLines("1. 简述光合作用。\n答案：略\n")),
                       "生物");
    // The one question is an open one, so nothing can be imported. The dialog is not shown in this
    // test, which is why the check below uses isHidden(): isVisible() would be false for any of
    // its widgets.
    QVERIFY(!child<QPushButton>(dlg, "btnTextImportRun")->isEnabled());
    // No unread lines: their list is hidden.
    QVERIFY(child<QWidget>(dlg, "pnlTextUnread")->isHidden());
}

void TestTextImportWindow::fifoRefusedAtOnce() {
    // A FIFO chosen as the file is refused with a message, not waited on.
    Fixture f;
    const QString pipe = f.folder.dir.filePath("管道.docx");
    if (const QString cannot = hostilefs::makeNode("FIFO", pipe); !cannot.isEmpty()) QSKIP(qPrintable(cannot));
    QWidget parent;
    DialogScript script;
    // Queues the path that the scripted file dialog will return.
    script.files.push_back(pipe);
    // Set up before the call, because opening a FIFO for reading blocks while no writer has it
    // open.
    const hostilefs::Watchdog watchdog(20);
    QVERIFY(authoring::textImportWithDialog(&parent, f.data, "生物").isEmpty());
    QCOMPARE(script.messages.size(), 1);
    QVERIFY2(script.lastText().startsWith("无法读取“管道.docx”") && script.lastText().contains("不是文件"),
             qPrintable(script.lastText()));
}

void TestTextImportWindow::readingCancelled() {
    // The file is read off the UI thread under a progress window; "取 消"
    // there ends the import before the preview, with nothing written.
    Fixture f;
    QWidget parent;
    DialogScript script;
    // 20,000 copies of three lines make 60,000 lines, which gives the reading work to do while the
    // window is up.
    script.files.push_back(f.file("大.txt", QByteArray("1.题\nA.甲 B.乙\n答案:A\n").repeated(20000)));
    int windows = 0;
    // The hook receives the progress window and presses its button, as a user would. It counts its
    // calls, so a second window would be noticed.
    platform::setProgressWindowHookForTesting([&windows](QProgressDialog& window) {
        ++windows;
        QCOMPARE(window.objectName(), QString("dlgProgress"));
        window.findChild<QPushButton*>()->click();
    });
    const QStringList into = authoring::textImportWithDialog(&parent, f.data, "生物");
    // The hook is global and refers to the local variable windows, so it has to be cleared before
    // this function returns.
    platform::setProgressWindowHookForTesting({});
    QVERIFY(into.isEmpty());
    QCOMPARE(windows, 1);
    // Cancelling is the user's own choice, so no box reports it.
    QVERIFY(script.messages.isEmpty());
    QVERIFY(!parent.findChild<QDialog*>());
    QCOMPARE(f.count("生物"), 3);
}

void TestTextImportWindow::openingFiles_data() {
    QTest::addColumn<QString>("name");  // "" = the file dialog cancelled
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");  // the start of the one box shown; "" = none
    QTest::newRow("cancelled") << "" << QByteArray() << "";
    QTest::newRow("empty file") << "空.txt" << QByteArray() << "“空.txt”中没有内容";
    QTest::newRow("not text") << "图.txt" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 12) << "无法读取“图.txt”";
    QTest::newRow("docx that is not one") << "坏.docx" << QByteArray("PK\x03\x04 broken") << "无法读取“坏.docx”";
    // openingFiles leaves no converter on the PATH, so one message appears here instead of the
    // offer to convert.
    QTest::newRow("word 97 without LibreOffice")
        << "旧.doc" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << "“旧.doc”";
}

void TestTextImportWindow::openingFiles() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Fixture f;
    // Empty and alone on the PATH, so a LibreOffice installed on the machine cannot change the
    // result. Declared before path, it outlives the changed PATH.
    QTemporaryDir noOffice;
    PathOnly path(noOffice.path());
    QWidget parent;
    DialogScript script;
    // An empty path stands for a cancelled file dialog.
    script.files.push_back(name.isEmpty() ? QString() : f.file(name, bytes));
    QVERIFY(authoring::textImportWithDialog(&parent, f.data, "生物").isEmpty());
    // The file dialog opens once: a file that cannot be read does not bring it back.
    QCOMPARE(script.fileRequests.size(), 1);
    if (message.isEmpty()) {
        QVERIFY(script.messages.isEmpty());
    } else {
        QCOMPARE(script.messages.size(), 1);
        QVERIFY2(script.lastText().startsWith(message), qPrintable(script.lastText()));
    }
    QVERIFY(!parent.findChild<QDialog*>());
    QCOMPARE(f.count("生物"), 3);
}

void TestTextImportWindow::legacyDocumentConverted() {
    Fixture f;
    QTemporaryDir bin;
    // The stand-in comes first; the system's tools after it for its script.
    PathOnly path(bin.path(), ":/usr/bin:/bin");
    // The blank in the name shows later whether the path reaches the converter as one argument.
    const QString doc = f.file("旧 试卷.doc", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    const QString converted = f.folder.dir.filePath("made.docx");
    QVERIFY(fixture::DocxBuilder().lines(kText.split(QLatin1Char('\n'))).save(converted));
    QWidget parent;
    {
        // Refused: nothing runs.
        fakeOffice(bin.path(), "exit 0\n");
        // Every block has its own script, so its messages are counted from zero.
        DialogScript script;
        script.files.push_back(doc);
        script.answers = {Answer::No};
        QVERIFY(authoring::textImportWithDialog(&parent, f.data, "生物").isEmpty());
        QCOMPARE(script.messages.size(), 1);
        QVERIFY(script.lastText().contains("是否现在用它把文件转换为.docx格式再导入"));
        QVERIFY(!QFile::exists(bin.filePath("args.txt")));
    }
    {
        // A conversion that fails says so.
        fakeOffice(bin.path(), "echo 'Error: source file could not be loaded' >&2\nexit 1\n");
        DialogScript script;
        script.files.push_back(doc);
        script.answers = {Answer::Yes};
        QVERIFY(authoring::textImportWithDialog(&parent, f.data, "生物").isEmpty());
        // First the offer to convert, then the failure.
        QCOMPARE(script.messages.size(), 2);
        QVERIFY2(script.lastText().contains("LibreOffice没能把“旧 试卷.doc”转换为.docx格式"),
                 qPrintable(script.lastText()));
        // What the converter wrote to its error output is passed on to the user.
        QVERIFY(script.lastText().contains("could not be loaded"));
    }
    {
        // Converted into a temporary folder, then previewed and imported.
        fakeOffice(bin.path(), "for last; do :; done\nout=\"$7\"\ncp '" + QFile::encodeName(converted) +
                                   "' \"$out/$(basename \"$last\" .doc).docx\"\n");
        // In the script above, the loop leaves the last argument, the document, in last, and $7 is
        // the folder after --outdir. So "旧 试卷.doc" yields "旧 试卷.docx" there.
        DialogScript script;
        script.files.push_back(doc);
        script.answers = {Answer::Yes};
        QString shownSource;
        // The file is read under a progress window first; the preview
        // comes after it.
        QTimer poll;
        // textImportWithDialog() returns only after the preview is closed, so the clicks have to
        // come from a timer that fires while it waits.
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, &parent, [&] {
            auto* dlg = parent.findChild<TdlgTextImport*>();
            // The window may not exist yet, or exist without being shown. In both cases the next
            // tick tries again.
            if (!dlg || !dlg->isVisible()) return;
            // Stopped before the clicks, so that a tick during the import cannot press the buttons
            // a second time.
            poll.stop();
            shownSource = child<QLabel>(*dlg, "lblTextSource")->text();
            child<QPushButton>(*dlg, "btnTextImportRun")->click();
            child<QPushButton>(*dlg, "btnTextImportClose")->click();
        });
        poll.start();
        QCOMPARE(authoring::textImportWithDialog(&parent, f.data, "生物"), QStringList{"生物"});
        QCOMPARE(script.messages.size(), 2);  // the offer, then the import's success
        // The user sees the name of the file they chose, not that of the temporary copy.
        QCOMPARE(shownSource, QString("文件:旧 试卷.doc(Word文档,由LibreOffice转换)"));
        QCOMPARE(f.count("生物"), 5);
        QFile args(bin.filePath("args.txt"));
        QVERIFY(args.open(QIODevice::ReadOnly));
        // Each argument ends with a line end, so the empty part after the last one is skipped.
        const QStringList got = QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
        // One argument each, the file's blank and all: no shell in between.
        QCOMPARE(got.size(), 8);
        QCOMPARE(got.mid(0, 2), (QStringList{"--headless", "--norestore"}));
        // This gives LibreOffice a user profile of its own, apart from one that a running instance
        // may be using.
        QVERIFY(got[2].startsWith("-env:UserInstallation=file://"));
        QCOMPARE(got.mid(3, 2), (QStringList{"--convert-to", "docx"}));
        QCOMPARE(got[5], QString("--outdir"));
        QVERIFY(!got[6].startsWith(f.folder.path()));  // a temporary folder, not beside the file
        QCOMPARE(got[7], doc);
        QVERIFY(!QFileInfo::exists(got[6]));  // and gone afterwards
    }
}

void TestTextImportWindow::conversionStopped() {
    // A LibreOffice that never ends is stopped at the time limit, or when
    // the user cancels.
    QTemporaryDir bin;
    PathOnly path(bin.path(), ":/usr/bin:/bin");
    // exec puts sleep in the shell's place, so stopping the started process stops the sleep itself
    // and leaves no child running.
    fakeOffice(bin.path(), "exec sleep 60\n");
    QTemporaryDir out;
    QFile doc(out.filePath("a.doc"));
    QVERIFY(doc.open(QIODevice::WriteOnly));
    doc.close();
    auto message = [&](const std::function<bool()>& keepWaiting, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        try {
            authoring::convertToDocx(authoring::officeConverter(), doc.fileName(), out.path(), keepWaiting, timeoutMs);
        } catch (const authoring::SourceError& e) {
            if (timer.elapsed() > 20000) return QStringLiteral("too slow");
            return e.message();
        }
        return QString();
    };
    QCOMPARE(authoring::officeConverter(), bin.filePath("soffice"));
    // No function to ask, so only the limit of 300 milliseconds can end the wait.
    QCOMPARE(message({}, 300), QString("LibreOffice转换文件超时,已停止"));
    int asked = 0;
    // Answers true twice and false the third time, which must end the wait at once: asked stays at
    // 3. The limit of 60 seconds is too long to be the cause.
    QCOMPARE(message([&] { return ++asked < 3; }, 60000), QString("已取消转换"));
    QCOMPARE(asked, 3);
}

QTEST_MAIN(TestTextImportWindow)
#include "tst_textimportwindow.moc"
