#include <QTest>

#include <algorithm>

#include "practice/logic/ranking.h"
#include "tests/common/testdb.h"

using practice::RankingView;

namespace {

struct Result {
    QString name;
    int count = 30;
    int wrong = 0;
    QString time = QStringLiteral("00:10:00");
    QString bank = QStringLiteral("数学");
};

void add(store::Database& db, const Result& r) {
    store::Statement st = db.prepare(
        QStringLiteral("insert into list (姓名,题库,完成数量,成绩,对题,错题,完成时间) values(?,?,?,?,?,?,?)"));
    st.bind(1, r.name);
    st.bind(2, r.bank);
    st.bind(3, qint64(r.count));
    st.bind(4, QStringLiteral("及格"));
    st.bind(5, qint64(r.count - r.wrong));
    st.bind(6, qint64(r.wrong));
    st.bind(7, r.time);
    st.run();
}

void addFillers(store::Database& db, int rows, const QString& name = QStringLiteral("其他")) {
    for (int i = 0; i < rows; ++i) add(db, {name, 10, 5, QStringLiteral("00:59:00")});
}

QStringList column(const QList<QStringList>& rows, int c) {
    QStringList out;
    for (const auto& row : rows) out.append(row[c]);
    return out;
}

}  // namespace

class TestRanking : public QObject {
    Q_OBJECT

private slots:
    void orderWithTies_data();
    void orderWithTies();
    void limitTakesEffectFromTenRows_data();
    void limitTakesEffectFromTenRows();
    void currentStudentLimitedByAllRows_data();
    void currentStudentLimitedByAllRows();
    void namesCompareTrimmed();
    void clearingTouchesOnlyTheStudent();
    void columnStyles_data();
    void columnStyles();
    void sorting_data();
    void sorting();
};

void TestRanking::orderWithTies_data() {
    QTest::addColumn<int>("fillers");
    QTest::newRow("unlimited") << 0;
    QTest::newRow("limited") << 10;
}

void TestRanking::orderWithTies() {
    QFETCH(int, fillers);
    testdb::ProgramFolder folder;
    auto& db = *folder.db;
    add(db, {QStringLiteral("慢"), 30, 2, QStringLiteral("00:20:00")});
    add(db, {QStringLiteral("快"), 30, 2, QStringLiteral("00:09:59")});
    add(db, {QStringLiteral("少错"), 30, 1, QStringLiteral("00:40:00")});
    add(db, {QStringLiteral("题多"), 100, 50, QStringLiteral("01:00:00")});
    add(db, {QStringLiteral("九题"), 9, 0, QStringLiteral("00:01:00")});
    addFillers(db, fillers);

    const auto rows = practice::rankingRows(db, RankingView::AllStudents, QString(), 100);
    QCOMPARE(rows.size(), 5 + fillers);
    // 完成数量 orders as a number: 100 before 30 before 9.
    QCOMPARE(column(rows, 0).mid(0, 4), QStringList({"题多", "少错", "快", "慢"}));
    QCOMPARE(rows.last()[0], QStringLiteral("九题"));
    QCOMPARE(rows[0], QStringList({"题多", "数学", "100", "及格", "50", "50", "01:00:00"}));

    if (fillers == 0) return;
    // All three keys equal: the limited form lists the older row first.
    add(db, {QStringLiteral("先"), 30, 3, QStringLiteral("00:30:00")});
    add(db, {QStringLiteral("后"), 30, 3, QStringLiteral("00:30:00")});
    const auto limited = practice::rankingRows(db, RankingView::AllStudents, QString(), 6);
    QCOMPARE(column(limited, 0), QStringList({"题多", "少错", "快", "慢", "先", "后"}));
}

void TestRanking::limitTakesEffectFromTenRows_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("listed");
    QTest::newRow("9 rows") << 9 << 9;
    QTest::newRow("10 rows") << 10 << 3;
}

void TestRanking::limitTakesEffectFromTenRows() {
    QFETCH(int, rows);
    QFETCH(int, listed);
    testdb::ProgramFolder folder;
    addFillers(*folder.db, rows);
    QCOMPARE(practice::rankingRows(*folder.db, RankingView::AllStudents, QString(), 3).size(), listed);
}

void TestRanking::currentStudentLimitedByAllRows_data() {
    QTest::addColumn<int>("others");
    QTest::addColumn<int>("listed");
    QTest::newRow("25 rows in all") << 21 << 2;
    QTest::newRow("8 rows in all") << 4 << 4;
}

void TestRanking::currentStudentLimitedByAllRows() {
    QFETCH(int, others);
    QFETCH(int, listed);
    testdb::ProgramFolder folder;
    addFillers(*folder.db, others);
    for (int i = 0; i < 4; ++i) add(*folder.db, {QStringLiteral("张三"), 30, i});
    const auto rows = practice::rankingRows(*folder.db, RankingView::CurrentStudent, QStringLiteral("张三"), 2);
    QCOMPARE(rows.size(), listed);
    QCOMPARE(column(rows, 0), QStringList(listed, QStringLiteral("张三")));
    QCOMPARE(column(rows, 5).mid(0, 2), QStringList({"0", "1"}));
}

void TestRanking::namesCompareTrimmed() {
    // Results are stored under the trimmed name; a login name typed with
    // blanks around it still finds them, and a quote in it is no problem.
    testdb::ProgramFolder folder;
    add(*folder.db, {QStringLiteral("O'Brien")});
    add(*folder.db, {QStringLiteral("张三")});
    QCOMPARE(practice::rankingRows(*folder.db, RankingView::CurrentStudent, QStringLiteral("  O'Brien\t"), 10).size(),
             1);
    practice::clearResults(*folder.db, QStringLiteral(" O'Brien "));
    QCOMPARE(folder.db->query(QStringLiteral("SELECT count(*) FROM list")).firstInt(), 1);
}

void TestRanking::clearingTouchesOnlyTheStudent() {
    testdb::ProgramFolder folder;
    add(*folder.db, {QStringLiteral("张三"), 30, 1, QStringLiteral("00:01:00"), QStringLiteral("数学")});
    add(*folder.db, {QStringLiteral("张三"), 30, 1, QStringLiteral("00:01:00"), QStringLiteral("语文")});
    add(*folder.db, {QStringLiteral("李四")});
    add(*folder.db, {QStringLiteral("张三丰")});
    practice::clearResults(*folder.db, QStringLiteral("张三"));
    const auto rows = practice::rankingRows(*folder.db, RankingView::AllStudents, QString(), 10);
    QCOMPARE(column(rows, 0), QStringList({"李四", "张三丰"}));
}

void TestRanking::columnStyles_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("numeric");
    const bool numeric[] = {true, false, false, false, true, true, true, false};
    for (int c = 0; c < 8; ++c) QTest::addRow("column %d", c) << c << numeric[c];
}

void TestRanking::columnStyles() {
    QFETCH(int, column);
    QFETCH(bool, numeric);
    QCOMPARE(practice::rankingColumnStyle(column) == practice::SortStyle::Numeric, numeric);
}

void TestRanking::sorting_data() {
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QList<int>>("order");
    const QStringList cells{"10", "9", "", "30", "9"};
    QTest::newRow("numeric up") << cells << true << true << QList<int>{1, 4, 0, 3, 2};
    QTest::newRow("numeric down") << cells << true << false << QList<int>{3, 0, 1, 4, 2};
    QTest::newRow("text up") << cells << false << true << QList<int>{0, 3, 1, 4, 2};
    QTest::newRow("text down") << cells << false << false << QList<int>{1, 4, 3, 0, 2};
}

void TestRanking::sorting() {
    QFETCH(QStringList, cells);
    QFETCH(bool, numeric);
    QFETCH(bool, ascending);
    QFETCH(QList<int>, order);
    // As the grid's sorting model asks: a stable sort, the cells swapped for
    // a descending one.
    const auto style = numeric ? practice::SortStyle::Numeric : practice::SortStyle::Text;
    const Qt::SortOrder sortOrder = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    QList<int> sorted{0, 1, 2, 3, 4};
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        return ascending ? practice::rankingLessThan(cells[a], cells[b], style, sortOrder)
                         : practice::rankingLessThan(cells[b], cells[a], style, sortOrder);
    });
    QCOMPARE(sorted, order);
}

QTEST_GUILESS_MAIN(TestRanking)
#include "tst_ranking.moc"
