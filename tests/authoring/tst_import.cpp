// The import window and the export button's dialog, driven through their
// real widgets offscreen with scripted boxes.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include "authoring/export.h"
#include "authoring/import.h"
#include "authoring/logic/excel.h"
#include "platform/dialogs.h"
#include "store/backup.h"
#include "store/datamodule.h"
#include "tests/common/controls.h"
#include "tests/common/fixture.h"
#include "tests/common/paths.h"
#include "tests/common/writeonly.h"
#include "workbook/workbook.h"

using platform::DialogScript;

namespace {

// Drives the import window and the export dialog through their named widgets, while a DialogScript
// supplies file names and typed texts and records the message boxes. Each test builds its own
// Fixture, acts on the window, then checks the boxes, the widgets or the row counts read straight
// from the database. The expected totals follow from the starting rows, 3 in 数学 and 1 in 语文, plus
// the 3 rows of the exported workbook. Where a script is used, it is created before the action
// that raises a box.
int count(store::Database& db, const QString& bank) { return store::Bank(db, bank).count(); }

// Keeps the index order, so comparing the result checks the order and number of entries as well as
// their presence.
QStringList items(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

/// A program folder with the banks 数学 (3 questions) and 语文 (1), and a
/// workbook 数学.xlsx exported from 数学.
struct Fixture {
    // The members are already initialised when this body runs, so the banks are added after the
    // data module was built on the folder. The export comes last because it needs the rows of 数学
    // and the path in book.
    Fixture() {
        fixture::addBank(*folder.db, QStringLiteral("数学"), 3);
        fixture::addBank(*folder.db, QStringLiteral("语文"), 1);
        authoring::exportBank(folder.bank(QStringLiteral("数学")), book);
    }
    store::Database& db() { return *folder.db; }
    // Must stay the first member: data and book are initialised from it in declaration order, and
    // it is destroyed after them.
    fixture::ProgramFolder folder;
    store::DataModule data{folder.path()};
    QString book = folder.dir.filePath(QStringLiteral("数学.xlsx"));
};

using controls::child;

}  // namespace

// Every slot creates its own Fixture, so the tests can run singly or in another order.
class TestImport : public QObject {
    Q_OBJECT

private slots:
    void layoutAndInitialState();
    void browsingListsWorksheets();
    void newWorkbookReplacesSheetList();
    void typedPathsAreQuietUntilAFile();
    void importsAndReportsSuccess();
    void failureShowsReasonAndKeepsBank();
    void emptyingIsBackedUpFirst();
    void emptyingAmongBackupsDatedAhead();
    void progressIsRepaintedByTheClock();
    void noBankAsksToChoose();
    void addsBankThroughPrompt();
    void refusesCloseAndSecondImportWhileRunning();
    void exportDialog();
};

void TestImport::layoutAndInitialState() {
    Fixture f;
    Tfrmimport dlg(f.data);
    for (const char* name : {"AdvFileNameEdit1", "cbb1", "cbb2", "MlSkinLabel2", "mlsknrdbx1", "mlsknrdbx2",
                             "MlSkinButton1", "AdvProgress1", "Label5"})
        QVERIFY2(dlg.findChild<QWidget*>(QString::fromLatin1(name)), name);
    QCOMPARE(dlg.windowTitle(), QString("从EXCEL导入"));
    QCOMPARE(dlg.size(), QSize(385, 382));
    QCOMPARE(child<QPushButton>(dlg, "MlSkinButton1")->text(), QString("导 入"));
    QCOMPARE(child<QLabel>(dlg, "MlSkinLabel2")->text(), QString("+新增题库"));
    // mlsknrdbx1 empties the bank before importing and mlsknrdbx2 appends, so a test that touches
    // neither button runs in the emptying mode.
    QVERIFY(child<QRadioButton>(dlg, "mlsknrdbx1")->isChecked());
    QVERIFY(!child<QRadioButton>(dlg, "mlsknrdbx2")->isChecked());
    QCOMPARE(items(child<QComboBox>(dlg, "cbb2")), QStringList({"数学", "语文"}));
    QCOMPARE(child<QComboBox>(dlg, "cbb2")->currentText(), QString("数学"));
    QCOMPARE(child<QComboBox>(dlg, "cbb1")->count(), 0);
    QVERIFY(child<QLineEdit>(dlg, "AdvFileNameEdit1")->text().isEmpty());
    // isHidden() tells whether the widget itself was hidden. isVisible() would be no use here,
    // since it is false for every child of a window that has not been shown.
    QVERIFY(child<QProgressBar>(dlg, "AdvProgress1")->isHidden());
    QVERIFY(child<QLabel>(dlg, "Label5")->text().isEmpty());
    QVERIFY(dlg.listfind("语文"));
    // 语 is only the start of 语文, so this shows that a partial name does not count as a match.
    QVERIFY(!dlg.listfind("语"));
}

void TestImport::browsingListsWorksheets() {
    Fixture f;
    DialogScript script;
    script.files.push_back(f.book);
    Tfrmimport dlg(f.data);
    // Triggering the action takes the scripted file name through the same path as browsing: it
    // lands in the edit, and the edit's new text fills the sheet list.
    dlg.findChild<QAction*>("AdvFileNameEdit1Browse")->trigger();
    QCOMPARE(script.fileRequests.size(), 1);
    QCOMPARE(child<QLineEdit>(dlg, "AdvFileNameEdit1")->text(), f.book);
    QCOMPARE(items(child<QComboBox>(dlg, "cbb1")), QStringList({"Sheet1"}));
    QCOMPARE(child<QComboBox>(dlg, "cbb1")->currentText(), QString("Sheet1"));
    QVERIFY(script.messages.isEmpty());
}

void TestImport::newWorkbookReplacesSheetList() {
    Fixture f;
    Tfrmimport dlg(f.data);
    auto* edit = child<QLineEdit>(dlg, "AdvFileNameEdit1");
    edit->setText(f.book);
    // The second workbook has two sheets. Had the list been extended instead of replaced, Sheet1
    // would still be in it, and its first entry would not be 题库.
    edit->setText((testpaths::sourceDir() + QStringLiteral("/tests/fixtures/legacy.xls")));
    QCOMPARE(items(child<QComboBox>(dlg, "cbb1")), QStringList({"题库", "其他"}));
    QCOMPARE(child<QComboBox>(dlg, "cbb1")->currentText(), QString("题库"));
}

void TestImport::typedPathsAreQuietUntilAFile() {
    Fixture f;
    DialogScript script;
    Tfrmimport dlg(f.data);
    auto* edit = child<QLineEdit>(dlg, "AdvFileNameEdit1");
    edit->setText(f.book);
    // setText() leaves the cursor at the end, so the typed x makes the name 数学.xlsxx. The sheet
    // list of the last readable workbook stays in place.
    QTest::keyClicks(edit, "x");  // now a path that names no file
    QVERIFY(script.messages.isEmpty());
    QCOMPARE(items(child<QComboBox>(dlg, "cbb1")), QStringList({"Sheet1"}));

    const QString text = f.folder.dir.filePath("说明.xlsx");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("no workbook");
    file.close();
    // This path does name a file, but one with plain text in it. Setting it in a single call gives
    // exactly one report, and the earlier sheet list is kept again.
    edit->setText(text);
    QCOMPARE(script.messages.size(), 1);  // the general error report
    QVERIFY(script.lastText().contains("不是Excel工作簿"));
    QCOMPARE(script.messages.last().icon, platform::Icon::Error);
    QCOMPARE(items(child<QComboBox>(dlg, "cbb1")), QStringList({"Sheet1"}));
}

void TestImport::importsAndReportsSuccess() {
    Fixture f;
    DialogScript script;
    Tfrmimport dlg(f.data);
    child<QLineEdit>(dlg, "AdvFileNameEdit1")->setText(f.book);
    child<QComboBox>(dlg, "cbb2")->setEditText(" 语文 ");  // blanks around names are trimmed
    child<QComboBox>(dlg, "cbb1")->setEditText(" Sheet1");
    bool hiddenAtMessage = false;
    // Runs at the moment a box is raised, so it proves that the bar and label are hidden before
    // the success message and not just after it.
    script.onMessage = [&](const DialogScript::Message&) {
        hiddenAtMessage =
            child<QProgressBar>(dlg, "AdvProgress1")->isHidden() && child<QLabel>(dlg, "Label5")->isHidden();
    };
    child<QPushButton>(dlg, "MlSkinButton1")->click();
    QCOMPARE(script.lastText(), QString("导入成功"));
    QCOMPARE(script.messages.last().icon, platform::Icon::Information);
    QVERIFY(hiddenAtMessage);
    QCOMPARE(child<QLabel>(dlg, "Label5")->text(), QString("已导入 3 / 3 条记录"));
    QCOMPARE(count(f.db(), "语文"), 3);  // emptied first, then the three rows

    child<QRadioButton>(dlg, "mlsknrdbx2")->setChecked(true);
    child<QPushButton>(dlg, "MlSkinButton1")->click();
    // Appending keeps the 3 rows from the first import and adds 3 more, giving 6.
    QCOMPARE(count(f.db(), "语文"), 6);
    QVERIFY(child<QPushButton>(dlg, "MlSkinButton1")->isEnabled());
}

void TestImport::failureShowsReasonAndKeepsBank() {
    Fixture f;
    DialogScript script;
    // A workbook whose header lacks 图片: the export of a bank without it.
    f.db().exec(
        "CREATE TABLE '残缺' (标识 INTEGER, 题目 TEXT, 标准答案 TEXT, A TEXT, B TEXT, C TEXT, D TEXT, "
        "章节 TEXT, 题型 TEXT, 题目分析 TEXT)");
    const QString broken = f.folder.dir.filePath("残缺.xlsx");
    workbook::createWorkbook(broken);
    {
        workbook::FirstSheetUpdate book(broken);
        // Takes the first ten column names, which leaves out 图片, the one the failure message must
        // name.
        const QStringList header = store::columnNames().mid(0, 10);
        for (int c = 0; c < header.size(); ++c) book.setText(0, c, header[c]);
        // Row 0 holds the header, so this puts a data row below it and the sheet is not merely
        // empty.
        book.setNumber(1, 0, 1);
        book.save();
    }
    Tfrmimport dlg(f.data);
    child<QLineEdit>(dlg, "AdvFileNameEdit1")->setText(broken);
    child<QPushButton>(dlg, "MlSkinButton1")->click();
    QCOMPARE(script.lastText(), QString("导入失败!\r\n工作表“Sheet1”的第一行缺少列:图片"));
    // 数学 is the preselected bank and the emptying mode is the default, so 3 remaining rows show
    // that a bad header costs the bank nothing.
    QCOMPARE(count(f.db(), "数学"), 3);
    // After a failure the bar and the label stay on view, unlike after a success, where both are
    // hidden before the message.
    QVERIFY(!child<QProgressBar>(dlg, "AdvProgress1")->isHidden());
    QCOMPARE(child<QLabel>(dlg, "Label5")->text(), QString("未导入任何记录"));
    QVERIFY(child<QPushButton>(dlg, "MlSkinButton1")->isEnabled());
}

// "先清空再导入" keeps a backup first and is not done without one;
// "追加导入" needs none.
void TestImport::emptyingIsBackedUpFirst() {
    Fixture f;
    DialogScript script;
    Tfrmimport dlg(f.data);
    child<QLineEdit>(dlg, "AdvFileNameEdit1")->setText(f.book);
    child<QComboBox>(dlg, "cbb2")->setEditText("语文");
    child<QPushButton>(dlg, "MlSkinButton1")->click();
    QCOMPARE(script.lastText(), QString("导入成功"));
    const QList<store::Backup> backups = store::backups(f.folder.dbPath());
    QCOMPARE(backups.size(), 1);
    QCOMPARE(backups[0].reason, QString("清空导入前"));
    // Opens the backup itself: the single row is what 语文 held before it was emptied, so the copy
    // was taken first.
    QCOMPARE(store::Database(backups[0].path).query("SELECT count(*) FROM '语文'").firstInt(), 1);

    child<QRadioButton>(dlg, "mlsknrdbx2")->setChecked(true);
    child<QPushButton>(dlg, "MlSkinButton1")->click();
    QCOMPARE(store::backups(f.folder.dbPath()).size(), 1);

    // No backup can be made: nothing is emptied or imported.
    QDir(store::backupFolder(f.folder.dbPath())).removeRecursively();
    // A plain file now occupies the backup folder's path, so the folder cannot be created and the
    // backup fails. The real folder has to be removed first to free the name.
    QFile blocker(store::backupFolder(f.folder.dbPath()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    child<QRadioButton>(dlg, "mlsknrdbx1")->setChecked(true);
    child<QPushButton>(dlg, "MlSkinButton1")->click();
    QVERIFY2(script.lastText().startsWith("无法备份数据库"), qPrintable(script.lastText()));
    QCOMPARE(script.messages.last().icon, platform::Icon::Error);
    // The 6 rows are the 3 imported after emptying plus the 3 appended. Emptying would have left
    // 0, and a completed import 3.
    QCOMPARE(count(f.db(), "语文"), 6);
    QVERIFY(child<QProgressBar>(dlg, "AdvProgress1")->isHidden());
    QVERIFY(child<QPushButton>(dlg, "MlSkinButton1")->isEnabled());
}

// Twenty backups dated ahead (a clock that once ran ahead): the backup of
// the emptied bank is still there afterwards, the newest.
void TestImport::emptyingAmongBackupsDatedAhead() {
    Fixture f;
    DialogScript script;
    const QString dir = store::backupFolder(f.folder.dbPath());
    // Makes one genuine backup to serve as the source of the copies. It is removed after the loop,
    // so exactly kBackupsKept files remain before the import.
    const QString any = store::backupDatabase(f.db(), QStringLiteral("样本"));
    for (int i = 1; i <= store::kBackupsKept; ++i)
        QVERIFY(QFile::copy(
            any, QStringLiteral("%1/tk-209901%2-120000-手动备份.db").arg(dir).arg(i, 2, 10, QLatin1Char('0'))));
    QVERIFY(QFile::remove(any));
    Tfrmimport dlg(f.data);
    child<QLineEdit>(dlg, "AdvFileNameEdit1")->setText(f.book);
    child<QComboBox>(dlg, "cbb2")->setEditText("语文");
    child<QPushButton>(dlg, "MlSkinButton1")->click();
    QCOMPARE(script.lastText(), QString("导入成功"));
    const QList<store::Backup> backups = store::backups(f.folder.dbPath());
    // The folder was already full, so an unchanged count means an older file made way for the new
    // one. Entry 0 must be the new backup although the others carry later dates.
    QCOMPARE(backups.size(), store::kBackupsKept);
    QCOMPARE(backups[0].reason, QString("清空导入前"));
    QCOMPARE(store::Database(backups[0].path).query("SELECT count(*) FROM '语文'").firstInt(), 1);
}

// A workbook that does not say how many rows it holds: the bar is repainted
// by the clock, not after every row.
void TestImport::progressIsRepaintedByTheClock() {
    Fixture f;
    const QString book = f.folder.dir.filePath(QStringLiteral("无尺寸.xlsx"));
    // The helper returns an empty string on success and otherwise a reason, with which the test is
    // skipped, not failed.
    if (const QString why = fixture::writeWithoutDimension(book, 30000); !why.isEmpty()) QSKIP(qPrintable(why));
    DialogScript script;
    Tfrmimport dlg(f.data);
    child<QLineEdit>(dlg, "AdvFileNameEdit1")->setText(book);
    child<QComboBox>(dlg, "cbb2")->setEditText("语文");
    child<QRadioButton>(dlg, "mlsknrdbx2")->setChecked(true);
    int repaints = 0;
    // Counts value changes in place of repaints. The signal is emitted only when the value differs
    // from the last one.
    connect(child<QProgressBar>(dlg, "AdvProgress1"), &QProgressBar::valueChanged, this, [&] { ++repaints; });
    QElapsedTimer clock;
    clock.start();
    child<QPushButton>(dlg, "MlSkinButton1")->click();
    const qint64 ms = clock.elapsed();
    QCOMPARE(script.lastText(), QString("导入成功"));
    // The bank's own row plus the 30000 appended.
    QCOMPARE(count(f.db(), "语文"), 30001);
    // At most one repaint per 50 ms of each phase, and the first and last.
    QVERIFY2(repaints <= 2 * (ms / 50 + 2) + 2,
             qPrintable(QStringLiteral("%1 repaints in %2 ms").arg(repaints).arg(ms)));
    // Without this a bar that never moved would pass the upper limit.
    QVERIFY(repaints >= 1);
}

void TestImport::noBankAsksToChoose() {
    Fixture f;
    DialogScript script;
    Tfrmimport dlg(f.data);
    child<QLineEdit>(dlg, "AdvFileNameEdit1")->setText(f.book);
    // Clears the preselected 数学, which would otherwise be the target.
    child<QComboBox>(dlg, "cbb2")->setEditText(QString());
    child<QPushButton>(dlg, "MlSkinButton1")->click();
    QCOMPARE(script.lastText(), QString("请选择题库..."));
    QVERIFY(child<QProgressBar>(dlg, "AdvProgress1")->isHidden());
    QCOMPARE(count(f.db(), "数学"), 3);
}

void TestImport::addsBankThroughPrompt() {
    Fixture f;
    DialogScript script;
    script.inputs.push_back(QStringLiteral(" 物理 "));
    Tfrmimport dlg(f.data);
    dlg.show();
    QTest::mouseClick(child<QLabel>(dlg, "MlSkinLabel2"), Qt::LeftButton);
    QCOMPARE(script.inputRequests.size(), 1);
    // The new bank is trimmed and goes to the end of the list, while the current choice stays on
    // 数学.
    QCOMPARE(items(child<QComboBox>(dlg, "cbb2")), QStringList({"数学", "语文", "物理"}));
    QCOMPARE(child<QComboBox>(dlg, "cbb2")->currentText(), QString("数学"));
}

void TestImport::refusesCloseAndSecondImportWhileRunning() {
    Fixture f;
    DialogScript script;
    Tfrmimport dlg(f.data);
    dlg.show();
    child<QLineEdit>(dlg, "AdvFileNameEdit1")->setText(f.book);
    child<QComboBox>(dlg, "cbb2")->setCurrentText("语文");
    child<QRadioButton>(dlg, "mlsknrdbx2")->setChecked(true);
    bool tried = false, stillOpen = false, buttonOff = false;
    // Runs inside the import, when it lets the window repaint.
    QTimer::singleShot(0, &dlg, [&] {
        // The zero timer fires at the first event processing, which happens while click() below is
        // still inside the import. If it fired outside the import, tried would stay false and the
        // test would fail.
        tried = dlg.importing();
        dlg.close();
        dlg.reject();
        child<QPushButton>(dlg, "MlSkinButton1")->click();
        // A disabled button ignores click(), so the slot is also called directly to show that it
        // refuses a second run by itself.
        QMetaObject::invokeMethod(&dlg, "MlSkinButton1Click");
        stillOpen = dlg.isVisible();
        buttonOff = !child<QPushButton>(dlg, "MlSkinButton1")->isEnabled();
    });
    child<QPushButton>(dlg, "MlSkinButton1")->click();
    QVERIFY(tried);
    QVERIFY(stillOpen);
    QVERIFY(buttonOff);
    // A second run would have made this 7 and raised a second message.
    QCOMPARE(count(f.db(), "语文"), 1 + 3);  // one import only
    QCOMPARE(script.messages.size(), 1);
    QVERIFY(!dlg.importing());
    dlg.close();
    QVERIFY(!dlg.isVisible());
}

void TestImport::exportDialog() {
    Fixture f;
    QWidget parent;
    {
        // Each block has its own script, so its message and request lists start empty.
        DialogScript script;
        script.files.push_back(QString());  // cancelled
        authoring::exportWithDialog(&parent, f.data.bank("语文"));
        QVERIFY(script.messages.isEmpty());
        QCOMPARE(script.fileRequests.size(), 1);
    }
    {
        DialogScript script;
        const QString file = f.folder.dir.filePath("语文.xlsx");
        script.files.push_back(file);
        authoring::exportWithDialog(&parent, f.data.bank("语文"));
        QCOMPARE(script.lastText(), QString("导出成功!"));
        QCOMPARE(script.messages.last().icon, platform::Icon::Information);
        workbook::SheetReader r(file, "Sheet1");
        // The first row read is already the question, not the header. 语文 has one question, so the
        // next call finds no more.
        QVERIFY(r.next());
        QCOMPARE(r.text(1), QString("第1题的题目"));
        QVERIFY(!r.next());
    }
    {
        DialogScript script;
        const QString old = f.folder.dir.filePath("旧.xls");
        // The export is pointed at a copy, so the shared fixture stays untouched whatever the
        // export does to its target.
        QVERIFY(QFile::copy((testpaths::sourceDir() + QStringLiteral("/tests/fixtures/legacy.xls")), old));
        script.files.push_back(old);
        authoring::exportWithDialog(&parent, f.data.bank("语文"));
        QVERIFY(script.lastText().startsWith("导出失败!\r\n"));
        QVERIFY(script.lastText().contains(".xlsx"));
    }
}

QTEST_MAIN(TestImport)
#include "tst_import.moc"
