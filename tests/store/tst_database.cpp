/*
 * Checks the layer beneath the banks: quoting of text, reading results, error messages,
 * transactions, opening the database file, waiting for a lock, and turning bank names into picture
 * folders. Most tests run statements through the db of a fixture::ProgramFolder, and failures
 * arrive as a DbError whose message is then examined. fixture::perEngine() takes the SQLite form
 * first and the server form second, so one test serves both engines. The opening rule concerns a
 * database file and is skipped on a server.
 */
#include <QtTest>
#include <thread>

#include "basics/text.h"
#include "store/database.h"
#include "store/datamodule.h"
#include "store/paths.h"
#include "store/sqltext.h"
#include "tests/common/fixture.h"

using namespace store;

// The class keeps no members, so a slot shares nothing with the others through the object and can
// be run alone by name.
class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void quotedAndTrim_data();
    void quotedAndTrim();
    void queryOperations();
    void emptyResultReadsAsNothing();
    void errorsCarrySqliteText();
    void errorsAreExplainedInChinese_data();
    void errorsAreExplainedInChinese();
    void transactionRollsBackUnlessCommitted();
    void openingRule_data();
    void openingRule();
    void writerWaitsForTheOtherConnection();
    void picturePaths_data();
    void picturePaths();
};

void TestDatabase::quotedAndTrim_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("quotedText");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("plain") << "数学"
                           << "'数学'"
                           << "数学";
    // Quoting doubles each inner quote and adds one at both ends: it's becomes 'it''s'. In the
    // next row two quotes become four, and six with the outer pair.
    QTest::newRow("quote") << "it's"
                           << "'it''s'"
                           << "it's";
    QTest::newRow("two quotes") << "''"
                                << "''''''"
                                << "''";
    // Only trim removes blanks, tabs and line breaks, and only at the ends. Quoting has to keep
    // them, since they are part of the value.
    QTest::newRow("blanks and breaks") << " \t a b\r\n"
                                       << "' \t a b\r\n'"
                                       << "a b";
    // The escape \x01 stops before the x, which is no hexadecimal digit, so the input has three
    // characters. Trimming takes off the control characters on both sides.
    QTest::newRow("control chars") << QString("\x01x\x1f") << QString("'\x01x\x1f'") << "x";
    // QString::trimmed() would remove the ideographic space as well, so it cannot replace
    // basics::trim here.
    QTest::newRow("ideographic space kept")
        << QString::fromUtf8("\u3000题\u3000") << QString::fromUtf8("'\u3000题\u3000'")
        << QString::fromUtf8("\u3000题\u3000");
    QTest::newRow("empty") << ""
                           << "''"
                           << "";
}

void TestDatabase::quotedAndTrim() {
    QFETCH(QString, input);
    QFETCH(QString, quotedText);
    QFETCH(QString, trimmed);
    QCOMPARE(quoted(input), quotedText);
    QCOMPARE(basics::trim(input), trimmed);
}

void TestDatabase::queryOperations() {
    fixture::ProgramFolder folder;
    Database& db = *folder.db;
    // Twelve questions give ids of one and two digits, which is what makes numeric order and text
    // order differ further down.
    fixture::addBank(db, "it's 数学", 12);
    const QString bank = fixture::table(db, "it's 数学");
    // Where 标识 is text on the server, it is compared as text.
    const QString id = fixture::perEngine("标识=%1", "标识='%1'");
    db.exec("update " + bank + " set 图片=NULL where " + id.arg(3));

    // Ids can be text, and plain text order would put 10 before 2. The dialect supplies an
    // ordering that counts them as numbers.
    Query q = db.query("SELECT * FROM " + bank + " order by " + db.dialect().idOrder("标识"));
    // A fresh result already stands on its first row, numbered 1, and knows its size before it is
    // walked. The loop below therefore reads first and steps afterwards.
    QCOMPARE(q.rowCount(), 12);
    QCOMPARE(q.recNo(), 1);
    QVERIFY(!q.eof());
    QStringList ids;
    for (; !q.eof(); q.next()) {
        ids << q.text("标识");
        if (q.recNo() == 3) {
            QCOMPARE(q.text("图片"), QString());  // NULL reads as empty text
            QCOMPARE(q.integer("标识"), 3);
        }
    }
    QCOMPARE(ids.first(), "1");
    QCOMPARE(ids.at(8), "9");
    QCOMPARE(ids.at(9), "10");   // integer affinity: 9 before 10
    QCOMPARE(q.rowCount(), 12);  // counting does not move the result

    QCOMPARE(db.query("SELECT count(*) FROM " + bank).firstInt(), 12);
    // As text the greatest of the ids 1 to 12 is 9, so the server form casts before taking the
    // maximum.
    QCOMPARE(db.query(fixture::perEngine("SELECT max(标识) FROM ", "SELECT max(CAST(标识 AS integer)) FROM ") + bank)
                 .firstInt(),
             12);
    // An unknown column throws instead of reading as empty text, so a misspelt name cannot pass
    // for a NULL.
    QVERIFY_THROWS_EXCEPTION(DbError, q.text("没有这列"));

    // A name differing only in letter case finds the column, as SQLite's own names do.
    Query options = db.query("SELECT A, b AS B, 'x' AS b2 FROM " + bank + " where " + id.arg(2));
    // The four reads cover both directions of letter case: a finds A, and b finds the alias B. The
    // column b2 shows that the whole name is compared and not just its beginning.
    QCOMPARE(options.text("a"), QString("甲"));
    QCOMPARE(options.text("B"), QString("乙"));
    QCOMPARE(options.text("b"), QString("乙"));
    QCOMPARE(options.text("B2"), QString("x"));
}

void TestDatabase::emptyResultReadsAsNothing() {
    fixture::ProgramFolder folder;
    Query q = folder.db->query("SELECT * FROM list");
    QVERIFY(q.eof());
    // Record numbers start at 1, so 0 marks a result without rows.
    QCOMPARE(q.recNo(), 0);
    QCOMPARE(q.rowCount(), 0);
    // Reading without a current row gives empty text or 0 and does not throw. Code that must tell
    // a missing row from an empty value has to ask eof() first.
    QCOMPARE(q.text("姓名"), QString());
    QCOMPARE(q.integer("完成数量"), 0);
    q.next();  // stepping past the end is harmless
    QVERIFY(q.eof());
}

void TestDatabase::errorsCarrySqliteText() {
    fixture::ProgramFolder folder;
    try {
        // The error comes from query() itself and not from a later read, so a caller needs its try
        // block around this call.
        folder.db->query("SELECT * FROM " + fixture::table(*folder.db, "nosuch"));
        QFAIL("no error");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(fixture::perEngine("no such table: nosuch", "\"qbank.nosuch\" does not exist")),
                 qPrintable(e.message()));
    }
    try {
        folder.db->exec(fixture::perEngine("create table 'base' as select * from list",
                                           "create table qbank.base as select * from qbank.list"));
        QFAIL("no error");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains("already exists"), qPrintable(e.message()));
    }
}

// What a user meets on a full disk, in a database changed by another tool or
// with a statement broken by its text: a Chinese explanation first, SQLite's
// own words after it, on both ways a statement runs.
void TestDatabase::errorsAreExplainedInChinese_data() {
    // The column setup names a change that the test makes to the database before running the
    // statement; an empty text leaves the database as it is. The last column is the engine's own
    // wording, so the server has rows of its own.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("explanation");
    QTest::addColumn<QString>("sqliteText");
    if (fixture::onServer()) {
        QTest::newRow("bank without a column")
            << "narrow"
            << "insert into qbank.\"数学\" (标识, 题目, 标准答案) values ('1', 'x', 'A')"
            << "缺少列“标准答案”"
            << "column \"标准答案\" of relation \"数学\" does not exist";
        QTest::newRow("template missing") << "no base"
                                          << "create table qbank.x (like base)"
                                          << "没有表“base”"
                                          << "relation \"base\" does not exist";
        QTest::newRow("name taken") << ""
                                    << "create table qbank.list (a int)"
                                    << "已有同名"
                                    << "already exists";
        QTest::newRow("not a number") << ""
                                      << "insert into list (完成数量) values ('x')"
                                      << "数据的格式"
                                      << "invalid input syntax for type integer";
        return;
    }
    // hex() doubles the length, so the value has 400000 characters and cannot fit without new
    // pages, which the setup forbids.
    QTest::newRow("disk full") << "full"
                               << "insert into list (姓名) values (hex(zeroblob(200000)))"
                               << "磁盘空间已满"
                               << "database or disk is full";
    QTest::newRow("bank without a column") << "narrow"
                                           << "insert into '数学' (标识, 题目, 标准答案) values ('1', 'x', 'A')"
                                           << "缺少列“标准答案”"
                                           << "table 数学 has no column named 标准答案";
    QTest::newRow("bank without a chapter column") << "narrow"
                                                   << "select 题目 from '数学' order by 章节"
                                                   << "缺少列“章节”"
                                                   << "no such column: 章节";
    QTest::newRow("template missing") << "no base"
                                      << "create table 'x' as select * from base where 1=0"
                                      << "没有表“base”"
                                      << "no such table: base";
    // SQLite reads a statement only up to the first NUL, so the string literal stays open and the
    // parser reports an unrecognized token.
    QTest::newRow("text cut by a NUL") << "" << QString("insert into list (姓名) values ('a") + QChar(0) + "b')"
                                       << "无法识别"
                                       << "unrecognized token";
    // SQLite compares table names without letter case, so LIST collides with the existing list.
    QTest::newRow("name taken") << ""
                                << "create table 'LIST' as select * from base"
                                << "已有同名"
                                << "table 'LIST' already exists";
    QTest::newRow("reserved name") << ""
                                   << "create table 'sqlite_x' (a)"
                                   << "保留"
                                   << "object name reserved for internal use";
}

void TestDatabase::errorsAreExplainedInChinese() {
    QFETCH(QString, setup);
    QFETCH(QString, sql);
    QFETCH(QString, explanation);
    QFETCH(QString, sqliteText);
    fixture::ProgramFolder folder;
    Database& db = *folder.db;
    if (setup == "full") {
        // No page beyond those the file has: every growth is SQLITE_FULL,
        // as on a disk without space.
        const qint64 pages = db.query("PRAGMA page_count").firstInt();
        db.exec("PRAGMA max_page_count=" + QString::number(pages));
    } else if (setup == "narrow") {
        // With just these two columns the bank lacks both 标准答案 and 章节, which the statements of the
        // narrow rows ask for.
        db.exec("create table " + fixture::table(db, "数学") + " (标识 INTEGER, 题目 TEXT)");
    } else if (setup == "no base") {
        db.exec("drop table base");
    }
    // The statement runs once directly and once prepared. Both attempts use the same database, so
    // the first failure must leave it in a state where the second fails in the same way.
    for (const bool prepared : {false, true}) {
        try {
            if (prepared)
                db.prepare(sql).run();
            else
                db.exec(sql);
            QFAIL("no error");
        } catch (const DbError& e) {
            const QString message = e.message();
            QVERIFY2(message.contains(explanation), qPrintable(message));
            // Latin letters lie below U+2000, while Chinese characters, their punctuation and the
            // curly quotation marks lie above it. A message starting with the engine's English
            // text would fail here.
            QVERIFY2(message.at(0).unicode() > 0x2000, qPrintable(message));  // Chinese comes first
            // On SQLite the original text must directly follow an opening bracket. On the server
            // it only has to appear somewhere in the message.
            QVERIFY2(message.contains(fixture::perEngine("(", "") + sqliteText), qPrintable(message));
        }
    }
}

void TestDatabase::transactionRollsBackUnlessCommitted() {
    fixture::ProgramFolder folder;
    Database& db = *folder.db;
    fixture::addBank(db, "b", 3);
    const QString b = fixture::table(db, "b");
    try {
        // The delete succeeds, but the insert throws before commit() is reached. Leaving the try
        // block destroys t, which must undo the delete, so the three rows are still there
        // afterwards.
        Transaction t(db);
        db.exec("delete from " + b);
        db.exec("insert into " + fixture::table(db, "nosuch") + " values(1)");
        t.commit();
    } catch (const DbError&) {
    }
    QCOMPARE(db.query("select count(*) from " + b).firstInt(), 3);
    {
        // The same delete followed by commit() lasts. The block ends the transaction object before
        // the rows are counted again.
        Transaction t(db);
        db.exec("delete from " + b);
        t.commit();
    }
    QCOMPARE(db.query("select count(*) from " + b).firstInt(), 0);
}

// The rule in three parts: a missing folder is an error, a missing file is made, and a file that
// is no database stays as it is.
void TestDatabase::openingRule_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("fileAfter");
    QTest::newRow("missing data folder is not created") << "nodata" << false << false;
    QTest::newRow("missing file is created empty") << "nofile" << true << true;
    QTest::newRow("garbage file is refused and kept") << "garbage" << false << true;
    // SQLite treats a file of zero bytes as a database without tables, so this is no damage.
    QTest::newRow("zero-length file is an empty database") << "empty" << true << true;
}

void TestDatabase::openingRule() {
    QFETCH(QString, setup);
    QFETCH(bool, opens);
    QFETCH(bool, fileAfter);
    if (fixture::onServer()) QSKIP("the opening rule of the database file (tst_server: opening a server)");
    QTemporaryDir dir;
    const QString file = databasePath(dir.path());
    if (setup != "nodata") QDir(dir.path()).mkpath("data");
    // A SQLite file begins with a fixed header text, which a block of x does not have, so the
    // engine refuses it.
    QByteArray garbage(4096, 'x');
    if (setup == "garbage" || setup == "empty") {
        // The file object lives only in this block. Its destructor writes out and closes the file
        // before DataModule opens the same path.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (setup == "garbage") f.write(garbage);
    }
    DataModule dm(dir.path());
    // A failed opening does not throw from the constructor. It is kept in isOpen() and
    // openError(), and only db() throws, so a caller has to check before using the database.
    QCOMPARE(dm.isOpen(), opens);
    QCOMPARE(QFile::exists(file), fileAfter);
    QCOMPARE(QDir(dir.path() + "/data").exists(), setup != "nodata");
    if (!opens) {
        // The message has to contain the full path, so that the user can see which file could not
        // be opened.
        QVERIFY2(dm.openError().contains(file), qPrintable(dm.openError()));
        QVERIFY_THROWS_EXCEPTION(DbError, dm.db());
    }
    if (setup == "garbage") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), garbage);  // nothing overwritten
    }
}

void TestDatabase::writerWaitsForTheOtherConnection() {
    // The other program holding the write lock for a moment must not make a
    // result row fail with "database is locked": the connection waits.
    fixture::ProgramFolder folder;
    // On a server a writer that locks the table out of the other writers.
    std::unique_ptr<Database> owned =
        fixture::onServer() ? fixture::serverConnection() : std::make_unique<Database>(folder.dbPath());
    Database& other = *owned;
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first change. The server's
    // table lock conflicts with the one an INSERT needs but still lets readers in.
    other.exec(fixture::perEngine("BEGIN IMMEDIATE", "BEGIN; LOCK TABLE list IN SHARE ROW EXCLUSIVE MODE"));
    other.exec(
        "insert into list (姓名,题库,完成数量,成绩,对题,错题,完成时间) "
        "values('甲','b','1','满分','1','0','00:00:01')");
    // From here until join() only this thread uses other, so the connection is not used from two
    // threads at the same time.
    std::thread releaser([&] {
        QThread::msleep(300);
        other.exec("COMMIT");
    });
    QElapsedTimer timer;
    timer.start();
    folder.db->exec(
        "insert into list (姓名,题库,完成数量,成绩,对题,错题,完成时间) "
        "values('乙','b','1','满分','1','0','00:00:02')");
    releaser.join();
    // The clock starts after the thread, so the measured wait can fall a little short of 300 ms. A
    // bound of 250 allows for that and still catches an insert that did not wait.
    QVERIFY(timer.elapsed() >= 250);
    QCOMPARE(folder.db->query("select count(*) from list").firstInt(), 2);
}

void TestDatabase::picturePaths_data() {
    QTest::addColumn<QString>("bank");
    QTest::addColumn<bool>("safe");
    QTest::newRow("chinese") << "八年级科学" << true;
    QTest::newRow("quote and blank") << "it's a bank" << true;
    QTest::newRow("dotdot") << ".." << false;
    QTest::newRow("slash") << "a/../../x" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("empty") << "" << false;
    // The catalogue does take bank names with outer blanks, so a bank can exist and still have no
    // picture folder.
    QTest::newRow("leading blank") << " 数学" << false;
    QTest::newRow("dot") << "." << false;
    // The entries the programs keep in the program folder, in any letter case.
    QTest::newRow("data") << "data" << false;
    QTest::newRow("Data") << "Data" << false;
    QTest::newRow("wav") << "wav" << false;
    QTest::newRow("config.ini") << "CONFIG.INI" << false;
    QTest::newRow("qed") << "qed" << false;
    QTest::newRow("prxd.exe") << "prxd.exe" << false;
    // Only the whole name is compared with the program's entries, so data2 stays available.
    QTest::newRow("like an entry") << "data2" << true;
}

void TestDatabase::picturePaths() {
    QFETCH(QString, bank);
    QFETCH(bool, safe);
    // No value means that the name must not be used as a folder. pictureFolderProblem() has to
    // give a reason in exactly those cases, so the two are checked against each other.
    const auto folder = pictureFolder("/opt/qbank", bank);
    QCOMPARE(folder.has_value(), safe);
    QCOMPARE(pictureFolderProblem(bank).has_value(), !safe);
    if (safe) QCOMPARE(*folder, "/opt/qbank/" + bank);
    // Paths are stored with a backslash on every platform, and reading accepts either separator:
    // both forms of 八年级科学 and 12.jpg resolve to the same file under /opt/qbank. An absolute path
    // is returned unchanged and not placed under the program folder.
    QCOMPARE(storedPicturePath("八年级科学", "12.jpg"), QString("八年级科学\\12.jpg"));
    QCOMPARE(resolvePicturePath("/opt/qbank", "八年级科学\\12.jpg"), QString("/opt/qbank/八年级科学/12.jpg"));
    QCOMPARE(resolvePicturePath("/opt/qbank", "八年级科学/12.jpg"), QString("/opt/qbank/八年级科学/12.jpg"));
    QCOMPARE(resolvePicturePath("/opt/qbank", "/srv/pics/1.png"), QString("/srv/pics/1.png"));
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
