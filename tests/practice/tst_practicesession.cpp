/*
 * Checks a practice session, which walks through a list of picked IDs and judges each answer as
 * soon as it is confirmed. The path is begin, show, confirm, next; show() translates the standard
 * answer into displayed letters and confirm() compares the ticks with it. Here the caller passes
 * the option order in, so the expected letters can be written out. The counts, progress text,
 * summary and clock are read from the same session.
 */
#include <QTest>

#include "practice/logic/practicesession.h"
#include "questionrows.h"

using practice::PracticeSession;
using practicetest::question;
using practicetest::ticks;

namespace {

/// A practice of `n` of the IDs 1..picked, its clock at `tick`.
PracticeSession practiceOf(int n, int picked, quint32 tick = 1000) {
    // n is set apart from the list, so a practice can ask fewer questions than were picked.
    practice::Selection selection;
    for (int i = 1; i <= picked; ++i) selection.picked << QString::number(i);
    selection.n = n;
    PracticeSession session;
    session.begin(selection, tick);
    return session;
}

}  // namespace

class TestPracticeSession : public QObject {
    Q_OBJECT

private slots:
    void walksThePicked();
    void judgements_data();
    void judgements();
    void firstJudgementCounts();
    void fillInByBlanks();
    void summaryAndProgress();
    void clock();
    void newPracticeStartsAfresh();
};

void TestPracticeSession::walksThePicked() {
    // A chapter of five of which three are asked: the practice ends at the third.
    PracticeSession session = practiceOf(3, 5);
    QCOMPARE(session.picked().size(), 5);
    QCOMPARE(session.n(), 3);
    QCOMPARE(session.cur(), 0);
    QVERIFY(session.hasQuestion());
    QCOMPARE(session.currentId(), QStringLiteral("1"));
    QVERIFY(session.next());
    QVERIFY(session.next());
    QCOMPARE(session.currentId(), QStringLiteral("3"));
    // The end is set by n, not by the length of the list: at position 2 of 3 asked, next() fails
    // although two more IDs were picked, and the position does not move.
    QVERIFY(!session.next());
    QCOMPARE(session.cur(), 2);

    PracticeSession none = practiceOf(0, 0);
    QVERIFY(!none.hasQuestion());
    QVERIFY(!none.next());
}

// A confirmation compares the ticked boxes, read by the question's type,
// with the standard answer in displayed letters.
void TestPracticeSession::judgements_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("optorder");
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("right");
    // The list gives the bank's letter behind each displayed one: A shows C, B shows A, C shows D,
    // D shows B. A standard answer of "A" is therefore B on screen, and "CA" becomes "AB".
    const QStringList cadb{"C", "A", "D", "B"};
    QTest::newRow("single, right") << "单选题"
                                   << "A" << cadb << "B"
                                   << "B" << true;
    // For a single choice just the last tick is read, D of B and D, and the right letter is B.
    QTest::newRow("single, two ticked: the last") << "单选题"
                                                  << "A" << cadb << "BD"
                                                  << "D" << false;
    QTest::newRow("single, none") << "单选题"
                                  << "A" << cadb << ""
                                  << "" << false;
    QTest::newRow("multiple CA shown as AB") << "多选题"
                                             << "CA" << cadb << "AB"
                                             << "AB" << true;
    // A part of the right letters earns nothing; the whole set has to match.
    QTest::newRow("multiple, one short") << "多选题"
                                         << "CA" << cadb << "A"
                                         << "A" << false;
    QTest::newRow("true/false B shown first") << "判断题"
                                              << "B" << QStringList{"B", "A"} << "A"
                                              << "A" << true;
    // Lower-case letters match no option, so the standard answer is empty and no tick at all
    // equals it.
    QTest::newRow("small letters: none is right") << "单选题"
                                                  << "ab" << cadb << ""
                                                  << "" << true;
    // A type that is not one of the known choices is read like a single choice: A and C ticked
    // count as C, which is where the bank's D is shown.
    QTest::newRow("other type: the last") << "问答题"
                                          << "D" << cadb << "AC"
                                          << "C" << true;
}

void TestPracticeSession::judgements() {
    QFETCH(QString, type);
    QFETCH(QString, answer);
    QFETCH(QStringList, optorder);
    QFETCH(QString, ticked);
    QFETCH(QString, given);
    QFETCH(bool, right);
    PracticeSession session = practiceOf(2, 2);
    const practice::ShownQuestion shown = session.show(question(type, answer), optorder);
    // The page shows the mapping; the session keeps what judging needs.
    QCOMPARE(session.stdans(), shown.stdans);
    QCOMPARE(session.optorder(), optorder);
    QCOMPARE(session.type(), practice::questionType(type));
    const PracticeSession::Judgement judgement = session.confirm(ticks(ticked));
    QCOMPARE(judgement.answer, given);
    QCOMPARE(judgement.right, right);
    // This is the first of two questions; last is true only at the final one.
    QVERIFY(!judgement.last);
    QCOMPARE(session.rightnum(), right ? 1 : 0);
    QCOMPARE(session.wrongnum(), right ? 0 : 1);
}

void TestPracticeSession::fillInByBlanks() {
    PracticeSession session = practiceOf(2, 2);
    store::Question row;
    row.type = QStringLiteral("填空题");
    row.stem = QStringLiteral("____和____");
    // The bar separates the blanks and the slash separates accepted alternatives, so the second
    // blank takes either 乙 or 丙.
    row.answer = QStringLiteral("甲|乙/丙");
    session.show(row);
    QCOMPARE(session.blankFields(), 2);
    const PracticeSession::Judgement wrong = session.confirmBlanks({QStringLiteral("甲"), QStringLiteral("丁")});
    QVERIFY(!wrong.right);
    QVERIFY(wrong.first);
    // Each blank is judged by itself for display, while the answer as a whole is right only if all
    // of them are.
    QCOMPARE(wrong.blanks, (QList<bool>{true, false}));
    // Corrected: judged right, but the first judgement is the one counted.
    QVERIFY(session.confirmBlanks({QStringLiteral("甲"), QStringLiteral("丙")}).right);
    QCOMPARE(session.wrongnum(), 1);
    QCOMPARE(session.rightnum(), 0);

    QVERIFY(session.next());
    session.show(question(QStringLiteral("单选题"), QStringLiteral("A")), {"A", "B", "C", "D"});
    QCOMPARE(session.blankFields(), 0);
    // A choice question has no judgements by blank.
    QVERIFY(session.confirm(ticks("A")).blanks.isEmpty());
}

// Each showing of a question counts once, by its first confirmation. Later ones return a fresh
// judgement but leave the totals alone.
void TestPracticeSession::firstJudgementCounts() {
    PracticeSession session = practiceOf(2, 2);
    session.show(question(QStringLiteral("单选题"), QStringLiteral("A")), {"A", "B", "C", "D"});
    QVERIFY(!session.confirm(ticks("B")).right);
    // Judged again, right now: the mark changes, the count does not.
    QVERIFY(session.confirm(ticks("A")).right);
    QCOMPARE(session.rightnum(), 0);
    QCOMPARE(session.wrongnum(), 1);

    QVERIFY(session.next());
    session.show(question(QStringLiteral("单选题"), QStringLiteral("A")), {"A", "B", "C", "D"});
    const auto judgement = session.confirm(ticks("A"));
    QVERIFY(judgement.last);
    QCOMPARE(session.rightnum(), 1);
    // The same question shown again is judged afresh.
    session.show(question(QStringLiteral("单选题"), QStringLiteral("A")), {"A", "B", "C", "D"});
    session.confirm(ticks("A"));
    // It is show(), not next(), that opens the count again. The totals are now 2 right and 1 wrong
    // in a practice of two questions, so they can add up to more than n.
    QCOMPARE(session.rightnum(), 2);
    session.clearQuestion();
    QCOMPARE(session.stdans(), QString());
}

void TestPracticeSession::summaryAndProgress() {
    PracticeSession session = practiceOf(3, 3);
    QCOMPARE(session.progressText(), QStringLiteral("当前练习题量: 1 / 3"));
    session.show(question(QStringLiteral("单选题"), QStringLiteral("A")), {"A", "B", "C", "D"});
    session.confirm(ticks("A"));
    session.next();
    QCOMPARE(session.progressText(), QStringLiteral("当前练习题量: 2 / 3"));
    session.show(question(QStringLiteral("单选题"), QStringLiteral("A")), {"A", "B", "C", "D"});
    session.confirm(ticks("B"));
    // The total is n, not the number judged: with the third question unanswered, 1 right and 1
    // wrong stand beside 3.
    QCOMPARE(session.summary(), QStringLiteral("练习完成!\r\n共 3 题,答对 1 道题,答错 1 道题.\r\n请继续努力!加油!"));
}

void TestPracticeSession::clock() {
    PracticeSession session = practiceOf(1, 1, 4294960000u);  // near the wrap of the tick counter
    QCOMPARE(session.starttick(), 4294960000u);
    // The sum wraps past 2^32 to 54204, yet unsigned subtraction gives back the 61500 ms. The
    // value is in milliseconds, not text.
    QCOMPARE(session.elapsed(4294960000u + 61500), 61500);
    // Each opening of the analysis puts 5 seconds on the clock.
    session.analysisOpened();
    session.analysisOpened();
    // 1000 ms have passed, plus twice 5000 for the two openings: 11000.
    QCOMPARE(session.elapsed(4294960000u + 1000), 11000);
}

// Leaves the first practice with a right answer, a position of 1 and a shown question, so that
// begin() has each of them to reset.
void TestPracticeSession::newPracticeStartsAfresh() {
    PracticeSession session = practiceOf(2, 2);
    session.show(question(QStringLiteral("单选题"), QStringLiteral("A")), {"A", "B", "C", "D"});
    session.confirm(ticks("A"));
    session.next();
    practice::Selection again;
    again.picked = QStringList{"9"};
    again.n = 1;
    session.begin(again, 7);
    QCOMPARE(session.rightnum() + session.wrongnum(), 0);
    QCOMPARE(session.cur(), 0);
    QCOMPARE(session.currentId(), QStringLiteral("9"));
    // The cast gives both sides the same type, which QCOMPARE needs.
    QCOMPARE(session.starttick(), quint32(7));
    QCOMPARE(session.stdans(), QString());
}

QTEST_GUILESS_MAIN(TestPracticeSession)
#include "tst_practicesession.moc"
