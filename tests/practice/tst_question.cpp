/*
 * Checks the question rules without a window: how a stored row becomes what is shown, how ticks
 * become an answer text, and how an answer is judged. mapQuestion() turns a row and an option
 * order into a ShownQuestion, whose answer is given in displayed letters, or as the stored text
 * for a fill-in question. An AnswerKey made from that is what judge() compares ticks or typed
 * texts with. The tests pass fixed option orders where letters matter, so the expected values can
 * be worked out by hand.
 */
#include <QTest>

#include "practice/logic/login.h"
#include "practice/logic/question.h"
#include "practice/logic/selection.h"
#include "questionrows.h"

using practice::QuestionType;

// Lets the enum travel through QTest::addColumn and QFETCH as a QVariant. The macro has to stand
// outside any namespace and before the first use of the type in a column.
Q_DECLARE_METATYPE(practice::QuestionType)

using practicetest::ticks;

class TestQuestion : public QObject {
    Q_OBJECT

private slots:
    void mapping_data();
    void mapping();
    void answers_data();
    void answers();
    void types_data();
    void types();
    void rowidOfKnowsWholeNumbersOnly();
    void fillInShowsFieldsPerBlank();
};

// optorder[i] is the column shown at position i, and stdans lists the positions whose column
// occurs in the stored answer. The letters come out in display order, whatever the order in the
// answer.
void TestQuestion::mapping_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("optorder");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("stdans");
    QTest::addColumn<QuestionType>("kind");

    // C is shown first and A second, so the stored "AC" becomes the displayed "AB". Both letters
    // are kept although the type is single choice.
    QTest::newRow("AC through C,A,D,B") << "单选题"
                                        << "AC" << QStringList{"C", "A", "D", "B"}
                                        << QStringList{"丙", "甲", "丁", "乙"} << "AB" << QuestionType::Single;
    QTest::newRow("identity") << "多选题"
                              << "BD" << QStringList{"A", "B", "C", "D"} << QStringList{"甲", "乙", "丙", "丁"} << "BD"
                              << QuestionType::Multiple;
    // With D, C, B, A on display, C is second and A fourth: "CA" becomes "BD", sorted by position.
    QTest::newRow("answer order does not matter")
        << "多选题"
        << "CA" << QStringList{"D", "C", "B", "A"} << QStringList{"丁", "丙", "乙", "甲"} << "BD"
        << QuestionType::Multiple;
    // The comma and the blank name no column. D is shown second and A third, which gives "BC".
    QTest::newRow("separators ignored") << "多选题"
                                        << "A, D" << QStringList{"B", "D", "A", "C"}
                                        << QStringList{"乙", "丁", "甲", "丙"} << "BC" << QuestionType::Multiple;
    QTest::newRow("lower case matches nothing")
        << "单选题"
        << "ab" << QStringList{"A", "B", "C", "D"} << QStringList{"甲", "乙", "丙", "丁"} << "" << QuestionType::Single;
    QTest::newRow("true/false B shown first")
        << "判断题"
        << "B" << QStringList{"B", "A"} << QStringList{"乙", "甲", "", ""} << "A" << QuestionType::TrueFalse;
    // Only A and B are on display for true/false, so an answer of C finds no position and stdans
    // stays empty.
    QTest::newRow("true/false ignores C and D")
        << "判断题"
        << "C" << QStringList{"A", "B"} << QStringList{"甲", "乙", "", ""} << "" << QuestionType::TrueFalse;
    QTest::newRow("other type") << "问答题"
                                << "D" << QStringList{"D", "C", "B", "A"} << QStringList{"丁", "丙", "乙", "甲"} << "A"
                                << QuestionType::Other;
}

void TestQuestion::mapping() {
    QFETCH(QString, type);
    QFETCH(QString, answer);
    QFETCH(QStringList, optorder);
    QFETCH(QStringList, texts);
    QFETCH(QString, stdans);
    QFETCH(QuestionType, kind);
    const practice::ShownQuestion shown = practice::mapQuestion(practicetest::question(type, answer), optorder);
    QCOMPARE(shown.type, kind);
    QCOMPARE(shown.optorder, optorder);
    QCOMPARE(shown.stdans, stdans);
    // Compares all four slots; for true/false the last two have to be empty.
    for (int i = 0; i < 4; ++i) QCOMPARE(shown.optionText[i], texts[i]);
}

void TestQuestion::answers_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<QString>("answer");
    QTest::newRow("single one") << "单选题"
                                << "B"
                                << "B";
    QTest::newRow("single none") << "单选题"
                                 << ""
                                 << "";
    // Only multiple choice gives back all ticks. For other types the last ticked position wins, so
    // "AC" yields "C".
    QTest::newRow("single several: last") << "单选题"
                                          << "AC"
                                          << "C";
    // ticks() turns letters into box states, which have no order, so "CA" reads back as "AC".
    QTest::newRow("multiple in order") << "多选题"
                                       << "CA"
                                       << "AC";
    QTest::newRow("multiple all") << "多选题"
                                  << "ABCD"
                                  << "ABCD";
    QTest::newRow("true/false") << "判断题"
                                << "A"
                                << "A";
    QTest::newRow("other type: last") << "问答题"
                                      << "ABD"
                                      << "D";
}

void TestQuestion::answers() {
    QFETCH(QString, type);
    QFETCH(QString, ticked);
    QFETCH(QString, answer);
    QCOMPARE(practice::answerText(practice::questionType(type), ticks(ticked)), answer);
}

// 题型 is compared exactly: only the three words change how a question is
// answered.
void TestQuestion::types_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QuestionType>("kind");
    QTest::addColumn<bool>("exclusive");
    QTest::addColumn<int>("options");
    QTest::newRow("single") << "单选题" << QuestionType::Single << true << 4;
    QTest::newRow("true/false") << "判断题" << QuestionType::TrueFalse << true << 2;
    QTest::newRow("multiple") << "多选题" << QuestionType::Multiple << false << 4;
    QTest::newRow("other") << "问答题" << QuestionType::Other << false << 4;
    // Fill-in questions have no options at all, so their option order is empty.
    QTest::newRow("fill-in") << "填空题" << QuestionType::FillIn << false << 0;
    QTest::newRow("in brackets") << "(单选题)" << QuestionType::Other << false << 4;
    // One trailing blank is enough to make the type unknown, which gives independent boxes and
    // four options.
    QTest::newRow("with a blank") << "单选题 " << QuestionType::Other << false << 4;
    QTest::newRow("empty") << "" << QuestionType::Other << false << 4;
}

void TestQuestion::types() {
    QFETCH(QString, type);
    QFETCH(QuestionType, kind);
    QFETCH(bool, exclusive);
    QFETCH(int, options);
    QCOMPARE(practice::questionType(type), kind);
    QCOMPARE(practice::exclusiveBoxes(kind), exclusive);
    QCOMPARE(practice::optionCount(kind), options);
    // A new order for each showing: every column once.
    QStringList order = practice::drawOptionOrder(kind);
    // The draw is random, so it is sorted before the comparison. The expected list is the first 0,
    // 2 or 4 letters, which also rules out repeated columns.
    order.sort();
    QCOMPARE(order, QStringList({"A", "B", "C", "D"}).mid(0, options));
}

// Where the login found each whole-number ID (store::Bank::index()) is
// given for that ID's text only; the reads through it are the bank's tests.
void TestQuestion::rowidOfKnowsWholeNumbersOnly() {
    store::BankIndex index;
    // The row IDs differ from the question IDs, so handing back the ID itself would be noticed.
    index.rowids = {{2, 3}, {5, 6}};
    QCOMPARE(practice::rowidOf(index, "2"), std::optional<qint64>(3));
    QCOMPARE(practice::rowidOf(index, "5"), std::optional<qint64>(6));
    QVERIFY(!practice::rowidOf(index, "x'1"));
    QVERIFY(!practice::rowidOf(index, "7"));
}

void TestQuestion::fillInShowsFieldsPerBlank() {
    store::Question row;
    row.type = QStringLiteral("填空题");
    row.stem = QStringLiteral("水是____,助燃的是（ ）。");
    row.answer = QStringLiteral("H2O/水|氧气");
    // The option order drawn for a fill-in question is empty, so no option text gets a place.
    const practice::ShownQuestion shown = practice::mapQuestion(row, practice::drawOptionOrder(QuestionType::FillIn));
    QCOMPARE(shown.type, QuestionType::FillIn);
    QCOMPARE(shown.blankFields, 2);
    QCOMPARE(shown.stem, QStringLiteral("水是(1)______,助燃的是(2)______。"));
    // Judging needs the stored answer, not letters.
    QCOMPARE(shown.stdans, row.answer);
    for (const QString& text : shown.optionText) QVERIFY(text.isEmpty());

    const practice::AnswerKey key(shown);
    // 水 is one of the two accepted answers for the first blank and 氢气 is not accepted for the
    // second, so the blanks are judged separately and the question as a whole is wrong. The answer
    // text keeps what was typed, joined with |.
    const practice::Judged wrong = practice::judge(key, {}, {QStringLiteral("水"), QStringLiteral("氢气")});
    QVERIFY(!wrong.right);
    QCOMPARE(wrong.blanks, (QList<bool>{true, false}));
    QCOMPARE(wrong.answer, QStringLiteral("水|氢气"));
    // Letter case and surrounding blanks make no difference in a typed answer.
    QVERIFY(practice::judge(key, {}, {QStringLiteral(" h2o "), QStringLiteral("氧气")}).right);
    // Ticks say nothing to a fill-in question.
    QVERIFY(!practice::judge(key, {true, true, true, true}).right);

    // A choice's stem is shown as stored.
    row.type = QStringLiteral("单选题");
    QCOMPARE(practice::mapQuestion(row, {"A", "B", "C", "D"}).stem, row.stem);
    QCOMPARE(practice::mapQuestion(row, {"A", "B", "C", "D"}).blankFields, 0);
}

// No widgets are used here, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestQuestion)
#include "tst_question.moc"
