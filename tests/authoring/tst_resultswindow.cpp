// The teacher's results window on the file and on the server: every row of
// `list` best first, the filter by student and bank, clearing one student
// after a confirmation that names the student and the count, and the rows
// shown written to a workbook and read back. On the server the teacher role
// clears, the student role cannot.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "authoring/logic/results.h"
#include "authoring/results.h"
#include "platform/dialogs.h"
#include "store/database.h"
#include "store/datamodule.h"
#include "store/results.h"
#include "tests/common/controls.h"
#include "tests/common/engine.h"
#include "tests/common/fixture.h"
#include "workbook/workbook.h"

using platform::DialogScript;

namespace {

// 张三 two results (数学, 语文), 李四 two (数学), 王五 one (语文).
void addResults(store::Database& db) {
    // Insertion order differs from ranking order: 张三 with 30 done and 4 wrong goes in before 李四
    // with 30 and 1, and 张三 with 20 and 7 before 王五 with 20 and 0. The lists expected below
    // therefore fail if reading merely kept the order of adding. Right and wrong add up to the
    // number done, as in 26 + 4 = 30.
    const store::Results results(db);
    results.add({QStringLiteral("张三"), QStringLiteral("数学"), 30, QStringLiteral("良好"), 26, 4,
                 QStringLiteral("00:20:00")});
    results.add({QStringLiteral("李四"), QStringLiteral("数学"), 30, QStringLiteral("优秀"), 29, 1,
                 QStringLiteral("00:18:00")});
    results.add({QStringLiteral("张三"), QStringLiteral("语文"), 20, QStringLiteral("及格"), 13, 7,
                 QStringLiteral("00:15:00")});
    results.add({QStringLiteral("王五"), QStringLiteral("语文"), 20, QStringLiteral("优秀"), 20, 0,
                 QStringLiteral("00:10:00")});
    // The same student and bank as an earlier row, so filtering by 李四 and 数学 must give two rows,
    // not one.
    results.add({QStringLiteral("李四"), QStringLiteral("数学"), 10, QStringLiteral("不及格"), 3, 7,
                 QStringLiteral("00:05:00")});
}

// The caller owns the module, while TdlgResults gets only the raw pointer. Tests therefore declare
// the module before the dialog, so that the dialog is destroyed first.
std::unique_ptr<store::DataModule> dataModule(const fixture::ProgramFolder& folder) {
    return fixture::onServer() ? std::make_unique<store::DataModule>(folder.path(), fixture::serverConnect())
                               : std::make_unique<store::DataModule>(folder.path());
}

// Reads through the grid's model from top to bottom, so the result reflects both the filter and
// the order on display.
QStringList gridColumn(QTableView* grid, int column) {
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r) out << grid->model()->index(r, column).data().toString();
    return out;
}

int shownRows(QTableView* grid) { return grid->model()->rowCount(); }

// Setting the index fires the box's change signal, which is how the window comes to refilter. A
// text that is not in the box fails the test here, but QVERIFY2 returns only from this helper and
// the calling test runs on.
void choose(QComboBox* box, const QString& text) {
    const int at = box->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    box->setCurrentIndex(at);
}

}  // namespace

// Each test fills a fresh program folder with the five rows of addResults. The window tests press
// the real controls, found by object name, and check the grid, the messages or the store
// afterwards. A DialogScript takes the place of the user: answers and file names are queued before
// the click, and the messages shown are collected in it.
class TestResultsWindow : public QObject {
    Q_OBJECT

private slots:
    void tableFilters_data();
    void tableFilters();
    void windowShowsAndFilters();
    void clearAsksFirst_data();
    void clearAsksFirst();
    void clearNeedsAStudent();
    void exportWritesTheRowsShown();
    void teacherClearsStudentCannot();
};

// An empty student or bank means no restriction on that side. The names are the first column of
// the rows expected, so a student with two results appears twice.
void TestResultsWindow::tableFilters_data() {
    QTest::addColumn<QString>("student");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("everyone") << ""
                              << "" << QStringList{"李四", "张三", "王五", "张三", "李四"};
    QTest::newRow("one student") << "李四"
                                 << "" << QStringList{"李四", "李四"};
    QTest::newRow("one bank") << ""
                              << "语文" << QStringList{"王五", "张三"};
    QTest::newRow("both") << "张三"
                          << "语文" << QStringList{"张三"};
    // 王五 and 数学 both occur in the data but never in one row, so the two conditions must hold
    // together.
    QTest::newRow("nobody matches") << "王五"
                                    << "数学" << QStringList{};
}

// Best first as the ranking orders (完成数量 descending, then 错题), the filter
// on top of that.
void TestResultsWindow::tableFilters() {
    QFETCH(QString, student);
    QFETCH(QString, bank);
    QFETCH(QStringList, names);
    fixture::ProgramFolder folder;
    addResults(*folder.db);
    authoring::ResultsTable table = authoring::ResultsTable::read(store::Results(*folder.db));
    QCOMPARE(table.rows().size(), 5);
    // Code point order would give 张 (U+5F20), 李 (U+674E), 王 (U+738B), so this list tells the two
    // orders apart. Each student is listed once despite repeated rows.
    QCOMPARE(table.students(), (QStringList{"李四", "王五", "张三"}));  // by pinyin
    QCOMPARE(table.banks(), (QStringList{"数学", "语文"}));
    table.setFilter(student, bank);
    QStringList shown;
    for (const QStringList& row : table.shown()) shown << row[0];
    QCOMPARE(shown, names);
    // The count ignores the filter: it stays 2 even in the data rows where 张三 is filtered out.
    QCOMPARE(table.countOf(QStringLiteral("张三")), 2);
}

void TestResultsWindow::windowShowsAndFilters() {
    fixture::ProgramFolder folder;
    addResults(*folder.db);
    auto dm = dataModule(folder);
    TdlgResults dlg(dm.get(), authoring::ResultsTable::read(dm->results()));
    QCOMPARE(dlg.objectName(), QStringLiteral("dlgResults"));
    auto* grid = controls::child<QTableView>(dlg, "gridResults");
    auto* students = controls::child<QComboBox>(dlg, "cmbResultsStudent");
    auto* banks = controls::child<QComboBox>(dlg, "cmbResultsBank");
    QVERIFY(controls::child<QPushButton>(dlg, "btnClearResults"));
    QVERIFY(controls::child<QPushButton>(dlg, "btnExportResults"));
    QCOMPARE(grid->model()->columnCount(), 7);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    QCOMPARE(gridColumn(grid, 0), (QStringList{"李四", "张三", "王五", "张三", "李四"}));
    QCOMPARE(students->count(), 4);  // 全部 and three students
    choose(students, QStringLiteral("李四"));
    // Column 2 is the number done, which tells 李四's two rows apart and shows that the better one
    // stays on top.
    QCOMPARE(gridColumn(grid, 2), (QStringList{"30", "10"}));
    choose(banks, QStringLiteral("数学"));
    // Both of 李四's results are in 数学, so adding the bank filter takes nothing away.
    QCOMPARE(shownRows(grid), 2);
    // The new student replaces 李四 while the bank stays 数学; the only result of 王五 is in 语文, which
    // leaves no row.
    choose(students, QStringLiteral("王五"));
    QCOMPARE(shownRows(grid), 0);
    QCOMPARE(controls::child<QLabel>(dlg, "lblResultsSummary")->text(), QStringLiteral("共 5 条成绩,显示 0 条。"));
}

void TestResultsWindow::clearAsksFirst_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

// The question names the student and the count; only Yes deletes, and only
// that student's rows.
void TestResultsWindow::clearAsksFirst() {
    QFETCH(bool, yes);
    fixture::ProgramFolder folder;
    addResults(*folder.db);
    auto dm = dataModule(folder);
    TdlgResults dlg(dm.get(), authoring::ResultsTable::read(dm->results()));
    // The chosen student sets whom the button clears and also narrows the grid to the two rows of
    // 张三.
    choose(controls::child<QComboBox>(dlg, "cmbResultsStudent"), QStringLiteral("张三"));
    DialogScript script;
    // The answer must be queued before the click, because click() runs the question and any
    // deletion before it returns.
    script.answers.push_back(yes ? platform::Answer::Yes : platform::Answer::No);
    controls::child<QPushButton>(dlg, "btnClearResults")->click();
    // Calling first() on an empty list is not allowed, so this check has to come before the next
    // two.
    QVERIFY(!script.messages.isEmpty());
    QCOMPARE(script.messages.first().text, QStringLiteral("确定要清空学员“张三”的全部 2 条成绩吗?清空后无法恢复。"));
    QCOMPARE(script.messages.first().buttons, platform::Buttons::YesNo);
    // Read back through the fixture's database instead of the dialog's table, so the check covers
    // what is stored and not just what the window shows.
    const QStringList left = store::Results(*folder.db).names();
    QCOMPARE(left.contains(QStringLiteral("张三")), !yes);
    QCOMPARE(store::Results(*folder.db).ranking(store::RankingView::AllStudents, {}, 100).size(), yes ? 3 : 5);
    auto* grid = controls::child<QTableView>(dlg, "gridResults");
    // After Yes the grid holds the 5 - 2 = 3 rows of the other students, so it no longer filters
    // by the student just cleared. After No the filter on 张三 stays, with its 2 rows.
    QCOMPARE(shownRows(grid), yes ? 3 : 2);
    if (yes) {
        QCOMPARE(script.lastText(), QStringLiteral("已清空学员“张三”的 2 条成绩。"));
        QVERIFY(!gridColumn(grid, 0).contains(QStringLiteral("张三")));
    }
}

// Without a student chosen the row picked in the grid names one; without
// either nothing is asked or cleared.
void TestResultsWindow::clearNeedsAStudent() {
    fixture::ProgramFolder folder;
    addResults(*folder.db);
    auto dm = dataModule(folder);
    TdlgResults dlg(dm.get(), authoring::ResultsTable::read(dm->results()));
    auto* grid = controls::child<QTableView>(dlg, "gridResults");
    // An invalid index removes the current row, so neither the box nor the grid names a student at
    // the first click.
    grid->setCurrentIndex(QModelIndex());
    {
        // The block ends this script before the next one starts, so the notice cannot be taken for
        // the first message of the second click. No answer is queued, since only a notice is
        // expected.
        DialogScript script;
        controls::child<QPushButton>(dlg, "btnClearResults")->click();
        QCOMPARE(script.lastText(), QStringLiteral("请先选择要清空成绩的学员!"));
    }
    // Nothing is filtered, so row 2 is the third in the ranking, after 李四 and 张三 with 30 done
    // each.
    grid->setCurrentIndex(grid->model()->index(2, 0));  // 王五
    DialogScript script;
    script.answers.push_back(platform::Answer::Yes);
    controls::child<QPushButton>(dlg, "btnClearResults")->click();
    QCOMPARE(script.messages.first().text, authoring::clearResultsQuestion(QStringLiteral("王五"), 1));
    QCOMPARE(store::Results(*folder.db).names().contains(QStringLiteral("王五")), false);
    QCOMPARE(shownRows(grid), 4);
}

void TestResultsWindow::exportWritesTheRowsShown() {
    fixture::ProgramFolder folder;
    addResults(*folder.db);
    auto dm = dataModule(folder);
    TdlgResults dlg(dm.get(), authoring::ResultsTable::read(dm->results()));
    // The bank filter leaves three of the five rows; an export of the whole table would bring the
    // two 语文 rows into the comparison below.
    choose(controls::child<QComboBox>(dlg, "cmbResultsBank"), QStringLiteral("数学"));
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("成绩.xlsx"));
    DialogScript script;
    // The save dialog takes its path from here, so it must be queued before the click.
    script.files.push_back(path);
    controls::child<QPushButton>(dlg, "btnExportResults")->click();
    QCOMPARE(script.lastText(), QStringLiteral("导出成功!"));
    workbook::SheetReader reader(path, QStringLiteral("成绩"));
    QCOMPARE(reader.columnNames(), store::resultColumns());
    QList<QStringList> rows;
    while (reader.next()) {
        QStringList row;
        // Seven columns, as many as the grid has. Cells are read as text, so numbers compare as
        // strings such as "30".
        for (int c = 0; c < 7; ++c) row << reader.text(c);
        rows << row;
    }
    QCOMPARE(rows, (QList<QStringList>{{"李四", "数学", "30", "优秀", "29", "1", "00:18:00"},
                                       {"张三", "数学", "30", "良好", "26", "4", "00:20:00"},
                                       {"李四", "数学", "10", "不及格", "3", "7", "00:05:00"}}));
    // A cancelled dialog writes nothing and says nothing.
    DialogScript cancel;
    cancel.files.push_back(QString());
    controls::child<QPushButton>(dlg, "btnExportResults")->click();
    QVERIFY(cancel.messages.isEmpty());
}

// On the server a teacher login clears a student's results through the
// window; a student login is refused, in words, and nothing is deleted.
void TestResultsWindow::teacherClearsStudentCannot() {
    if (!fixture::onServer()) QSKIP("the roles are the server's");
    fixture::ProgramFolder folder;
    // The rows are added through the fixture's database, so the student login below only has to
    // read and to attempt the clearing.
    addResults(*folder.db);
    {
        // The block closes the student's dialog, script and module before the teacher's are
        // created.
        store::DataModule student(folder.path(), fixture::serverConnect(QStringLiteral("student")));
        TdlgResults dlg(&student, authoring::ResultsTable::read(student.results()));
        choose(controls::child<QComboBox>(dlg, "cmbResultsStudent"), QStringLiteral("李四"));
        DialogScript script;
        // The student also answers Yes, so the refusal comes from the attempt to delete and not
        // from a declined question.
        script.answers.push_back(platform::Answer::Yes);
        controls::child<QPushButton>(dlg, "btnClearResults")->click();
        QVERIFY2(script.lastText().startsWith(QStringLiteral("清空成绩失败!")), qPrintable(script.lastText()));
        QVERIFY2(script.lastText().contains(QStringLiteral("没有这个权限")), qPrintable(script.lastText()));
        // After the refusal the window keeps its filter and still shows both rows of 李四.
        QCOMPARE(shownRows(controls::child<QTableView>(dlg, "gridResults")), 2);
    }
    // All five rows must still be stored here, as the teacher's part counts on finding both
    // results of 李四.
    QCOMPARE(store::Results(*folder.db).ranking(store::RankingView::AllStudents, {}, 100).size(), 5);
    store::DataModule teacher(folder.path(), fixture::serverConnect(QStringLiteral("teacher")));
    TdlgResults dlg(&teacher, authoring::ResultsTable::read(teacher.results()));
    choose(controls::child<QComboBox>(dlg, "cmbResultsStudent"), QStringLiteral("李四"));
    DialogScript script;
    script.answers.push_back(platform::Answer::Yes);
    controls::child<QPushButton>(dlg, "btnClearResults")->click();
    QCOMPARE(script.lastText(), QStringLiteral("已清空学员“李四”的 2 条成绩。"));
    QCOMPARE(store::Results(*folder.db).ranking(store::RankingView::AllStudents, {}, 100).size(), 3);
}

// QTEST_MAIN sets up a QApplication, without which the dialogs and their controls could not be
// constructed.
QTEST_MAIN(TestResultsWindow)
#include "tst_resultswindow.moc"
