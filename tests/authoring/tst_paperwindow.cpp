// The paper window and the editor's "打印试卷", driven through their real
// widgets offscreen with scripted boxes; the PDF itself is checked in the
// paper library's test.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include "authoring/datamodule.h"
#include "authoring/paper.h"
#include "authoring/qedmain.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "platform/progress.h"
#include "store/datamodule.h"
#include "tests/common/controls.h"
#include "tests/common/fixture.h"

using platform::Answer;
using platform::DialogScript;

namespace {

using controls::child;

QByteArray head(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(5) : QByteArray();
}

/// A program folder with the bank 生物: 3 single-choice questions of 第一章
/// and 2 true/false ones of 第二章.
struct Fixture {
    Fixture() {
        platform::setProgramFolderForTesting(folder.path());
        const QString name = store::Catalogue(*folder.db).create("生物");
        fixture::addQuestions(
            *folder.db, name,
            {fixture::numbered(1, "单选题", "A", "第一章"), fixture::numbered(2, "单选题", "B", "第一章"),
             fixture::numbered(3, "单选题", "C", "第一章"), fixture::numbered(4, "判断题", "A", "第二章"),
             fixture::numbered(5, "判断题", "B", "第二章")});
    }
    ~Fixture() { platform::setProgramFolderForTesting(QString()); }
    QString pdf(const QString& name) const { return folder.dir.filePath(name); }
    fixture::ProgramFolder folder;
    store::DataModule data{folder.path()};
};

}  // namespace

class TestPaperWindow : public QObject {
    Q_OBJECT

private slots:
    void controlsAndDefaults();
    void writesThePaper();
    void cancelLeavesNoFile();
    void whatTheControlsAsk();
    void refusals();
    void editorOpensIt();
};

void TestPaperWindow::controlsAndDefaults() {
    Fixture f;
    TdlgPrintPaper dlg(f.data, "生物", "2");
    QCOMPARE(dlg.objectName(), QString("dlgPrintPaper"));
    QCOMPARE(dlg.windowTitle(), QString("打印试卷"));
    for (const char* name : {"lblPaperBank", "edtPaperTitle", "rdbPaperRandom", "spnPaperCount", "rdbPaperChapter",
                             "cbbPaperChapter", "rdbPaperListed", "edtPaperIds", "spnPointsSingle", "spnPointsMultiple",
                             "spnPointsTrueFalse", "spnPointsOther", "rdbPaperA4", "rdbPaperA3", "chkPaperSheet",
                             "chkPaperKey", "btnPaperWrite", "btnPaperClose"})
        QVERIFY2(dlg.findChild<QWidget*>(QString::fromLatin1(name)), name);
    QCOMPARE(child<QLabel>(dlg, "lblPaperBank")->text(), QString("题库:生物(共 5 题)"));
    QCOMPARE(child<QLineEdit>(dlg, "edtPaperTitle")->text(), QString("生物测试卷"));
    QCOMPARE(child<QSpinBox>(dlg, "spnPaperCount")->value(), 5);
    QCOMPARE(child<QLineEdit>(dlg, "edtPaperIds")->text(), QString("2"));
    QStringList chapters;
    for (int i = 0; i < child<QComboBox>(dlg, "cbbPaperChapter")->count(); ++i)
        chapters << child<QComboBox>(dlg, "cbbPaperChapter")->itemText(i);
    chapters.sort();
    QCOMPARE(chapters, (QStringList{"第一章", "第二章"}));
    // Only the fields of the chosen draw take input.
    QVERIFY(child<QSpinBox>(dlg, "spnPaperCount")->isEnabled());
    QVERIFY(!child<QComboBox>(dlg, "cbbPaperChapter")->isEnabled());
    QVERIFY(!child<QLineEdit>(dlg, "edtPaperIds")->isEnabled());
    child<QRadioButton>(dlg, "rdbPaperListed")->setChecked(true);
    QVERIFY(!child<QSpinBox>(dlg, "spnPaperCount")->isEnabled());
    QVERIFY(child<QLineEdit>(dlg, "edtPaperIds")->isEnabled());
    child<QRadioButton>(dlg, "rdbPaperChapter")->setChecked(true);
    QVERIFY(child<QSpinBox>(dlg, "spnPaperCount")->isEnabled());
    QVERIFY(child<QComboBox>(dlg, "cbbPaperChapter")->isEnabled());
}

void TestPaperWindow::writesThePaper() {
    Fixture f;
    DialogScript script;
    TdlgPrintPaper dlg(f.data, "生物", QString());
    const QString pdf = f.pdf("生物测试卷.pdf");
    script.files.push_back(pdf);
    script.answers = {Answer::No};  // not opened
    child<QPushButton>(dlg, "btnPaperWrite")->click();
    QCOMPARE(script.fileRequests, QStringList{"保存试卷"});
    QCOMPARE(script.messages.size(), 1);
    QVERIFY2(script.lastText().startsWith("试卷已生成:"), qPrintable(script.lastText()));
    // 3 single-choice at 2 points, 2 true/false at 2.
    QVERIFY2(script.lastText().contains("共 5 道题,满分 10 分"), qPrintable(script.lastText()));
    QCOMPARE(head(pdf), QByteArray("%PDF-"));
    QCOMPARE(dlg.written(), pdf);
}

void TestPaperWindow::cancelLeavesNoFile() {
    // The paper is written off the UI thread under a progress window;
    // "取 消" there leaves no file and says so.
    Fixture f;
    DialogScript script;
    TdlgPrintPaper dlg(f.data, "生物", QString());
    const QString pdf = f.pdf("取消.pdf");
    script.files.push_back(pdf);
    const QStringList before = QDir(f.folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    platform::setProgressWindowHookForTesting(
        [](QProgressDialog& window) { window.findChild<QPushButton*>()->click(); });
    child<QPushButton>(dlg, "btnPaperWrite")->click();
    platform::setProgressWindowHookForTesting({});
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.lastText(), QString("已取消生成试卷,没有保存文件。"));
    QCOMPARE(QDir(f.folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    QVERIFY(dlg.written().isEmpty());
}

void TestPaperWindow::whatTheControlsAsk() {
    Fixture f;
    TdlgPrintPaper dlg(f.data, "生物", QString());
    child<QRadioButton>(dlg, "rdbPaperChapter")->setChecked(true);
    child<QComboBox>(dlg, "cbbPaperChapter")->setCurrentText("第二章");
    child<QSpinBox>(dlg, "spnPaperCount")->setValue(3);
    child<QSpinBox>(dlg, "spnPointsTrueFalse")->setValue(5);
    child<QRadioButton>(dlg, "rdbPaperA3")->setChecked(true);
    child<QCheckBox>(dlg, "chkPaperSheet")->setChecked(false);
    child<QLineEdit>(dlg, "edtPaperTitle")->setText("  期末  ");
    const authoring::PaperChoice c = dlg.choice();
    QCOMPARE(int(c.draw), int(authoring::PaperDraw::Chapter));
    QCOMPARE(c.chapter, QString("第二章"));
    QCOMPARE(c.count, 3);
    const paper::Options o = dlg.options();
    QCOMPARE(o.title, QString("期末"));
    QCOMPARE(int(o.layout), int(paper::PageLayout::A3TwoColumns));
    QCOMPARE(o.points.value("判断题"), 5);
    QVERIFY(!o.answerSheet);
    QVERIFY(o.answerKey);
    QCOMPARE(o.pictureFolder, f.folder.path());
}

void TestPaperWindow::refusals() {
    Fixture f;
    TdlgPrintPaper dlg(f.data, "生物", QString());
    {
        DialogScript script;
        child<QLineEdit>(dlg, "edtPaperTitle")->setText(" ");
        child<QPushButton>(dlg, "btnPaperWrite")->click();
        QCOMPARE(script.lastText(), QString("请填写试卷标题"));
        QVERIFY(script.fileRequests.isEmpty());
        child<QLineEdit>(dlg, "edtPaperTitle")->setText("卷");
    }
    {
        DialogScript script;
        child<QRadioButton>(dlg, "rdbPaperListed")->setChecked(true);
        child<QLineEdit>(dlg, "edtPaperIds")->setText("1, 9");
        child<QPushButton>(dlg, "btnPaperWrite")->click();
        QCOMPARE(script.lastText(), QString("题库中没有这些题号:9"));
        QVERIFY(script.fileRequests.isEmpty());
    }
    {
        // The save dialog cancelled: nothing written, nothing said.
        DialogScript script;
        child<QLineEdit>(dlg, "edtPaperIds")->setText("1");
        script.files.push_back(QString());
        child<QPushButton>(dlg, "btnPaperWrite")->click();
        QVERIFY(script.messages.isEmpty());
        QVERIFY(dlg.written().isEmpty());
    }
    {
        DialogScript script;
        script.files.push_back(f.pdf("no/such/folder/卷.pdf"));
        child<QPushButton>(dlg, "btnPaperWrite")->click();
        QVERIFY2(script.lastText().startsWith("生成试卷失败!\r\n无法写入文件"), qPrintable(script.lastText()));
        QCOMPARE(script.messages.last().icon, platform::Icon::Error);
    }
}

void TestPaperWindow::editorOpensIt() {
    Fixture f;
    TDataModule12 dataModule(f.folder.path());
    Tfrmqedmain editor(dataModule, "生物");
    QString bankLine;
    QTimer::singleShot(0, &editor, [&] {
        auto* dlg = editor.findChild<TdlgPrintPaper*>();
        QVERIFY(dlg);
        bankLine = child<QLabel>(*dlg, "lblPaperBank")->text();
        child<QPushButton>(*dlg, "btnPaperClose")->click();
    });
    child<QPushButton>(editor, "btnPrintPaper")->click();
    QCOMPARE(bankLine, QString("题库:生物(共 5 题)"));
}

QTEST_MAIN(TestPaperWindow)
#include "tst_paperwindow.moc"
