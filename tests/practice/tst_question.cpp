#include "practice/logic/question.h"
#include "practicefixture.h"
#include "practice/logic/login.h"
#include "practice/logic/selection.h"
#include "questionrows.h"

#include <QTemporaryDir>
#include <QTest>

using practice::QuestionRow;
using practice::QuestionType;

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
    void readsRowByBoundId();
    void rowHintsNeverShowAnotherQuestion();
};

void TestQuestion::mapping_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("optorder");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("stdans");
    QTest::addColumn<QuestionType>("kind");

    QTest::newRow("AC through C,A,D,B") << "单选题" << "AC" << QStringList{"C", "A", "D", "B"}
                                        << QStringList{"丙", "甲", "丁", "乙"} << "AB" << QuestionType::Single;
    QTest::newRow("identity") << "多选题" << "BD" << QStringList{"A", "B", "C", "D"}
                              << QStringList{"甲", "乙", "丙", "丁"} << "BD" << QuestionType::Multiple;
    QTest::newRow("answer order does not matter") << "多选题" << "CA" << QStringList{"D", "C", "B", "A"}
                                                  << QStringList{"丁", "丙", "乙", "甲"} << "BD" << QuestionType::Multiple;
    QTest::newRow("separators ignored") << "多选题" << "A, D" << QStringList{"B", "D", "A", "C"}
                                        << QStringList{"乙", "丁", "甲", "丙"} << "BC" << QuestionType::Multiple;
    QTest::newRow("lower case matches nothing") << "单选题" << "ab" << QStringList{"A", "B", "C", "D"}
                                                << QStringList{"甲", "乙", "丙", "丁"} << "" << QuestionType::Single;
    QTest::newRow("true/false B shown first") << "判断题" << "B" << QStringList{"B", "A"}
                                              << QStringList{"乙", "甲", "", ""} << "A" << QuestionType::TrueFalse;
    QTest::newRow("true/false ignores C and D") << "判断题" << "C" << QStringList{"A", "B"}
                                                << QStringList{"甲", "乙", "", ""} << "" << QuestionType::TrueFalse;
    QTest::newRow("other type") << "填空题" << "D" << QStringList{"D", "C", "B", "A"}
                                << QStringList{"丁", "丙", "乙", "甲"} << "A" << QuestionType::Other;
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
    for (int i = 0; i < 4; ++i) QCOMPARE(shown.optionText[i], texts[i]);
}

void TestQuestion::answers_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<QString>("answer");
    QTest::newRow("single one") << "单选题" << "B" << "B";
    QTest::newRow("single none") << "单选题" << "" << "";
    QTest::newRow("single several: last") << "单选题" << "AC" << "C";
    QTest::newRow("multiple in order") << "多选题" << "CA" << "AC";
    QTest::newRow("multiple all") << "多选题" << "ABCD" << "ABCD";
    QTest::newRow("true/false") << "判断题" << "A" << "A";
    QTest::newRow("other type: last") << "填空题" << "ABD" << "D";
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
    QTest::newRow("other") << "填空题" << QuestionType::Other << false << 4;
    QTest::newRow("in brackets") << "(单选题)" << QuestionType::Other << false << 4;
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
    order.sort();
    QCOMPARE(order, QStringList({"A", "B", "C", "D"}).mid(0, options));
}

void TestQuestion::readsRowByBoundId() {
    QTemporaryDir dir;
    store::Database db(dir.filePath("tk.db"));
    practicetest::createSchema(db);
    const QString bank = QStringLiteral("it's 数学");
    practicetest::createBank(db, bank);
    practicetest::Q q{12};
    q.type = QStringLiteral("多选题");
    q.answer = QStringLiteral("BD");
    q.picture = QStringLiteral("数学\\12.jpg");
    practicetest::addQuestion(db, bank, q);
    practicetest::addQuestion(db, bank, practicetest::Q{2});
    // An ID stored as text, as an import may leave it.
    db.exec(QStringLiteral("INSERT INTO ") + store::quoted(bank) +
            QStringLiteral(" (标识, 题目) VALUES ('x''1', '文本编号')"));

    const QuestionRow r = practice::readQuestion(db, bank, QStringLiteral("12"));
    QVERIFY(r.found);
    QCOMPARE(r.id, QStringLiteral("12"));
    QCOMPARE(r.stem, QStringLiteral("题目12"));
    QCOMPARE(r.answer, QStringLiteral("BD"));
    QCOMPARE(r.type, QStringLiteral("多选题"));
    QCOMPARE(r.analysis, QStringLiteral("分析12"));
    QCOMPARE(r.picture, QStringLiteral("数学\\12.jpg"));
    QCOMPARE(r.columns[0], QStringLiteral("A12"));
    QCOMPARE(r.columns[3], QStringLiteral("D12"));

    QCOMPARE(practice::readQuestion(db, bank, QStringLiteral("x'1")).stem, QStringLiteral("文本编号"));
    QVERIFY(!practice::readQuestion(db, bank, QStringLiteral("1")).found);
    QVERIFY(!practice::readQuestion(db, bank, QStringLiteral("12 OR 1=1")).found);
}

void TestQuestion::rowHintsNeverShowAnotherQuestion() {
    // The login remembers where each ID was stored; a bank changed since
    // then (re-imported, edited) must still give the question asked for.
    QTemporaryDir dir;
    store::Database db(dir.filePath("tk.db"));
    db.exec("CREATE TABLE b (标识 INTEGER, 题目 TEXT);"
            "INSERT INTO b VALUES (3,'三'),(1,'一'),(2,'二'),(2,'二乙'),('x''1','文本'),(5,'五');");
    const practice::BankIndex index = practice::readBankIndex(db, "b");
    QCOMPARE(index.total, 6);
    QCOMPARE(index.ids, QStringList({"1", "2", "2", "3", "5", "x'1"}));
    QCOMPARE(index.rowids.value(2), 3);  // the first row of ID 2
    QCOMPARE(practice::rowidOf(index, "2"), std::optional<qint64>(3));
    QVERIFY(!practice::rowidOf(index, "x'1"));
    QCOMPARE(practice::readQuestion(db, "b", "2", practice::rowidOf(index, "2")).stem, QString("二"));
    QCOMPARE(practice::readQuestion(db, "b", "x'1", practice::rowidOf(index, "x'1")).stem, QString("文本"));

    db.exec("DELETE FROM b; INSERT INTO b VALUES (5,'五新'),(2,'二新'),(1,'一新'),(3,'三新');");
    for (const auto& [id, stem] : {std::pair{"1", "一新"}, {"2", "二新"}, {"3", "三新"}})
        QCOMPARE(practice::readQuestion(db, "b", id, practice::rowidOf(index, id)).stem, QString(stem));
    QVERIFY(!practice::readQuestion(db, "b", "x'1", practice::rowidOf(index, "x'1")).found);
    QCOMPARE(practice::readQuestion(db, "b", "5", std::optional<qint64>(2)).stem, QString("五新"));

    // Banks without row ids: a view, a table without rowid.
    db.exec("CREATE VIEW v AS SELECT * FROM b; CREATE TABLE w (标识 INTEGER PRIMARY KEY, 题目 TEXT) WITHOUT ROWID;"
            "INSERT INTO w VALUES (7,'七'),(4,'四');");
    const practice::BankIndex view = practice::readBankIndex(db, "v");
    QCOMPARE(view.total, 4);
    QVERIFY(view.rowids.isEmpty());
    const practice::BankIndex noRowid = practice::readBankIndex(db, "w");
    QCOMPARE(noRowid.ids, QStringList({"4", "7"}));
    QCOMPARE(practice::readQuestion(db, "w", "7", std::nullopt).stem, QString("七"));
    QVERIFY_THROWS_EXCEPTION(store::DbError, practice::readBankIndex(db, "none"));
}

QTEST_GUILESS_MAIN(TestQuestion)
#include "tst_question.moc"
