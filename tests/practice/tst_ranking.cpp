/*
 * Checks how two ranking cells compare and which columns sort as numbers. The _data functions fill
 * tables, and Qt Test runs the function of the same name once per row. The sorting test orders row
 * indices instead of the cells themselves, so it can also tell whether equal cells keep their
 * places.
 */
#include <QTest>
#include <algorithm>

#include "practice/logic/ranking.h"

class TestRanking : public QObject {
    Q_OBJECT

private slots:
    void columnStyles_data();
    void columnStyles();
    void sorting_data();
    void sorting();
};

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
    // As numbers the cells run 9, 9, 10, 30, at indices 1, 4, 0, 3. The blank at index 2 comes
    // last here and in the three rows below.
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
    // Swapping the cells alone would bring the blank to the front, so the comparison is also told
    // the direction. Equal cells stay equal when swapped, which keeps the two 9s in the order 1, 4
    // both ways.
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        return ascending ? practice::rankingLessThan(cells[a], cells[b], style, sortOrder)
                         : practice::rankingLessThan(cells[b], cells[a], style, sortOrder);
    });
    QCOMPARE(sorted, order);
}

QTEST_GUILESS_MAIN(TestRanking)
#include "tst_ranking.moc"
