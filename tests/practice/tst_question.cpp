#include "practice/logic/question.h"
#include "practice/logic/state.h"

#include <QTest>

namespace {

store::Question row(const QString& type, const QString& answer) {
    store::Question r;
    r.type = type;
    r.answer = answer;
    r.options = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")};
    return r;
}

std::array<bool, 4> ticks(const QString& letters) {
    return {letters.contains('A'), letters.contains('B'), letters.contains('C'), letters.contains('D')};
}

}  // namespace

class TestQuestion : public QObject {
    Q_OBJECT

private slots:
    void mapping_data();
    void mapping();
    void answers_data();
    void answers();
    void exclusive_data();
    void exclusive();
    void rowidOfKnowsWholeNumbersOnly();
};

void TestQuestion::mapping_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("optorder");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("stdans");
    QTest::addColumn<bool>("trueFalse");

    QTest::newRow("AC through C,A,D,B") << "单选题" << "AC" << QStringList{"C", "A", "D", "B"}
                                        << QStringList{"丙", "甲", "丁", "乙"} << "AB" << false;
    QTest::newRow("identity") << "多选题" << "BD" << QStringList{"A", "B", "C", "D"}
                              << QStringList{"甲", "乙", "丙", "丁"} << "BD" << false;
    QTest::newRow("answer order does not matter") << "多选题" << "CA" << QStringList{"D", "C", "B", "A"}
                                                  << QStringList{"丁", "丙", "乙", "甲"} << "BD" << false;
    QTest::newRow("separators ignored") << "多选题" << "A, D" << QStringList{"B", "D", "A", "C"}
                                        << QStringList{"乙", "丁", "甲", "丙"} << "BC" << false;
    QTest::newRow("lower case matches nothing") << "单选题" << "ab" << QStringList{"A", "B", "C", "D"}
                                                << QStringList{"甲", "乙", "丙", "丁"} << "" << false;
    QTest::newRow("true/false B shown first") << "判断题" << "B" << QStringList{"B", "A"}
                                              << QStringList{"乙", "甲", "", ""} << "A" << true;
    QTest::newRow("true/false ignores C and D") << "判断题" << "C" << QStringList{"A", "B"}
                                                << QStringList{"甲", "乙", "", ""} << "" << true;
    QTest::newRow("other type") << "填空题" << "D" << QStringList{"D", "C", "B", "A"}
                                << QStringList{"丁", "丙", "乙", "甲"} << "A" << false;
}

void TestQuestion::mapping() {
    QFETCH(QString, type);
    QFETCH(QString, answer);
    QFETCH(QStringList, optorder);
    QFETCH(QStringList, texts);
    QFETCH(QString, stdans);
    QFETCH(bool, trueFalse);
    const practice::ShownQuestion shown = practice::mapQuestion(row(type, answer), optorder);
    QCOMPARE(shown.typeLabel, QLatin1Char('(') + type + QLatin1Char(')'));
    QCOMPARE(shown.trueFalse, trueFalse);
    QCOMPARE(shown.stdans, stdans);
    for (int i = 0; i < 4; ++i) QCOMPARE(shown.optionText[i], texts[i]);
}

void TestQuestion::answers_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<QString>("answer");
    QTest::newRow("single one") << "(单选题)" << "B" << "B";
    QTest::newRow("single none") << "(单选题)" << "" << "";
    QTest::newRow("single several: last") << "(单选题)" << "AC" << "C";
    QTest::newRow("multiple in order") << "(多选题)" << "CA" << "AC";
    QTest::newRow("multiple all") << "(多选题)" << "ABCD" << "ABCD";
    QTest::newRow("true/false") << "(判断题)" << "A" << "A";
    QTest::newRow("other type: last") << "(填空题)" << "ABD" << "D";
}

void TestQuestion::answers() {
    QFETCH(QString, label);
    QFETCH(QString, ticked);
    QFETCH(QString, answer);
    QCOMPARE(practice::answerText(label, ticks(ticked)), answer);
}

void TestQuestion::exclusive_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("exclusive");
    QTest::newRow("single") << "(单选题)" << true;
    QTest::newRow("true/false") << "(判断题)" << true;
    QTest::newRow("multiple") << "(多选题)" << false;
    QTest::newRow("other") << "(填空题)" << false;
    QTest::newRow("bare word") << "单选题" << false;
}

void TestQuestion::exclusive() {
    QFETCH(QString, label);
    QFETCH(bool, exclusive);
    QCOMPARE(practice::exclusiveBoxes(label), exclusive);
}

// Where the login found each whole-number ID (store::Bank::index()) is
// given for that ID's text only; the reads through it are the bank's tests.
void TestQuestion::rowidOfKnowsWholeNumbersOnly() {
    practice::PracticeState state;
    state.rowids = {{2, 3}, {5, 6}};
    QCOMPARE(state.rowidOf("2"), std::optional<qint64>(3));
    QCOMPARE(state.rowidOf("5"), std::optional<qint64>(6));
    QVERIFY(!state.rowidOf("x'1"));
    QVERIFY(!state.rowidOf("7"));
}

QTEST_GUILESS_MAIN(TestQuestion)
#include "tst_question.moc"
