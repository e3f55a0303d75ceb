#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/dialogs.h"
#include "practice/logic/state.h"
#include "practice/rankingpage.h"
#include "tests/common/fixture.h"
#include "store/datamodule.h"

namespace {

struct Fixture {
    Fixture() {
        fixture::makeProgramFolder(dir.path());
        dm = std::make_unique<store::DataModule>(dir.path());
        state.idstr = QStringLiteral("数学");
        state.name = QStringLiteral(" 张三 ");
        page = std::make_unique<practice::RankingPage>(state, *dm, nullptr);
    }

    void add(const QString& name, int count, int wrong, const QString& time,
             const QString& rating = QStringLiteral("及格"), const QString& bank = QStringLiteral("数学")) {
        dm->results().add({name, bank, count, rating, count - wrong, wrong, time});
    }
    QTableWidget* grid() const { return page->findChild<QTableWidget*>(QStringLiteral("AdvStringGrid2")); }
    QSpinBox* spin() const { return page->findChild<QSpinBox*>(QStringLiteral("MlSkinSpinEdit1")); }
    QString cell(int row, int column) const {
        const auto* item = grid()->item(row, column);
        return item ? item->text() : QString();
    }
    QStringList column(int c) const {
        QStringList out;
        for (int r = 0; r < grid()->rowCount(); ++r) out.append(cell(r, c));
        return out;
    }
    void clickLink(const char* name) {
        auto* link = page->findChild<QLabel*>(QString::fromLatin1(name));
        QTest::mouseClick(link, Qt::LeftButton);
    }

    QTemporaryDir dir;
    std::unique_ptr<store::DataModule> dm;
    practice::PracticeState state;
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
};

void TestRankingPage::emptyList() {
    Fixture f;
    f.page->showAllStudents();
    QCOMPARE(f.grid()->rowCount(), 1);
    QCOMPARE(f.cell(0, 0), QString());
    f.page->MlSkinLabel28Click();
    QCOMPARE(f.grid()->rowCount(), 1);
    // Sorting needs at least one result row.
    f.page->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(f.grid()->rowCount(), 1);
    QVERIFY(!f.grid()->horizontalHeader()->isSortIndicatorShown());
}

void TestRankingPage::viewsFillTheGrid() {
    Fixture f;
    f.add(QStringLiteral("李四"), 30, 5, QStringLiteral("00:20:00"));
    f.add(QStringLiteral("张三"), 30, 2, QStringLiteral("00:25:00"), QStringLiteral("优秀"));
    f.add(QStringLiteral("张三"), 10, 0, QStringLiteral("00:05:00"), QStringLiteral("满分"), QStringLiteral("语文"));

    f.clickLink("MlSkinLabel29");
    QCOMPARE(f.grid()->rowCount(), 4);
    QCOMPARE(f.column(0), QStringList({"1", "2", "3", ""}));
    QCOMPARE(f.column(1), QStringList({"张三", "李四", "张三", ""}));
    const QStringList first{"1", "张三", "数学", "30", "优秀", "28", "2", "00:25:00"};
    for (int c = 0; c < 8; ++c) {
        QCOMPARE(f.cell(0, c), first[c]);
        QCOMPARE(Qt::Alignment(f.grid()->item(0, c)->textAlignment()), Qt::Alignment(Qt::AlignCenter));
    }
    QCOMPARE(f.grid()->item(0, 0)->foreground().color(), QColor(71, 196, 255));
    QCOMPARE(f.grid()->rowHeight(0), 25);
    QCOMPARE(f.grid()->horizontalHeader()->height(), 25);

    // The student logged in as " 张三 "; results are stored trimmed.
    f.clickLink("MlSkinLabel28");
    QCOMPARE(f.column(2), QStringList({"数学", "语文", ""}));
}

void TestRankingPage::changingTheLimitShowsTheStudent() {
    Fixture f;
    for (int i = 0; i < 12; ++i) f.add(QStringLiteral("李四"), 30, i, QStringLiteral("00:20:00"));
    f.add(QStringLiteral("张三"), 30, 20, QStringLiteral("00:20:00"));
    f.add(QStringLiteral("张三"), 30, 21, QStringLiteral("00:20:00"));
    f.page->showAllStudents();
    QCOMPARE(f.grid()->rowCount(), 11);  // top 10 and the empty row

    f.spin()->setValue(1);
    QCOMPARE(f.column(1), QStringList({"张三", ""}));
    QCOMPARE(f.cell(0, 6), QStringLiteral("20"));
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
    f.add(QStringLiteral("张三"), 30, 2, QStringLiteral("00:25:00"), QStringLiteral("及格"), QStringLiteral("语文"));
    f.add(QStringLiteral("李四"), 30, 5, QStringLiteral("00:20:00"));
    f.page->showAllStudents();

    platform::DialogScript script;
    script.answers.push_back(yes ? platform::Answer::Yes : platform::Answer::No);
    f.clickLink("MlSkinLabel30");
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages[0].text, QStringLiteral("是否清空当前学员的成绩?"));
    QCOMPARE(script.messages[0].icon, platform::Icon::Question);
    QCOMPARE(script.messages[0].buttons, platform::Buttons::YesNo);

    const int left = int(f.dm->db().query(QStringLiteral("SELECT count(*) FROM list")).firstInt());
    if (yes) {
        QCOMPARE(left, 1);
        QCOMPARE(f.grid()->rowCount(), 1);  // the student's view, now empty
        f.page->showAllStudents();
        QCOMPARE(f.column(1), QStringList({"李四", ""}));
    } else {
        QCOMPARE(left, 3);
        QCOMPARE(f.grid()->rowCount(), 4);  // still the all-students view
    }
}

void TestRankingPage::headerSorting() {
    Fixture f;
    f.add(QStringLiteral("乙"), 9, 1, QStringLiteral("00:03:00"));
    f.add(QStringLiteral("甲"), 30, 10, QStringLiteral("00:01:00"));
    f.add(QStringLiteral("丙"), 10, 2, QStringLiteral("00:02:00"));
    f.page->showAllStudents();
    QCOMPARE(f.column(1), QStringList({"甲", "丙", "乙", ""}));

    auto* header = f.grid()->horizontalHeader();
    QCOMPARE(f.page->AdvStringGrid2GetFormat(6), practice::SortStyle::Numeric);
    emit header->sectionClicked(6);  // 错题, as numbers: 1, 2, 10
    QCOMPARE(f.column(6), QStringList({"1", "2", "10", ""}));
    QCOMPARE(f.column(1), QStringList({"乙", "丙", "甲", ""}));
    QCOMPARE(f.column(0), QStringList({"3", "2", "1", ""}));
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), 6);
    QCOMPARE(f.grid()->item(0, 0)->foreground().color(), QColor(71, 196, 255));

    emit header->sectionClicked(6);  // again: descending
    QCOMPARE(f.column(6), QStringList({"10", "2", "1", ""}));

    QCOMPARE(f.page->AdvStringGrid2GetFormat(3), practice::SortStyle::Text);
    emit header->sectionClicked(3);  // 题量, as text: "10" < "30" < "9"
    QCOMPARE(f.column(3), QStringList({"10", "30", "9", ""}));
}

QTEST_MAIN(TestRankingPage)
#include "tst_rankingpage.moc"
