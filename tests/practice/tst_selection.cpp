/*
 * Checks how questions are chosen for practice: the random draw, the parsing of a typed range, and
 * the selection that combines count, mode, chapter and range. The draw is tested for exact
 * properties, such as size and distinct entries, and by repeated rounds for its spread. The range
 * and selection tests run from tables in which a marker value, 0 or -1, stands for a refusal.
 * Question IDs are strings throughout, made by one helper.
 */
#include <QSet>
#include <QTest>

#include "practice/logic/selection.h"

using practice::Mode;

namespace {

// Both ends are included. With to below from the list is empty, which is how numbers(1, 0) gives
// the empty array and the empty bank.
QStringList numbers(int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) out << QString::number(i);
    return out;
}

}  // namespace

class TestSelection : public QObject {
    Q_OBJECT

private slots:
    void getrandomDrawsDistinctEntries_data();
    void getrandomDrawsDistinctEntries();
    void getrandomReachesTheWholeArray();
    void getrandomOrdersDiffer();
    void getrandomEndsWithRepeatedEntries();

    void range_data();
    void range();

    void selection_data();
    void selection();
};

void TestSelection::getrandomDrawsDistinctEntries_data() {
    QTest::addColumn<int>("t");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("expected");
    QTest::newRow("options") << 4 << 4 << 4;
    QTest::newRow("true/false") << 2 << 2 << 2;
    QTest::newRow("part of a bank") << 30 << 500 << 30;
    // The size of the draw is held between zero and the size of the array: -3 gives 0, and 12 from
    // 5 gives 5.
    QTest::newRow("zero") << 0 << 10 << 0;
    QTest::newRow("negative") << -3 << 10 << 0;
    QTest::newRow("more than held") << 12 << 5 << 5;
    QTest::newRow("empty array") << 3 << 0 << 0;
}

void TestSelection::getrandomDrawsDistinctEntries() {
    QFETCH(int, t);
    QFETCH(int, size);
    QFETCH(int, expected);
    const QStringList st = numbers(1, size);
    const QStringList before = st;
    const QStringList drawn = practice::getrandom(t, st);
    QCOMPARE(drawn.size(), expected);
    // A set drops repeats, so equal sizes mean that no entry was drawn twice.
    QCOMPARE(QSet<QString>(drawn.begin(), drawn.end()).size(), expected);
    for (const QString& s : drawn) QVERIFY(st.contains(s));
    QCOMPARE(st, before);
}

void TestSelection::getrandomReachesTheWholeArray() {
    // Thirty of five hundred, drawn often enough: entries far beyond the first
    // thirty must turn up, and every entry about equally often.
    const QStringList ids = numbers(1, 500);
    QHash<QString, int> seen;
    for (int round = 0; round < 400; ++round)
        for (const QString& id : practice::getrandom(30, ids)) ++seen[id];
    // An ID is missed in one round with chance 470/500, and in all 400 rounds with a chance of
    // about 2 in 100 billion, so a failure here points to the draw and not to bad luck.
    QCOMPARE(seen.size(), 500);  // 400 × 30 draws: each id expected 24 times
    int beyond = 0;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (it.key().toInt() > 30) beyond += it.value();
    // An even draw puts 94 percent of the 12000 entries beyond the first thirty, about 11280. The
    // limit of 10800 leaves ample room for chance.
    QVERIFY2(beyond > 400 * 30 * 0.9, "draws stay among the smallest IDs");
}

void TestSelection::getrandomOrdersDiffer() {
    const QStringList letters{"A", "B", "C", "D"};
    QSet<QString> orders;
    // With 24 possible orders, each is expected 25 times in 600 draws, so a missing one is very
    // unlikely unless the shuffle cannot produce it.
    for (int i = 0; i < 600; ++i) orders.insert(practice::getrandom(4, letters).join(QString()));
    QCOMPARE(orders.size(), 24);  // all permutations of four appear
}

void TestSelection::getrandomEndsWithRepeatedEntries() {
    // Entries are distinct by position, not by value. A draw that repeated until it found an
    // unseen value would never finish here, since four entries hold just two values.
    const QStringList st{"7", "7", "7", "8"};
    const QStringList drawn = practice::getrandom(4, st);
    QCOMPARE(drawn.size(), 4);
    QCOMPARE(drawn.count("7"), 3);
}

void TestSelection::range_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("lower");  // 0: refused
    QTest::addColumn<int>("upper");
    QTest::addColumn<QString>("message");
    const QString tooMany = QStringLiteral("题库没有这么多题目,请重新设置!");
    const QString badForm = QStringLiteral("指定练习的范围应为两个整数,例如:1-10,请重新设置!");
    QTest::newRow("plain") << "3-7" << 12 << 3 << 7 << "";
    // This row and the next go together: the upper number must be read in full. Cut to three
    // digits, 1-1000 would become 1-100 and wrongly fit a bank of 150.
    QTest::newRow("whole upper number") << "1-1000" << 1500 << 1 << 1000 << "";
    QTest::newRow("1-1000 in 150") << "1-1000" << 150 << 0 << 0 << tooMany;
    QTest::newRow("1-200 in 150") << "1-200" << 150 << 0 << 0 << tooMany;
    QTest::newRow("single position") << "5-5" << 12 << 5 << 5 << "";
    QTest::newRow("blanks inside") << "2 - 4" << 12 << 2 << 4 << "";
    QTest::newRow("lower zero") << "0-5" << 12 << 0 << 0 << QStringLiteral("指定练习的起始题号不能小于1,请重新设置!");
    QTest::newRow("lower above upper") << "8-3" << 12 << 0 << 0
                                       << QStringLiteral("指定练习的起始题号大于结束题号,请重新设置!");
    QTest::newRow("no dash") << "10" << 12 << 0 << 0 << badForm;
    QTest::newRow("empty") << "" << 12 << 0 << 0 << badForm;
    QTest::newRow("letters") << "a-b" << 12 << 0 << 0 << badForm;
    // The leading minus makes this a matter of form. It does not get the message about a start
    // below 1, which "0-5" does.
    QTest::newRow("negative lower") << "-3-5" << 12 << 0 << 0 << badForm;
    // Too large for a 32-bit int, so it is refused as not being a whole number rather than as
    // exceeding the bank.
    QTest::newRow("huge upper") << "1-99999999999" << 12 << 0 << 0 << badForm;
}

void TestSelection::range() {
    QFETCH(QString, text);
    QFETCH(int, total);
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(QString, message);
    const practice::RangeParse r = practice::parseRange(text, total);
    // Zero can mark a refusal because an accepted range starts at 1 or higher.
    if (lower == 0) {
        QVERIFY(!r.range);
        QCOMPARE(r.message, message);
    } else {
        QVERIFY(r.range);
        QCOMPARE(r.range->lower, lower);
        QCOMPARE(r.range->upper, upper);
    }
}

void TestSelection::selection_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("bankSize");
    QTest::addColumn<QStringList>("chapter");
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("n");               // -1: refused
    QTest::addColumn<QStringList>("picked");  // empty: only checked to be a draw of the bank

    // Deliberately out of numeric order, so the rows below show that a chapter keeps the order it
    // was given in.
    const QStringList five{"4", "9", "2", "11", "6"};
    QTest::newRow("in order, capped") << 1 << "30" << 12 << QStringList() << "" << 12 << numbers(1, 12);
    QTest::newRow("in order, 5") << 1 << "5" << 12 << QStringList() << "" << 5 << numbers(1, 5);
    QTest::newRow("in order, blanks in count") << 1 << " 3 " << 12 << QStringList() << "" << 3 << numbers(1, 3);
    // An empty picked list with n of 0 or more marks a random draw, whose content cannot be known
    // beforehand.
    QTest::newRow("random, capped") << 2 << "30" << 12 << QStringList() << "" << 12 << QStringList();
    QTest::newRow("random, 4") << 2 << "4" << 12 << QStringList() << "" << 4 << QStringList();
    QTest::newRow("chapter of 5, count 30") << 3 << "30" << 12 << five << "" << 5 << five;
    // The count limits n but not the list: picked still holds all five IDs while n is 3. The range
    // 1-10 with count 5 behaves alike, with ten IDs picked.
    QTest::newRow("chapter of 5, count 3") << 3 << "3" << 12 << five << "" << 3 << five;
    QTest::newRow("chapter empty") << 3 << "30" << 12 << QStringList() << "" << -1 << QStringList();
    QTest::newRow("range 3-7") << 4 << "30" << 12 << QStringList() << "3-7" << 5 << numbers(3, 7);
    QTest::newRow("range 1-10, count 5") << 4 << "5" << 12 << QStringList() << "1-10" << 5 << numbers(1, 10);
    QTest::newRow("range 1-200 in 150") << 4 << "30" << 150 << QStringList() << "1-200" << -1 << QStringList();
    // A range beyond the bank is refused outright and not cut down to the 150 questions there are,
    // unlike a count that is too high.
    QTest::newRow("range 1-1000 in 150") << 4 << "30" << 150 << QStringList() << "1-1000" << -1 << QStringList();
    QTest::newRow("range lower 0") << 4 << "30" << 12 << QStringList() << "0-3" << -1 << QStringList();
    QTest::newRow("count 0") << 1 << "0" << 12 << QStringList() << "" << -1 << QStringList();
    QTest::newRow("count negative") << 2 << "-4" << 12 << QStringList() << "" << -1 << QStringList();
    QTest::newRow("count no number") << 1 << "三十" << 12 << QStringList() << "" << -1 << QStringList();
    QTest::newRow("empty bank") << 2 << "30" << 0 << QStringList() << "" << -1 << QStringList();
    // Mode 0 is none of the four kinds of practice, so it is refused even with a good count and
    // bank.
    QTest::newRow("no mode") << 0 << "30" << 12 << QStringList() << "" << -1 << QStringList();
}

void TestSelection::selection() {
    QFETCH(int, mode);
    QFETCH(QString, count);
    QFETCH(int, bankSize);
    QFETCH(QStringList, chapter);
    QFETCH(QString, range);
    QFETCH(int, n);
    QFETCH(QStringList, picked);

    const QStringList ids = numbers(1, bankSize);
    // The cast lets the table hold plain numbers, including one that selects no mode.
    const practice::Selection s = practice::selectQuestions(static_cast<Mode>(mode), count, ids, chapter, range);
    if (n < 0) {
        // A refusal must carry a reason to show and leave n at 0. The wording is not compared
        // here.
        QVERIFY(!s.ok());
        QVERIFY(!s.refusal.isEmpty());
        QCOMPARE(s.n, 0);
        return;
    }
    QVERIFY2(s.ok(), qPrintable(s.refusal));
    QCOMPARE(s.n, n);
    // Code that uses a selection may take the first n entries of picked, so the list must never be
    // shorter than n.
    QVERIFY(s.picked.size() >= s.n);
    if (!picked.isEmpty()) {
        QCOMPARE(s.picked, picked);
    } else {
        QCOMPARE(s.picked.size(), n);
        QCOMPARE(QSet<QString>(s.picked.begin(), s.picked.end()).size(), n);
        for (const QString& id : s.picked) QVERIFY(ids.contains(id));
    }
}

QTEST_GUILESS_MAIN(TestSelection)
#include "tst_selection.moc"
