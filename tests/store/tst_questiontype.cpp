/*
 * Checks the table of question types and the fill-in rules built on it. Each type is an entry
 * found by its Chinese name or by its kind, and it carries its own judging and key-text functions,
 * so callers go through the entry instead of branching on the name. The fill-in tests follow one
 * question along its path: blanks found in the stem, the stored answer split into parts, given
 * answers judged against them, faults put into words. No state is shared between the tests, and
 * neither database nor application object is used.
 */
#include <QTest>

#include "store/questiontype.h"

using store::TypeKind;

class TestQuestionType : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls the slot with the _data suffix first, then runs the slot of the same name once
    // for each row it added.
    void typesByName_data();
    void typesByName();
    void knownTypes();
    void findsBlanks_data();
    void findsBlanks();
    void splitsAnswers();
    void judgesBlanks_data();
    void judgesBlanks();
    void fillInProblems_data();
    void fillInProblems();
    void fieldsAndNumbering();
    void keyTexts();
};

void TestQuestionType::typesByName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TypeKind>("kind");
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("exclusive");
    QTest::addColumn<bool>("everyTicked");
    QTest::newRow("single") << QStringLiteral("单选题") << TypeKind::Single << 4 << true << false;
    QTest::newRow("multiple") << QStringLiteral("多选题") << TypeKind::Multiple << 4 << false << true;
    QTest::newRow("true/false") << QStringLiteral("判断题") << TypeKind::TrueFalse << 2 << true << false;
    QTest::newRow("fill-in") << QStringLiteral("填空题") << TypeKind::FillIn << 0 << false << false;
    // Any other text behaves as such texts always did.
    QTest::newRow("other") << QStringLiteral("问答题") << TypeKind::Other << 4 << false << false;
    QTest::newRow("empty") << QString() << TypeKind::Other << 4 << false << false;
    // The lookup compares the whole text: one leading blank is enough to make a single-choice name
    // an unknown type.
    QTest::newRow("not trimmed") << QStringLiteral(" 单选题") << TypeKind::Other << 4 << false << false;
}

void TestQuestionType::typesByName() {
    QFETCH(QString, text);
    QFETCH(TypeKind, kind);
    QFETCH(int, options);
    QFETCH(bool, exclusive);
    QFETCH(bool, everyTicked);
    const store::QuestionType& t = store::typeOf(text);
    QCOMPARE(t.kind, kind);
    QCOMPARE(t.options, options);
    QCOMPARE(t.exclusiveBoxes, exclusive);
    QCOMPARE(t.everyTicked, everyTicked);
    // Even the Other entry must have both functions set, because callers invoke them straight
    // through the entry without a check.
    QVERIFY(t.judge);
    QVERIFY(t.keyText);
}

void TestQuestionType::knownTypes() {
    // The list comparison covers the order too, so rearranging the types fails here.
    QCOMPARE(store::questionTypeNames(), (QStringList{QStringLiteral("单选题"), QStringLiteral("多选题"),
                                                      QStringLiteral("判断题"), QStringLiteral("填空题")}));
    for (const store::QuestionType& t : store::questionTypes()) {
        // Addresses are compared, not contents: lookups by kind and by name must both hand out the
        // very element of the table, not a copy of it.
        QCOMPARE(&store::typeEntry(t.kind), &t);
        QCOMPARE(&store::typeOf(t.name), &t);
        QVERIFY(!t.key.isEmpty());
        QVERIFY(!t.importWords.isEmpty());
    }
    QVERIFY(store::typeEntry(TypeKind::Other).isOther());
}

void TestQuestionType::findsBlanks_data() {
    QTest::addColumn<QString>("stem");
    QTest::addColumn<int>("count");
    QTest::newRow("underscores") << QStringLiteral("水的化学式是____。") << 1;
    // A run needs at least two underscores; a single one is ordinary text, as in a variable name.
    QTest::newRow("one underscore is none") << QStringLiteral("a_b 的值") << 0;
    QTest::newRow("two runs") << QStringLiteral("__和______") << 2;
    QTest::newRow("full-width") << QStringLiteral("＿＿＿是首都") << 1;
    // Brackets count when they hold nothing or only blanks, in half or full width, the ideographic
    // space included.
    QTest::newRow("brackets") << QStringLiteral("（ ）和( )和（）和(　　)") << 4;
    QTest::newRow("brackets with text") << QStringLiteral("(注意)单位") << 0;
    QTest::newRow("mixed") << QStringLiteral("1 mol____中含（  ）个原子") << 2;
}

void TestQuestionType::findsBlanks() {
    QFETCH(QString, stem);
    QFETCH(int, count);
    QCOMPARE(store::findBlanks(stem).size(), count);
}

void TestQuestionType::splitsAnswers() {
    // The bar separates blanks and the slash separates alternatives within one blank. Each piece
    // is trimmed, so joining them again gives the tidy form, not the text typed.
    const QList<QStringList> blanks = store::blankAnswers(QStringLiteral(" H2O / 水 |氧气"));
    QCOMPARE(blanks, (QList<QStringList>{{QStringLiteral("H2O"), QStringLiteral("水")}, {QStringLiteral("氧气")}}));
    QCOMPARE(store::joinBlankAnswers(blanks), QStringLiteral("H2O/水|氧气"));
    // Text of blanks only gives an empty list, not one blank without an answer; fillInProblem
    // reports the two differently.
    QVERIFY(store::blankAnswers(QStringLiteral("  ")).isEmpty());
    // An empty part is a blank without an answer, kept in its place.
    QCOMPARE(store::blankAnswers(QStringLiteral("a||c")).size(), 3);
    QVERIFY(store::blankAnswers(QStringLiteral("a||c"))[1].isEmpty());
}

void TestQuestionType::judgesBlanks_data() {
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("right");
    QTest::addColumn<QList<bool>>("blanks");
    const QString water = QStringLiteral("H2O/水|氧气");
    QTest::newRow("exact") << QStringList{"H2O", "氧气"} << water << true << QList<bool>{true, true};
    QTest::newRow("alternative") << QStringList{"水", "氧气"} << water << true << QList<bool>{true, true};
    // The second answer starts with an ideographic space, which has to be trimmed like a tab or an
    // ordinary space.
    QTest::newRow("surrounding blanks") << QStringList{"  H2O\t", "　氧气 "} << water << true
                                        << QList<bool>{true, true};
    QTest::newRow("letter case") << QStringList{"h2o", "氧气"} << water << true << QList<bool>{true, true};
    QTest::newRow("full width") << QStringList{"Ｈ２Ｏ", "氧气"} << water << true << QList<bool>{true, true};
    // Width and case are evened out on both sides, so a stored full-width answer accepts plain
    // lower-case input.
    QTest::newRow("full width in the answer")
        << QStringList{"co2"} << QStringLiteral("ＣＯ２") << true << QList<bool>{true};
    QTest::newRow("inner blank counts") << QStringList{"H 2O", "氧气"} << water << false << QList<bool>{false, true};
    QTest::newRow("punctuation counts") << QStringList{"H2O。", "氧气"} << water << false << QList<bool>{false, true};
    QTest::newRow("one blank wrong") << QStringList{"H2O", "氢气"} << water << false << QList<bool>{true, false};
    QTest::newRow("empty blank") << QStringList{"", "氧气"} << water << false << QList<bool>{false, true};
    QTest::newRow("order counts") << QStringList{"氧气", "H2O"} << water << false << QList<bool>{false, false};
    // The list of verdicts is as long as what was given, here one. That one is right, yet the
    // whole is wrong because two blanks were asked.
    QTest::newRow("fewer given") << QStringList{"H2O"} << water << false << QList<bool>{true};
    QTest::newRow("more given") << QStringList{"H2O", "氧气", "x"} << water << false << QList<bool>{true, true, false};
    // Nothing given against nothing stored is still wrong; equal emptiness must not earn the
    // point.
    QTest::newRow("no answer stored") << QStringList{""} << QString() << false << QList<bool>{false};
    // The middle part has no answer, so leaving it empty does not make it right, while its
    // neighbours are still judged in their own places.
    QTest::newRow("blank without answer")
        << QStringList{"a", "", "c"} << QStringLiteral("a||c") << false << QList<bool>{true, false, true};
    QTest::newRow("several blanks") << QStringList{"北京", "上海", "广州"} << QStringLiteral("北京|上海/沪|广州/穗")
                                    << true << QList<bool>{true, true, true};
}

void TestQuestionType::judgesBlanks() {
    QFETCH(QStringList, given);
    QFETCH(QString, answer);
    QFETCH(bool, right);
    QFETCH(QList<bool>, blanks);
    const store::BlankJudgement j = store::judgeBlanks(given, answer);
    QCOMPARE(j.right, right);
    QCOMPARE(j.blanks, blanks);
    // The type's entry judges alike.
    QCOMPARE(store::typeEntry(TypeKind::FillIn).judge(given, answer), right);
}

void TestQuestionType::fillInProblems_data() {
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("problem");
    // An empty problem text means the question can be used.
    QTest::newRow("sound") << QStringLiteral("____和____") << QStringLiteral("a|b") << QString();
    QTest::newRow("no blank") << QStringLiteral("水的化学式") << QStringLiteral("H2O")
                              << QStringLiteral("填空题的题目中没有空(每个空用“____”或“（ ）”标出)");
    QTest::newRow("no answer") << QStringLiteral("____") << QStringLiteral(" ") << QStringLiteral("填空题没有答案");
    QTest::newRow("count") << QStringLiteral("____和____") << QStringLiteral("a|b|c")
                           << QStringLiteral("题目中有2个空,答案有3个(各空的答案以“|”分隔)");
    // The trailing bar makes two parts, so the count matches the stem and the check goes on to the
    // empty second part, numbered from 1.
    QTest::newRow("empty part") << QStringLiteral("____和____") << QStringLiteral("a|")
                                << QStringLiteral("第2个空没有答案");
}

void TestQuestionType::fillInProblems() {
    QFETCH(QString, stem);
    QFETCH(QString, answer);
    QFETCH(QString, problem);
    store::Question q;
    q.stem = stem;
    q.answer = answer;
    q.type = QStringLiteral("填空题");
    QCOMPARE(store::fillInProblem(q), problem);
}

void TestQuestionType::fieldsAndNumbering() {
    store::Question q;
    q.stem = QStringLiteral("____和（ ）");
    q.answer = QStringLiteral("a");
    // The stem has two blanks and the answer one part: two fields are offered.
    QCOMPARE(store::blankFields(q), 2);
    q.stem = QStringLiteral("没有空");
    QCOMPARE(store::blankFields(q), 1);
    q.answer = QStringLiteral("a|b|c");
    // With no blank in the stem, the three parts of the answer decide the number of fields.
    QCOMPARE(store::blankFields(q), 3);
    // Whatever form a blank has in the stem, it comes out as its number and six underscores.
    QCOMPARE(store::numberedBlanks(QStringLiteral("水是____,氧气是（ ）。")),
             QStringLiteral("水是(1)______,氧气是(2)______。"));
}

void TestQuestionType::keyTexts() {
    store::Question q;
    q.type = QStringLiteral("填空题");
    q.answer = QStringLiteral("H2O/水|氧气");
    QCOMPARE(store::typeOf(q.type).keyText(q), QStringLiteral("（1）H2O 或 水　（2）氧气"));
    q.answer = QStringLiteral("H2O/水");
    // A single blank gets no number in front; its alternatives are still joined by 或.
    QCOMPARE(store::typeOf(q.type).keyText(q), QStringLiteral("H2O 或 水"));
    q.type = QStringLiteral("判断题");
    q.options = {QStringLiteral("对"), QStringLiteral("错"), QString(), QString()};
    q.answer = QStringLiteral("B");
    // For true/false the letter is turned into the option's text: B is the second option, 错.
    // Multiple choice below keeps its letters.
    QCOMPARE(store::typeOf(q.type).keyText(q), QStringLiteral("错"));
    q.type = QStringLiteral("多选题");
    q.answer = QStringLiteral("BD");
    QCOMPARE(store::typeOf(q.type).keyText(q), QStringLiteral("BD"));
}

// No application object is created, so nothing tested here may depend on one.
QTEST_APPLESS_MAIN(TestQuestionType)
#include "tst_questiontype.moc"
