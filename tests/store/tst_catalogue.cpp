/*
 * Checks how question banks are created, found, listed, renamed and removed as tables of one
 * database that also holds the program's own tables and, in some tests, objects made by other
 * tools. The same tests run on SQLite and on a server; fixture::onServer() picks the setup where
 * the two need different statements. Most tests build a fixture::ProgramFolder and work through
 * its db, creating Catalogue, Bank or Results objects on it as needed. The _data slots fill tables
 * of rows, and Qt Test runs the slot of the matching name once for each row. Refusals are checked
 * by message text, and the bank list is then read again to show that nothing changed.
 */
#include <QtTest>

#include "store/catalogue.h"
#include "store/pgstudy.h"
#include "store/results.h"
#include "store/study.h"
#include "tests/common/fixture.h"

using namespace store;

// Qt Test finds the tests through the meta-object, so a test has to be a private slot. A slot
// X_data supplies the rows for X, and the column names given there must match the names in QFETCH.
class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void onlyBaseAndListGiveNoBanks();
    void listingKeepsCatalogueOrderAndSkipsHeldNames();
    void quotedNamesWork_data();
    void quotedNamesWork();
    void takenNamesAreRefusedInChinese_data();
    void takenNamesAreRefusedInChinese();
    void missingBaseMakesCreationFail();
    void nameChecks_data();
    void nameChecks();
    void listsTablesOnly();
    void findsBanksByTheDatabaseRule_data();
    void findsBanksByTheDatabaseRule();
    void newNamesAreStoredComposed();
    void existingBanksKeepTheirNames();
    void renameCarriesPicturesAndResults_data();
    void renameCarriesPicturesAndResults();
    void failedRenameChangesNothing();
    void removeDropsOnlyTheBank();
    void studyEntriesFollowTheBank();
};

namespace {

// A database made by another tool: besides the banks, an index, a view, a
// trigger, an AUTOINCREMENT table (which brings sqlite_sequence), a UNIQUE
// column (which brings sqlite_autoindex_…) and ANALYZE's statistics; on a
// server an index, a view, a table with a sequence and a unique index.
void addForeignObjects(Database& db) {
    // The bank has to come first, since the index, the view and the trigger below all refer to it.
    // It also leads the list that listsTablesOnly expects.
    Catalogue(db).create("math");
    if (fixture::onServer()) {
        db.exec("CREATE INDEX ix_math ON qbank.math (标识)");
        db.exec("CREATE VIEW qbank.v_math AS SELECT 题目 FROM qbank.math");
        db.exec("CREATE TABLE qbank.counted (id bigserial PRIMARY KEY, code text UNIQUE)");
        db.exec("INSERT INTO qbank.counted (code) VALUES ('x')");
        // Only these tables: a whole-database ANALYZE also takes the
        // cluster's shared catalogues and deadlocks with another test's.
        db.exec("ANALYZE qbank.math, qbank.counted");
        return;
    }
    // SQLite accepts a single-quoted string as a name where only a name can stand. The server does
    // not, which is one reason for the separate branch above.
    db.exec("CREATE INDEX 'ix_math' ON 'math'(标识)");
    db.exec("CREATE VIEW 'v_math' AS SELECT 题目 FROM 'math'");
    db.exec("CREATE TRIGGER 'tr_math' AFTER INSERT ON 'math' BEGIN SELECT 1; END");
    db.exec("CREATE TABLE 'counted' (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT UNIQUE)");
    db.exec("INSERT INTO 'counted' (code) VALUES ('x')");
    // ANALYZE leaves its figures in sqlite_stat1, which SQLite's schema records as an ordinary
    // table. A listing that filtered by type alone would therefore show it as a bank; the same
    // goes for sqlite_sequence.
    db.exec("ANALYZE");
}

}  // namespace

// A new program folder already holds the tables base and list, so an empty answer shows that both
// are left out, not that the database has no tables.
void TestCatalogue::onlyBaseAndListGiveNoBanks() {
    fixture::ProgramFolder folder;
    QVERIFY(Catalogue(*folder.db).banks().isEmpty());
}

void TestCatalogue::listingKeepsCatalogueOrderAndSkipsHeldNames() {
    fixture::ProgramFolder folder;
    // The name bases only begins like the reserved base. Matching reserved names by prefix would
    // lose this bank.
    for (const char* name : {"数学", "语文", "bases", "物理"}) Catalogue(*folder.db).create(name);
    const QStringList banks = Catalogue(*folder.db).banks();
    // The order expected is that of creation. A list sorted by character code would put bases
    // first.
    QCOMPARE(banks, QStringList({"数学", "语文", "bases", "物理"}));
    // The result is the second list without the names held in the first, in the second list's
    // order: taking 数学 and 语文 out of the four banks leaves bases and 物理.
    QCOMPARE(namesToAppend({"数学", "语文"}, banks), QStringList({"bases", "物理"}));
    // A name repeated in the second list is returned once, at its first place, so a, b, a gives a,
    // b even when nothing is held yet.
    QCOMPARE(namesToAppend({}, {"a", "b", "a"}), QStringList({"a", "b"}));
}

void TestCatalogue::quotedNamesWork_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("madeElsewhere");  // a name our own creation refuses
    QTest::newRow("single quote") << "it's" << false;
    // The outer blanks belong to the name. The test expects the same text back from banks(), so
    // creation must not trim it.
    QTest::newRow("blanks inside and around") << " 八年级 科学 " << false;
    QTest::newRow("double quote") << "say \"hi\"" << true;
    // Pasted into a statement without quoting, this text would close the string and drop list, and
    // the count at the end of the test would then throw.
    QTest::newRow("sql-looking") << "x'); drop table list; --" << false;
    // A server folds unquoted names to lower case, so MathA comes back unchanged only if the name
    // is quoted in the statements.
    QTest::newRow("mixed case") << "MathA" << false;
}

// Takes one name through its whole use: absent at first, then created, listed letter for letter,
// given a question and opened for counting. A quoting mistake in one of these steps shows up as a
// missing bank, a wrong count or a DbError.
void TestCatalogue::quotedNamesWork() {
    QFETCH(QString, name);
    QFETCH(bool, madeElsewhere);
    fixture::ProgramFolder folder;
    QVERIFY(!Catalogue(*folder.db).exists(name));
    if (madeElsewhere)
        fixture::addForeignBank(*folder.db, name);
    else
        Catalogue(*folder.db).create(name);
    QVERIFY(Catalogue(*folder.db).exists(name));
    QCOMPARE(Catalogue(*folder.db).banks(), QStringList{name});
    fixture::addQuestion(*folder.db, name, fixture::question("1"));
    QCOMPARE(folder.bank(name).count(), 1);
    // The results table is still there.
    QCOMPARE(folder.db->query("SELECT count(*) FROM list").firstInt(), 0);
}

// Every name that SQLite would refuse, or that would read as another object,
// is refused before the statement, in words the user reads.
void TestCatalogue::takenNamesAreRefusedInChinese_data() {
    // The column reason holds only a fragment that the message must contain. For a name differing
    // in letter case or normal form, that fragment is the stored spelling in quotation marks, so
    // the user learns which bank is in the way.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("same name") << "math"
                               << "已经存在";
    QTest::newRow("other case") << "MATH"
                                << "“math”";
    QTest::newRow("mixed case") << "Math"
                                << "“math”";
    // The typed name spells its first letter as e plus a combining accent, while the bank made in
    // the test has the single character. Both compose to the same text, so the name counts as
    // taken.
    QTest::newRow("other normal form") << QString::fromUtf8("e\u0301t\u00e9") << QString::fromUtf8("“\u00e9t\u00e9”");
    QTest::newRow("template") << "base"
                              << "base";
    QTest::newRow("template, other case") << "Base"
                                          << "base";
    QTest::newRow("results") << "list"
                             << "list";
    QTest::newRow("results, capitals") << "LIST"
                                       << "list";
    QTest::newRow("internal") << "sqlite_master"
                              << "sqlite_";
    QTest::newRow("internal, capitals") << "SQLITE_x"
                                        << "sqlite_";
    // Tables, indexes and views share one set of names, so ix_math blocks a new bank although it
    // is no bank itself. The message has to name the kind of object, because the user will not
    // find it among the banks.
    QTest::newRow("index") << "IX_math"
                           << "索引";
    QTest::newRow("view") << "v_math"
                          << "视图";
}

void TestCatalogue::takenNamesAreRefusedInChinese() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    fixture::ProgramFolder folder;
    addForeignObjects(*folder.db);
    Catalogue(*folder.db).create(QString::fromUtf8("\u00e9t\u00e9"));
    const QStringList before = Catalogue(*folder.db).banks();
    // The question is asked before the attempt, and create() must then fail with exactly the same
    // text. A dialog can thus show the reason early without differing from what creation would
    // say.
    const auto problem = Catalogue(*folder.db).newBankProblem(name);
    // Without a problem there is no text to print, so value_or supplies a readable word for the
    // failure report. A failed check also leaves the function here, so *problem holds a value
    // further down.
    QVERIFY2(problem && problem->contains(reason), qPrintable(problem.value_or("(accepted)")));
    try {
        Catalogue(*folder.db).create(name);
        QFAIL("creation should fail");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), *problem);
    }
    QCOMPARE(Catalogue(*folder.db).banks(), before);
}

// New banks depend on the template table base. Without it creation has to end in a DbError and
// leave no half-made table behind. ProgramFolder is not used, because its database already
// contains base.
void TestCatalogue::missingBaseMakesCreationFail() {
    QTemporaryDir dir;
    // Declared after dir and so destroyed before it: the connection closes before the temporary
    // folder is deleted, which matters on systems that cannot delete an open file.
    std::unique_ptr<Database> db;
    if (fixture::onServer()) {
        fixture::resetServerDatabase(false);
        db = fixture::serverConnection();
    } else {
        db = std::make_unique<Database>(dir.filePath("tk.db"));
    }
    QVERIFY_THROWS_EXCEPTION(DbError, Catalogue(*db).create("数学"));
    QVERIFY(Catalogue(*db).banks().isEmpty());
}

void TestCatalogue::nameChecks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::newRow("chinese") << "八年级科学" << true;
    QTest::newRow("quote") << "it's" << true;
    QTest::newRow("inner blank") << "a b" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks only") << "   " << false;
    // As a folder name a single dot means the folder itself and two dots mean its parent. Only the
    // whole name is refused for this; dots between letters are ordinary, as a..b shows.
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dotdot") << ".." << false;
    QTest::newRow("dots inside") << "a..b" << true;
    // A bank's name also names its picture folder, and Windows allows none of these nine
    // characters in a file name. They are refused on other platforms too.
    for (const char* bad : {"a/b", "a\\b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"})
        QTest::newRow(bad) << bad << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("newline") << "a\nb" << false;
    // White space of every kind, and characters that show nothing.
    const auto u = [](const char* text) { return QString::fromUtf8(text); };
    // The ideographic space is judged by its place: alone it leaves a name that shows nothing, but
    // between visible characters it is accepted, as a row further down shows.
    QTest::newRow("ideographic space") << u("\u3000") << false;
    QTest::newRow("ideographic spaces and blanks") << u(" \u3000 \u3000") << false;
    QTest::newRow("no-break space") << u("\u00a0") << false;
    // This character and U+0085 in the next row break a line just as \n does, so they are refused
    // even between letters.
    QTest::newRow("line separator") << u("a\u2028b") << false;
    QTest::newRow("next line") << u("a\u0085b") << false;
    QTest::newRow("zero-width space only") << u("\u200b") << false;
    // On screen this would look exactly like 数学, giving two banks that the user could not tell
    // apart.
    QTest::newRow("zero-width space inside") << u("数\u200b学") << false;
    QTest::newRow("zero-width joiner") << u("数学\u200d") << false;
    QTest::newRow("word joiner") << u("\u2060数学") << false;
    // Built from a QChar because fromUtf8 drops a byte order mark at the start of its input. The
    // row would otherwise test plain 数学, which is accepted.
    QTest::newRow("byte order mark") << QString(QChar(0xfeff)) + u("数学") << false;
    QTest::newRow("soft hyphen") << u("数\u00ad学") << false;
    QTest::newRow("left-to-right mark") << u("数学\u200e") << false;
    QTest::newRow("right-to-left override") << u("abc\u202edef") << false;
    QTest::newRow("isolate") << u("\u2066数学\u2069") << false;
    // Half of a surrogate pair has no UTF-8 form, so it cannot come from a literal and is put
    // together from a QChar.
    QTest::newRow("unpaired surrogate") << QString(QChar(0xd800)) + "x" << false;
    QTest::newRow("ideographic space inside") << u("八年级\u3000科学") << true;
    QTest::newRow("decomposed accent") << u("e\u0301t\u00e9") << true;
    // Never banks, in any letter case: the database's own names.
    for (const char* reserved : {"base", "list", "BASE", "List", "sqlite_x", "SQLite_stat1"})
        QTest::newRow(reserved) << reserved << false;
    // The reserved prefix includes the underscore, so sqlitebank is free while sqlite_x is not.
    QTest::newRow("sqlite without underscore") << "sqlitebank" << true;
    QTest::newRow("bases") << "bases" << true;
}

void TestCatalogue::nameChecks() {
    QFETCH(QString, name);
    QFETCH(bool, ok);
    // This function judges the text alone and needs no database, so it cannot tell whether a name
    // is taken. Catalogue::newBankProblem, tested above, also covers names in use.
    const auto problem = newBankNameProblem(name);
    QCOMPARE(!problem.has_value(), ok);
    if (problem) QVERIFY(!problem->isEmpty());
}

void TestCatalogue::listsTablesOnly() {
    fixture::ProgramFolder folder;
    addForeignObjects(*folder.db);
    Catalogue(*folder.db).create("数学");
    // The table counted is listed although it has none of a bank's columns: being an ordinary
    // table outside the reserved names is enough.
    QCOMPARE(Catalogue(*folder.db).banks(), QStringList({"math", "counted", "数学"}));
    // A trigger's name is no bank: it opens nothing.
    QVERIFY(!Catalogue(*folder.db).exists("tr_math"));
    QVERIFY(!Catalogue(*folder.db).exists("sqlite_sequence"));
    QVERIFY(!Catalogue(*folder.db).exists("sqlite_autoindex_counted_1"));
}

// The bank a typed name opens: the stored name of the table SQLite itself
// would take (letters A-Z without case), never base, list or sqlite_….
void TestCatalogue::findsBanksByTheDatabaseRule_data() {
    QTest::addColumn<QString>("name");
    // An empty text here means that the name must open nothing.
    QTest::addColumn<QString>("found");
    const auto u = [](const char* text) { return QString::fromUtf8(text); };
    QTest::newRow("exact") << "math"
                           << "math";
    QTest::newRow("capitals") << "MATH"
                              << "math";
    QTest::newRow("mixed") << "mAtH"
                           << "math";
    QTest::newRow("chinese") << "数学"
                             << "数学";
    QTest::newRow("other normal form") << u("e\u0301t\u00e9") << u("\u00e9t\u00e9");
    // Only A to Z are matched without case. Folding É to é as well would open a table that SQLite
    // itself treats as a different one.
    QTest::newRow("accented capital is another name") << u("\u00c9T\u00c9") << QString();
    QTest::newRow("unknown") << "物理" << QString();
    QTest::newRow("template") << "base" << QString();
    QTest::newRow("template, other case") << "Base" << QString();
    QTest::newRow("results") << "list" << QString();
    QTest::newRow("results, capitals") << "LIST" << QString();
    QTest::newRow("catalogue") << "sqlite_master" << QString();
    QTest::newRow("sequence") << "SQLITE_SEQUENCE" << QString();
    QTest::newRow("index") << "ix_math" << QString();
    QTest::newRow("view") << "v_math" << QString();
    QTest::newRow("trigger") << "tr_math" << QString();
    // A literal would end at the NUL, so the name is joined from parts. It is neither ma nor math
    // and must open no bank.
    QTest::newRow("nul inside") << QString("ma") + QChar(0) + "th" << QString();
}

void TestCatalogue::findsBanksByTheDatabaseRule() {
    QFETCH(QString, name);
    QFETCH(QString, found);
    fixture::ProgramFolder folder;
    addForeignObjects(*folder.db);
    Catalogue(*folder.db).create("数学");
    Catalogue(*folder.db).create(QString::fromUtf8("\u00e9t\u00e9"));
    const Catalogue catalogue(*folder.db);
    // The three lookups have to agree on the same name: find returns the stored spelling, exists
    // says whether there is one, and open gives a Bank carrying that spelling. MATH therefore
    // yields a bank whose name() is math.
    QCOMPARE(catalogue.find(name).value_or(QString()), found);
    QCOMPARE(catalogue.exists(name), !found.isEmpty());
    const std::optional<Bank> bank = catalogue.open(name);
    QCOMPARE(bank ? bank->name() : QString(), found);
}

void TestCatalogue::newNamesAreStoredComposed() {
    fixture::ProgramFolder folder;
    const QString decomposed = QString::fromUtf8("e\u0301t\u00e9");
    const QString composed = QString::fromUtf8("\u00e9t\u00e9");
    // create() returns the name as stored, which can differ from the one typed: the four
    // characters given here become three. A caller that goes on with its own text would hold
    // another string than the one banks() lists.
    QCOMPARE(Catalogue(*folder.db).create(decomposed), composed);
    QCOMPARE(Catalogue(*folder.db).banks(), QStringList{composed});
}

// Names made by another tool, which a new bank could not take, still open
// under exactly their stored text.
void TestCatalogue::existingBanksKeepTheirNames() {
    fixture::ProgramFolder folder;
    const QStringList names{QString::fromUtf8("数\u200b学"), QString::fromUtf8("\u3000"),
                            QString::fromUtf8("e\u0301t\u00e9"), "a/b"};
    for (const QString& name : names) fixture::addForeignBank(*folder.db, name);
    QCOMPARE(Catalogue(*folder.db).banks(), names);
    // A lookup that only tried the composed form would miss the third name, whose table is stored
    // decomposed. The exact text has to count as well.
    for (const QString& name : names) QCOMPARE(Catalogue(*folder.db).find(name).value_or(QString()), name);
}

// A rename takes along the rows' picture paths inside the bank's folder
// (either separator) and the results of tests taken on the bank.
void TestCatalogue::renameCarriesPicturesAndResults_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("plain") << "数学"
                           << "高一数学";
    QTest::newRow("quotes and blanks") << "it's 数学"
                                       << "it's 数 学";
    // The first character takes two UTF-16 units, so from has length 4 in QString but 3 characters
    // in SQL. Cutting the old folder name off a path by the wrong count would damage the rest of
    // the path.
    QTest::newRow("beyond the BMP") << QString::fromUcs4(U"\U00020000数学") << "数学";
}

void TestCatalogue::renameCarriesPicturesAndResults() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    fixture::ProgramFolder folder;
    Catalogue catalogue(*folder.db);
    catalogue.create(from);
    catalogue.create("语文");
    const auto pictured = [](int id, const QString& picture) {
        return fixture::numbered(id, "单选题", "A", "默认", picture);
    };
    // Only the first two paths lie in the bank's folder. The third has the name in the middle of
    // an absolute path, the fourth lies in a folder whose name merely begins with it, and the
    // fifth row has no picture.
    fixture::addQuestions(*folder.db, from,
                          {pictured(1, from + "\\1.jpg"), pictured(2, from + "/2.png"),
                           pictured(3, "/abs/" + from + "\\3.jpg"), pictured(4, from + "x\\4.jpg"), pictured(5, "")});
    Results(*folder.db).add({"张三", from, 10, "优秀", 9, 1, "00:01:00"});
    Results(*folder.db).add({"张三", "语文", 10, "优秀", 9, 1, "00:01:00"});

    bool called = false;
    // rename() returns the stored new name and runs the callback on the way.
    // failedRenameChangesNothing shows that an exception from the callback leaves the bank under
    // its old name.
    QCOMPARE(catalogue.rename(from, to, [&] { called = true; }), to);
    QVERIFY(called);
    QVERIFY(!catalogue.banks().contains(from));
    QVERIFY(catalogue.banks().contains(to));
    QStringList pictures;
    for (BankReader rows(Bank(*folder.db, to)); rows.next();) pictures << rows.text(Column::Picture);
    // The moved paths are written with a backslash whatever they had before: renaming 数学 to 高一数学
    // turns 数学/2.png into 高一数学\2.png. The other three rows must come back untouched.
    QCOMPARE(pictures,
             (QStringList{to + "\\1.jpg", to + "\\2.png", "/abs/" + from + "\\3.jpg", from + "x\\4.jpg", ""}));
    QStringList banks;
    for (const QStringList& row : Results(*folder.db).ranking(RankingView::AllStudents, "", 100)) banks << row[1];
    // The two results differ only in their bank, so their order in the ranking decides nothing.
    // Both lists are sorted before comparing.
    banks.sort();
    QStringList expected{to, "语文"};
    expected.sort();
    QCOMPARE(banks, expected);
}

void TestCatalogue::failedRenameChangesNothing() {
    fixture::ProgramFolder folder;
    Catalogue catalogue(*folder.db);
    fixture::addBank(*folder.db, "数学", 2);
    catalogue.create("语文");
    // Returns the text of the exception, or an empty string when the rename goes through. It
    // catches std::exception because both a DbError and the callback's runtime_error have to
    // arrive here.
    const auto message = [&](const QString& from, const QString& to, const std::function<void()>& before = {}) {
        try {
            catalogue.rename(from, to, before);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    QCOMPARE(message("无此题库", "新"), QStringLiteral("题库“无此题库”不存在!"));
    QCOMPARE(message("数学", "语文"), QStringLiteral("题库“语文”已经存在!"));
    QVERIFY(message("数学", "list").contains("自用"));
    QVERIFY(message("数学", "a/b").contains("不能包含"));
    // Both names are good, so this call gets as far as the callback. Its exception must come out
    // with its own text and take the rename back with it.
    QCOMPARE(message("数学", "物理", [] { throw std::runtime_error("folder not moved"); }),
             QStringLiteral("folder not moved"));
    QCOMPARE(catalogue.banks(), (QStringList{"数学", "语文"}));
    QCOMPARE(Bank(*folder.db, "数学").count(), 2);
}

void TestCatalogue::removeDropsOnlyTheBank() {
    fixture::ProgramFolder folder;
    Catalogue catalogue(*folder.db);
    fixture::addBank(*folder.db, "数学", 2);
    catalogue.create("语文");
    Results(*folder.db).add({"张三", "数学", 10, "优秀", 9, 1, "00:01:00"});
    catalogue.remove("数学");
    QCOMPARE(catalogue.banks(), QStringList{"语文"});
    // Results outlive their bank: the person is still known after the bank has gone.
    QCOMPARE(Results(*folder.db).names(), QStringList{"张三"});
    // The second removal finds no such bank, and list is no bank at all. Both must throw instead
    // of passing silently.
    QVERIFY_THROWS_EXCEPTION(DbError, catalogue.remove("数学"));
    QVERIFY_THROWS_EXCEPTION(DbError, catalogue.remove("list"));
}

void TestCatalogue::studyEntriesFollowTheBank() {
    fixture::ProgramFolder folder;
    Catalogue catalogue(*folder.db);
    catalogue.create("数学");
    catalogue.create("物理");
    // No study file is made for a rename where there is none.
    catalogue.rename("物理", "化学");
    QCOMPARE(QFile::exists(studyPath(folder.path())), false);

    // Opened only now, so the check above sees the folder before this test opens a study store.
    auto study = fixture::onServer() ? openStudyServer(*folder.db) : openStudyStore(folder.path());
    // Puts the question in the wrong book whatever the answer was, so that the test has an entry
    // there to follow through rename and removal.
    const auto inBook = [](const StudyAnswer& a, QuestionState& s) { s.wrong = WrongState{1, 0, a.at, true}; };
    for (const QString bank : {"数学", "化学"})
        study->record({StudyAnswer{1, 1, bank, "王芳", "1", "h", "第一章", false, "order"}}, inBook,
                      OrderPosition{"2", 2});
    study->setFavourite("数学", "王芳", {"1", "h", "第一章"}, true, 1);
    study->addTest({1, "数学", "王芳", 1, 0, 1, "不及格", "00:01:00"});
    // Entries left under a name that is no bank now do not mix in.
    study->record({StudyAnswer{1, 1, "代数", "王芳", "9", "h", "第一章", false, "order"}}, inBook);

    // Entries left under the new name must be cleared before the old ones move in. Otherwise the
    // total for 代数 would be 2 instead of 1, and question 9 would turn up in the wrong book beside
    // question 1.
    catalogue.rename("数学", "代数");
    QCOMPARE(study->totals({"数学", "王芳"}).answers, 0);
    QCOMPARE(study->totals({"代数", "王芳"}).answers, 1);
    QCOMPARE(study->wrongBook("代数", "王芳").size(), 1);
    QCOMPARE(study->wrongBook("代数", "王芳")[0].question, QString("1"));
    QVERIFY(study->isFavourite("代数", "王芳", "1"));
    QCOMPARE(study->position("代数", "王芳"), (OrderPosition{"2", 2}));
    QCOMPARE(study->tests({"代数", std::nullopt}).size(), 1);

    // Unlike the results in removeDropsOnlyTheBank, study entries go with their bank: answers,
    // wrong book, favourites, position and tests.
    catalogue.remove("代数");
    QCOMPARE(study->totals({"代数", "王芳"}).answers, 0);
    QVERIFY(study->wrongBook("代数", "王芳").isEmpty());
    QVERIFY(!study->isFavourite("代数", "王芳", "1"));
    QVERIFY(!study->position("代数", "王芳"));
    QVERIFY(study->tests({"代数", std::nullopt}).isEmpty());
    QCOMPARE(study->totals({"化学", "王芳"}).answers, 1);  // other banks keep theirs
}

// Supplies a main() with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
