/*
 * Drives the ranking page against a database in a temporary folder. A test builds its own Fixture,
 * stores the results it needs, loads a view by a call or a clicked label, and reads the grid's
 * model back as shown. Results are added before the view is loaded, since loading is what brings
 * them into the grid. The grid ends in one empty row, so the expected row counts are one above the
 * number of results.
 */
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/dialogs.h"
#include "practice/logic/login.h"
#include "practice/rankingpage.h"
#include "store/catalogue.h"
#include "store/datamodule.h"
#include "tests/common/fixture.h"

namespace {

struct Fixture {
    Fixture() {
        fixture::makeProgramFolder(dir.path());
        dm = std::make_unique<store::DataModule>(dir.path());
        // The bank has to be in the catalogue before the login below can open it by name.
        store::Catalogue(dm->db()).create(QStringLiteral("数学"));
        login = std::make_unique<practice::Login>(*dm);
        QString problem;
        // The blanks around the name are deliberate: viewsFillTheGrid checks that the student's
        // results are still found. A failed QVERIFY would only return from the constructor and let
        // the test run on, so qFatal ends the run instead.
        if (!login->open(QStringLiteral("数学"), QStringLiteral(" 张三 "), &problem)) qFatal("no bank");
        page = std::make_unique<practice::RankingPage>(*login, nullptr);
    }
    ~Fixture() {
        // The page was built on the login and the login on the data module, so they go in the
        // reverse order.
        page.reset();
        login.reset();
        dm.reset();
    }

    // Takes the wrong answers and derives the right ones: 30 questions with 2 wrong are stored as
    // 28 right. This goes straight to the store and does not touch the page.
    void add(const QString& name, int count, int wrong, const QString& time,
             const QString& rating = QStringLiteral("及格"), const QString& bank = QStringLiteral("数学")) {
        dm->results().add({name, bank, count, rating, count - wrong, wrong, time});
    }
    // The object names here and in clickLink must match those the page gives its widgets, as
    // findChild returns null when nothing matches.
    QTableView* grid() const { return page->findChild<QTableView*>(QStringLiteral("AdvStringGrid2")); }
    QSpinBox* spin() const { return page->findChild<QSpinBox*>(QStringLiteral("MlSkinSpinEdit1")); }
    /// Rows of the grid as shown (the header not counted).
    int rows() const { return grid()->model()->rowCount(); }
    // Goes through the model the view shows, so row is the position on screen and changes its
    // content after a sort.
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const {
        return grid()->model()->index(row, column).data(role);
    }
    // Includes the empty bottom row, which is why the expected lists end in an empty string.
    QStringList column(int c) const {
        QStringList out;
        for (int r = 0; r < rows(); ++r) out.append(cell(r, c).toString());
        return out;
    }
    // Sends a real mouse click to the label, so the connection from label to page is tested along
    // with the action.
    void clickLink(const char* name) {
        auto* link = page->findChild<QLabel*>(QString::fromLatin1(name));
        QTest::mouseClick(link, Qt::LeftButton);
    }

    // Declared first and so destroyed last: the folder is removed after the data module that works
    // in it has gone.
    QTemporaryDir dir;
    std::unique_ptr<store::DataModule> dm;
    std::unique_ptr<practice::Login> login;
    std::unique_ptr<practice::RankingPage> page;
};

}  // namespace

class TestRankingPage : public QObject {
    Q_OBJECT

private slots:
    void emptyList();
    void viewsFillTheGrid();
    void changingTheLimitShowsTheStudent();
    void clearing_data();
    void clearing();
    void headerSorting();
    void blankCellsLast_data();
    void blankCellsLast();
};

void TestRankingPage::emptyList() {
    Fixture f;
    f.page->showAllStudents();
    // With no results the grid still has its one empty row, in the all-students view and in the
    // student's own.
    QCOMPARE(f.rows(), 1);
    QCOMPARE(f.cell(0, 0).toString(), QString());
    f.page->MlSkinLabel28Click();
    QCOMPARE(f.rows(), 1);
    // Sorting needs at least one result row.
    f.page->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(f.rows(), 1);
    QVERIFY(!f.grid()->horizontalHeader()->isSortIndicatorShown());
}

void TestRankingPage::viewsFillTheGrid() {
    Fixture f;
    f.add(QStringLiteral("李四"), 30, 5, QStringLiteral("00:20:00"));
    f.add(QStringLiteral("张三"), 30, 2, QStringLiteral("00:25:00"), QStringLiteral("优秀"));
    f.add(QStringLiteral("张三"), 10, 0, QStringLiteral("00:05:00"), QStringLiteral("满分"), QStringLiteral("语文"));

    // This label loads the results of all students, the same view the other tests get from
    // showAllStudents.
    f.clickLink("MlSkinLabel29");
    QCOMPARE(f.rows(), 4);
    QCOMPARE(f.column(0), QStringList({"1", "2", "3", ""}));
    QCOMPARE(f.column(1), QStringList({"张三", "李四", "张三", ""}));
    // The first row has 28 right answers, ahead of 25 and 10. Its sixth value is not passed to add
    // but comes from 30 - 2.
    const QStringList first{"1", "张三", "数学", "30", "优秀", "28", "2", "00:25:00"};
    for (int c = 0; c < 8; ++c) {
        QCOMPARE(f.cell(0, c).toString(), first[c]);
        QCOMPARE(f.cell(0, c, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::Alignment(Qt::AlignCenter));
        // Only the numbers of the first column have a colour of their own.
        QCOMPARE(f.cell(0, c, Qt::ForegroundRole).isValid(), c == 0);
    }
    QCOMPARE(f.cell(0, 0, Qt::ForegroundRole).value<QColor>(), QColor(71, 196, 255));
    QCOMPARE(f.grid()->rowHeight(0), 25);
    QCOMPARE(f.grid()->horizontalHeader()->height(), 25);

    // The student logged in as " 张三 "; results are stored trimmed.
    f.clickLink("MlSkinLabel28");
    // Both banks appear although the login opened just one of them: the student's view goes by
    // name, not by bank.
    QCOMPARE(f.column(2), QStringList({"数学", "语文", ""}));
}

void TestRankingPage::changingTheLimitShowsTheStudent() {
    Fixture f;
    // These twelve have 30 down to 19 right answers, so they fill the top ten and keep 张三, with 10
    // and 9 right, out of the all-students view.
    for (int i = 0; i < 12; ++i) f.add(QStringLiteral("李四"), 30, i, QStringLiteral("00:20:00"));
    f.add(QStringLiteral("张三"), 30, 20, QStringLiteral("00:20:00"));
    f.add(QStringLiteral("张三"), 30, 21, QStringLiteral("00:20:00"));
    f.page->showAllStudents();
    QCOMPARE(f.rows(), 11);  // top 10 and the empty row

    // The new limit also switches the grid to the student's own results and cuts them to one. The
    // better of the two stays, with 20 wrong rather than 21.
    f.spin()->setValue(1);
    QCOMPARE(f.column(1), QStringList({"张三", ""}));
    QCOMPARE(f.cell(0, 6).toString(), QStringLiteral("20"));
}

void TestRankingPage::clearing_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestRankingPage::clearing() {
    QFETCH(bool, yes);
    Fixture f;
    f.add(QStringLiteral("张三"), 30, 2, QStringLiteral("00:25:00"));
    // A second bank for the same student shows that clearing is not limited to the bank that is
    // open.
    f.add(QStringLiteral("张三"), 30, 2, QStringLiteral("00:25:00"), QStringLiteral("及格"), QStringLiteral("语文"));
    f.add(QStringLiteral("李四"), 30, 5, QStringLiteral("00:20:00"));
    f.page->showAllStudents();

    // The script has to be in place, with its answer queued, before the click, because the
    // question is asked and answered while the click is handled.
    platform::DialogScript script;
    script.answers.push_back(yes ? platform::Answer::Yes : platform::Answer::No);
    f.clickLink("MlSkinLabel30");
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages[0].text, QStringLiteral("是否清空当前学员的成绩?"));
    QCOMPARE(script.messages[0].icon, platform::Icon::Question);
    QCOMPARE(script.messages[0].buttons, platform::Buttons::YesNo);

    // Counted in the table itself, so the check does not depend on what the grid happens to show.
    // Of three results, Yes removes the two of 张三 and leaves one.
    const int left = int(f.dm->db().query(QStringLiteral("SELECT count(*) FROM list")).firstInt());
    if (yes) {
        QCOMPARE(left, 1);
        QCOMPARE(f.rows(), 1);  // the student's view, now empty
        f.page->showAllStudents();
        QCOMPARE(f.column(1), QStringList({"李四", ""}));
    } else {
        QCOMPARE(left, 3);
        QCOMPARE(f.rows(), 4);  // still the all-students view
    }
}

void TestRankingPage::headerSorting() {
    Fixture f;
    f.add(QStringLiteral("乙"), 9, 1, QStringLiteral("00:03:00"));
    f.add(QStringLiteral("甲"), 30, 10, QStringLiteral("00:01:00"));
    f.add(QStringLiteral("丙"), 10, 2, QStringLiteral("00:02:00"));
    f.page->showAllStudents();
    // The starting order is by rank: 甲 has 20 right answers, while 丙 and 乙 have 8 each.
    QCOMPARE(f.column(1), QStringList({"甲", "丙", "乙", ""}));

    auto* header = f.grid()->horizontalHeader();
    QCOMPARE(f.page->AdvStringGrid2GetFormat(6), practice::SortStyle::Numeric);
    // Emitting the signal stands in for a click on the header, without working out where the
    // section lies. A first click sorts ascending.
    emit header->sectionClicked(6);  // 错题, as numbers: 1, 2, 10
    QCOMPARE(f.column(6), QStringList({"1", "2", "10", ""}));
    QCOMPARE(f.column(1), QStringList({"乙", "丙", "甲", ""}));
    // The ranks are moved with their rows, not numbered afresh from the top.
    QCOMPARE(f.column(0), QStringList({"3", "2", "1", ""}));
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), 6);
    QCOMPARE(f.cell(0, 0, Qt::ForegroundRole).value<QColor>(), QColor(71, 196, 255));

    emit header->sectionClicked(6);  // again: descending
    QCOMPARE(f.column(6), QStringList({"10", "2", "1", ""}));

    QCOMPARE(f.page->AdvStringGrid2GetFormat(3), practice::SortStyle::Text);
    // A different column starts ascending again, even though column 6 was last sorted descending.
    emit header->sectionClicked(3);  // 题量, as text: "10" < "30" < "9"
    QCOMPARE(f.column(3), QStringList({"10", "30", "9", ""}));
}

// A blank cell, and the empty row at the bottom, stay below the others
// whichever way a column is sorted.
void TestRankingPage::blankCellsLast_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("names");
    // The times are 00:01:00 for 甲 and 00:02:00 for 丙. These two change places with the direction,
    // while 乙, whose time is blank, stays third.
    QTest::newRow("用时, up") << 7 << true << QStringList({"甲", "丙", "乙", ""});
    QTest::newRow("用时, down") << 7 << false << QStringList({"丙", "甲", "乙", ""});
    QTest::newRow("成绩, up") << 4 << true << QStringList({"甲", "丙", "乙", ""});
    QTest::newRow("成绩, down") << 4 << false << QStringList({"丙", "甲", "乙", ""});
}

void TestRankingPage::blankCellsLast() {
    QFETCH(int, column);
    QFETCH(bool, ascending);
    QFETCH(QStringList, names);
    Fixture f;
    f.add(QStringLiteral("甲"), 30, 10, QStringLiteral("00:01:00"), QStringLiteral("60"));
    // A single space, not an empty string, so the test also covers cells that merely look empty.
    f.add(QStringLiteral("乙"), 9, 1, QStringLiteral(" "), QStringLiteral(" "));
    f.add(QStringLiteral("丙"), 10, 2, QStringLiteral("00:02:00"), QStringLiteral("70"));
    f.page->showAllStudents();
    f.page->sortByColumn(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    QCOMPARE(f.column(1), names);
    // The rank goes with its row.
    const QStringList ranks{"1", "3", "2", ""};
    QStringList expected;
    for (const QString& name : names)
        expected << (name.isEmpty() ? QString() : ranks[QStringList({"甲", "乙", "丙"}).indexOf(name)]);
    QCOMPARE(f.column(0), expected);
}

// The page is made of widgets and needs a full application object, so the variant without a GUI
// would not do here.
QTEST_MAIN(TestRankingPage)
#include "tst_rankingpage.moc"
