#include "../common/testdb.h"

#include "store/catalogue.h"

#include <QtTest>

using namespace store;

class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void onlyBaseAndListGiveNoBanks();
    void listingKeepsCatalogueOrderAndSkipsHeldNames();
    void quotedNamesWork_data();
    void quotedNamesWork();
    void takenNamesFailWithSqliteText_data();
    void takenNamesFailWithSqliteText();
    void missingBaseMakesCreationFail();
    void nameChecks_data();
    void nameChecks();
};

void TestCatalogue::onlyBaseAndListGiveNoBanks() {
    testdb::ProgramFolder folder;
    QVERIFY(listBanks(*folder.db).isEmpty());
}

void TestCatalogue::listingKeepsCatalogueOrderAndSkipsHeldNames() {
    testdb::ProgramFolder folder;
    for (const char* name : {"数学", "语文", "bases", "物理"}) createBank(*folder.db, name);
    const QStringList banks = listBanks(*folder.db);
    QCOMPARE(banks, QStringList({"数学", "语文", "bases", "物理"}));
    QCOMPARE(namesToAppend({"数学", "语文"}, banks), QStringList({"bases", "物理"}));
    QCOMPARE(namesToAppend({}, {"a", "b", "a"}), QStringList({"a", "b"}));
}

void TestCatalogue::quotedNamesWork_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("single quote") << "it's";
    QTest::newRow("blanks inside and around") << " 八年级 科学 ";
    QTest::newRow("double quote") << "say \"hi\"";
    QTest::newRow("sql-looking") << "x'); drop table list; --";
    QTest::newRow("mixed case") << "MathA";
}

void TestCatalogue::quotedNamesWork() {
    QFETCH(QString, name);
    testdb::ProgramFolder folder;
    QVERIFY(!bankExists(*folder.db, name));
    createBank(*folder.db, name);
    QVERIFY(bankExists(*folder.db, name));
    QCOMPARE(listBanks(*folder.db), QStringList{name});
    testdb::addQuestion(*folder.db, name, {.id = "1"});
    QCOMPARE(folder.db->query("SELECT count(*) FROM " + quoted(name)).firstInt(), 1);
    QVERIFY(bankExists(*folder.db, "list"));  // the table is still there
}

void TestCatalogue::takenNamesFailWithSqliteText_data() {
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existsSaysSo");
    QTest::newRow("same name") << "数学" << "数学" << true;
    QTest::newRow("other case") << "Math" << "MATH" << false;
    QTest::newRow("template") << "x" << "base" << true;
}

void TestCatalogue::takenNamesFailWithSqliteText() {
    QFETCH(QString, existing);
    QFETCH(QString, name);
    QFETCH(bool, existsSaysSo);
    testdb::ProgramFolder folder;
    createBank(*folder.db, existing);
    QCOMPARE(bankExists(*folder.db, name), existsSaysSo);
    try {
        createBank(*folder.db, name);
        QFAIL("creation should fail");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains("already exists"), qPrintable(e.message()));
    }
}

void TestCatalogue::missingBaseMakesCreationFail() {
    QTemporaryDir dir;
    Database db(dir.filePath("tk.db"));
    QVERIFY_THROWS_EXCEPTION(DbError, createBank(db, "数学"));
}

void TestCatalogue::nameChecks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::newRow("chinese") << "八年级科学" << true;
    QTest::newRow("quote") << "it's" << true;
    QTest::newRow("inner blank") << "a b" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks only") << "   " << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dotdot") << ".." << false;
    QTest::newRow("dots inside") << "a..b" << true;
    for (const char* bad : {"a/b", "a\\b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"})
        QTest::newRow(bad) << bad << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("newline") << "a\nb" << false;
}

void TestCatalogue::nameChecks() {
    QFETCH(QString, name);
    QFETCH(bool, ok);
    const auto problem = bankNameProblem(name);
    QCOMPARE(!problem.has_value(), ok);
    if (problem) QVERIFY(!problem->isEmpty());
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
