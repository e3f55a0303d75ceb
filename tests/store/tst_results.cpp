// The results of the mock tests in `list`: storing a row, the two ranking
// views with their limit and tie rules, clearing a student, the names.

#include <QTest>

#include "store/results.h"
#include "tests/common/fixture.h"

using store::RankingView;

namespace {

// The fields are filled by position in the calls below, so their order matters. The defaults
// describe a faultless test of 30 questions, and a test names only what it needs to differ.
struct Result {
    QString name;
    int count = 30;
    int wrong = 0;
    QString time = QStringLiteral("00:10:00");
    QString bank = QStringLiteral("数学");
};

// The number right is derived from the other two, so 30 questions with 2 wrong are stored with 28
// right. The rating is 及格 for every row, whatever the counts.
void add(store::Database& db, const Result& r) {
    store::Results(db).add({r.name, r.bank, r.count, QStringLiteral("及格"), r.count - r.wrong, r.wrong, r.time});
}

// Filler rows bring the table up to the ten rows from which a limit counts. With 10 questions each
// they rank below rows of 30 or 100 and above one of 9.
void addFillers(store::Database& db, int rows, const QString& name = QStringLiteral("其他")) {
    for (int i = 0; i < rows; ++i) add(db, {name, 10, 5, QStringLiteral("00:59:00")});
}

// Reads one column of a ranking from top to bottom. The cells follow the order name, bank,
// questions, rating, right, wrong, time, so 0 is the name and 5 the number wrong.
QStringList column(const store::RankingRows& rows, int c) {
    QStringList out;
    for (qsizetype r = 0; r < rows.size(); ++r) out.append(rows.cell(r, c));
    return out;
}

}  // namespace

// Every test sets up its own ProgramFolder and expects an empty result list in it, so the tests
// can run alone or in any order.
class TestResults : public QObject {
    Q_OBJECT

private slots:
    void resultRowStored_data();
    void resultRowStored();
    void orderWithTies_data();
    void orderWithTies();
    void orderAsTheFileOrders();
    void limitTakesEffectFromTenRows_data();
    void limitTakesEffectFromTenRows();
    void currentStudentLimitedByAllRows_data();
    void currentStudentLimitedByAllRows();
    void namesCompareTrimmed();
    void clearingTouchesOnlyTheStudent();
    void namesAreListedOnce();
    void damagedListIsReported();
};

// Whatever a name or a bank holds arrives as it is: no text can break the
// statement.
void TestResults::resultRowStored_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QString>("storedName");
    // Blanks, tab and newline around the name are cut before storing, while the quote inside it
    // stays.
    QTest::newRow("quotes and blanks") << QStringLiteral(" \t王'小明 \n") << QStringLiteral("八年级'科学")
                                       << QStringLiteral("王'小明");
    // No text on a server can hold a NUL (tst_server: refused in words).
    if (!fixture::onServer()) {
        // The NUL sits in the middle of the text, so a value handled as a C string would end after
        // the first character.
        const QString nul = QStringLiteral("王") + QChar(0) + QStringLiteral("小明");
        QTest::newRow("NUL in the name") << nul << QStringLiteral("数学") << nul;
        QTest::newRow("NUL in the bank") << QStringLiteral("王小明")
                                         << QStringLiteral("数") + QChar(0) + QStringLiteral("学")
                                         << QStringLiteral("王小明");
    }
    // Pasted into a statement unescaped, this name would close its quotes and delete the table's
    // rows; it has to come back as plain text.
    QTest::newRow("statement-looking") << QStringLiteral("x','y');delete from list;--") << QStringLiteral("'||'")
                                       << QStringLiteral("x','y');delete from list;--");
}

void TestResults::resultRowStored() {
    QFETCH(QString, name);
    QFETCH(QString, bank);
    QFETCH(QString, storedName);
    fixture::ProgramFolder folder;
    // 25 right and 3 wrong do not add up to 30 on purpose of the check: the counts must be stored
    // as given, not recomputed. The blanks around the time are expected to be trimmed.
    const store::ResultRow row{name, bank, 30, QStringLiteral("良好"), 25, 3, QStringLiteral(" 00:12:34 ")};
    store::Results(*folder.db).add(row);

    // The type each value is stored as: SQLite's typeof(), the server's column type.
    const QString type = fixture::perEngine("typeof(%1) AS \"typeof(%1)\"", "pg_typeof(%1)::text AS \"typeof(%1)\"");
    // The type columns are given the same names on both engines, so the checks below can read them
    // by one name.
    auto q =
        folder.db->query(QStringLiteral("SELECT 姓名,题库,完成数量,成绩,对题,错题,完成时间,") + type.arg("完成数量") +
                         "," + type.arg("对题") + "," + type.arg("错题") + QStringLiteral(" FROM list"));
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.text(QStringLiteral("姓名")), storedName);
    QCOMPARE(q.text(QStringLiteral("题库")), bank);
    QCOMPARE(q.integer(QStringLiteral("完成数量")), 30);
    QCOMPARE(q.text(QStringLiteral("成绩")), QStringLiteral("良好"));
    QCOMPARE(q.integer(QStringLiteral("对题")), 25);
    QCOMPARE(q.integer(QStringLiteral("错题")), 3);
    QCOMPARE(q.text(QStringLiteral("完成时间")), QStringLiteral("00:12:34"));
    // The ranking orders these columns as numbers.
    QCOMPARE(q.text(QStringLiteral("typeof(完成数量)")), QStringLiteral("integer"));
    QCOMPARE(q.text(QStringLiteral("typeof(对题)")), QStringLiteral("integer"));
    QCOMPARE(q.text(QStringLiteral("typeof(错题)")), QStringLiteral("integer"));
}

void TestResults::orderWithTies_data() {
    QTest::addColumn<int>("fillers");
    // With the table below ten rows no limit applies; ten fillers take it past that mark. Both
    // forms of the ranking must give the same order.
    QTest::newRow("unlimited") << 0;
    QTest::newRow("limited") << 10;
}

void TestResults::orderWithTies() {
    QFETCH(int, fillers);
    fixture::ProgramFolder folder;
    auto& db = *folder.db;
    add(db, {QStringLiteral("慢"), 30, 2, QStringLiteral("00:20:00")});
    add(db, {QStringLiteral("快"), 30, 2, QStringLiteral("00:09:59")});
    add(db, {QStringLiteral("少错"), 30, 1, QStringLiteral("00:40:00")});
    add(db, {QStringLiteral("题多"), 100, 50, QStringLiteral("01:00:00")});
    add(db, {QStringLiteral("九题"), 9, 0, QStringLiteral("00:01:00")});
    addFillers(db, fillers);

    // The limit of 100 lies above the 5 or 15 rows stored, so nothing is cut and only the order is
    // tested.
    const auto rows = store::Results(db).ranking(RankingView::AllStudents, QString(), 100);
    QCOMPARE(rows.size(), 5 + fillers);
    // 完成数量 orders as a number: 100 before 30 before 9.
    QCOMPARE(column(rows, 0).mid(0, 4), QStringList({"题多", "少错", "快", "慢"}));
    // Compared as text, 9 would come before 30 and 100; as a number it ends up last, even behind
    // the fillers with 10.
    QCOMPARE(rows.cell(rows.size() - 1, 0), QStringLiteral("九题"));
    QCOMPARE(rows[0], QStringList({"题多", "数学", "100", "及格", "50", "50", "01:00:00"}));

    // Without fillers the table would hold seven rows after the next two, too few for the limit of
    // 6 to count.
    if (fillers == 0) return;
    // All three keys equal: the limited form lists the older row first.
    add(db, {QStringLiteral("先"), 30, 3, QStringLiteral("00:30:00")});
    add(db, {QStringLiteral("后"), 30, 3, QStringLiteral("00:30:00")});
    // Six places hold exactly the rows of 100 and 30 questions, so the two tied rows fill the last
    // two and their order shows.
    const auto limited = store::Results(db).ranking(RankingView::AllStudents, QString(), 6);
    QCOMPARE(column(limited, 0), QStringList({"题多", "少错", "快", "慢", "先", "后"}));
}

// A long ranking is sorted in memory; it must put rows exactly where the file's
// own ORDER BY does, whatever another tool stored: NULLs, text where numbers
// belong, reals, negative numbers, characters beyond the Basic Multilingual
// Plane against U+E000 and above, and keys that tie.
void TestResults::orderAsTheFileOrders() {
    if (fixture::onServer()) QSKIP("values of any kind in any column are the file's (the server's columns are typed)");
    fixture::ProgramFolder folder;
    auto& db = *folder.db;
    // Each entry is SQL text for the number of questions, the number wrong and the time. Inner
    // quotes make a value text; without them it is a number, NULL or a blob.
    const char* values[][3] = {
        {"30", "2", "'00:20:00'"},
        {"30", "2", "'00:09:59'"},
        {"'30'", "'2'", "'00:09:59'"},
        {"NULL", "1", "'00:01:00'"},
        {"'abc'", "0", "'00:01:00'"},
        {"'abd'", "NULL", "NULL"},
        {"10.5", "1", "'x'"},
        {"10", "1.5", "'x'"},
        {"-3", "0", "''"},
        {"100", "50", "'01:00:00'"},
        {"30", "2", "'😀'"},
        {"30", "2", "''"},
        {"30", "2", "'�'"},
        {"30", "X'00'", "'a'"},
        {"30", "2", "12"},
        {"9223372036854775807", "0", "'z'"},
        {"9.3e18", "0", "'z'"},
        {"30", "2", "'00:20:00'"},
    };
    int n = 0;
    for (const auto& v : values) {
        // The row's number goes into its name, so r1 and r18, alike in all three keys, can still
        // be told apart in the result.
        db.exec(
            QStringLiteral(
                "insert into list (姓名,题库,完成数量,成绩,对题,错题,完成时间) values('r%1','数学',%2,'及格',0,%3,%4)")
                .arg(++n)
                .arg(QString::fromUtf8(v[0]), QString::fromUtf8(v[1]), QString::fromUtf8(v[2])));
    }
    // The expected order comes from SQLite itself. The rowid as last key settles full ties by age,
    // which the sort in memory has to match.
    QStringList expected;
    store::Statement st =
        db.prepare(QStringLiteral("SELECT 姓名 FROM list order by 完成数量 desc,错题,完成时间 asc,rowid asc"));
    while (st.step()) expected << st.text(0);
    // A long top list is ranked in memory, a short one by the file.
    static_assert(store::Results::kSortedByFileUpTo < 2000);
    QCOMPARE(column(store::Results(db).ranking(RankingView::AllStudents, QString(), 2000), 0), expected);
    // Eighteen rows are past the mark of ten, so the limit counts and the first five of the same
    // order must come back.
    QCOMPARE(column(store::Results(db).ranking(RankingView::AllStudents, QString(), 5), 0), expected.mid(0, 5));
}

void TestResults::limitTakesEffectFromTenRows_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("listed");
    // Below ten rows the limit of 3 is ignored and all nine are listed; one row more and only
    // three are.
    QTest::newRow("9 rows") << 9 << 9;
    QTest::newRow("10 rows") << 10 << 3;
}

void TestResults::limitTakesEffectFromTenRows() {
    QFETCH(int, rows);
    QFETCH(int, listed);
    fixture::ProgramFolder folder;
    addFillers(*folder.db, rows);
    QCOMPARE(store::Results(*folder.db).ranking(RankingView::AllStudents, QString(), 3).size(), listed);
}

void TestResults::currentStudentLimitedByAllRows_data() {
    QTest::addColumn<int>("others");
    QTest::addColumn<int>("listed");
    // The mark of ten is measured on the whole table, not on the student's own rows: 21 and 4 make
    // 25, so the limit of 2 holds for a student who has only four.
    QTest::newRow("25 rows in all") << 21 << 2;
    QTest::newRow("8 rows in all") << 4 << 4;
}

void TestResults::currentStudentLimitedByAllRows() {
    QFETCH(int, others);
    QFETCH(int, listed);
    fixture::ProgramFolder folder;
    addFillers(*folder.db, others);
    // The four rows differ only in the number wrong, 0 to 3, so the best two are known.
    for (int i = 0; i < 4; ++i) add(*folder.db, {QStringLiteral("张三"), 30, i});
    const auto rows = store::Results(*folder.db).ranking(RankingView::CurrentStudent, QStringLiteral("张三"), 2);
    QCOMPARE(rows.size(), listed);
    QCOMPARE(column(rows, 0), QStringList(listed, QStringLiteral("张三")));
    QCOMPARE(column(rows, 5).mid(0, 2), QStringList({"0", "1"}));
}

void TestResults::namesCompareTrimmed() {
    // Results are stored under the trimmed name; a login name typed with
    // blanks around it still finds them, and a quote in it is no problem.
    fixture::ProgramFolder folder;
    add(*folder.db, {QStringLiteral("O'Brien")});
    add(*folder.db, {QStringLiteral("张三")});
    QCOMPARE(store::Results(*folder.db).ranking(RankingView::CurrentStudent, QStringLiteral("  O'Brien\t"), 10).size(),
             1);
    // Clearing trims the name as the ranking does; otherwise the padded name would leave the row
    // in place.
    store::Results(*folder.db).clear(QStringLiteral(" O'Brien "));
    QCOMPARE(store::Results(*folder.db).names(), QStringList{QStringLiteral("张三")});
}

void TestResults::clearingTouchesOnlyTheStudent() {
    fixture::ProgramFolder folder;
    add(*folder.db, {QStringLiteral("张三"), 30, 1, QStringLiteral("00:01:00"), QStringLiteral("数学")});
    add(*folder.db, {QStringLiteral("张三"), 30, 1, QStringLiteral("00:01:00"), QStringLiteral("语文")});
    add(*folder.db, {QStringLiteral("李四")});
    // This name begins with the cleared one, so a match on the beginning instead of the whole name
    // would delete it too.
    add(*folder.db, {QStringLiteral("张三丰")});
    store::Results(*folder.db).clear(QStringLiteral("张三"));
    const auto rows = store::Results(*folder.db).ranking(RankingView::AllStudents, QString(), 10);
    // Both rows tie on all three keys and are expected in the order they were stored. The cleared
    // student is gone from both banks.
    QCOMPARE(column(rows, 0), QStringList({"李四", "张三丰"}));
}

void TestResults::namesAreListedOnce() {
    fixture::ProgramFolder folder;
    // An empty table gives an empty list, not an error.
    QCOMPARE(store::Results(*folder.db).names(), QStringList());
    for (const char* name : {"张三", "李四", "张三", " 王五 "}) add(*folder.db, {QString::fromUtf8(name)});
    // Names come in the order of their first result, and the padded one is listed trimmed.
    QCOMPARE(store::Results(*folder.db).names(), (QStringList{"张三", "李四", "王五"}));
}

void TestResults::damagedListIsReported() {
    fixture::ProgramFolder folder;
    folder.db->exec(fixture::perEngine("DROP TABLE list; CREATE TABLE list (姓名 TEXT, 题库 TEXT, 完成数量 INTEGER)",
                                       "DROP TABLE list; CREATE TABLE qbank.list (姓名 text, 题库 text, "
                                       "完成数量 integer, seq bigserial)"));
    // Three values are enough on the server as well: the fourth column, seq, takes its default.
    folder.db->exec("INSERT INTO list VALUES ('张三', '数学', 30)");
    store::Results results(*folder.db);
    // The ranking needs columns this table lacks, and that has to surface as an exception, not as
    // an empty ranking.
    QVERIFY_THROWS_EXCEPTION(store::DbError, results.ranking(RankingView::AllStudents, QString(), 10));
    QVERIFY_THROWS_EXCEPTION(store::DbError,
                             results.add(store::ResultRow{QStringLiteral("李四"), QStringLiteral("数学"), 1,
                                                          QStringLiteral("满分"), 1, 0, QStringLiteral("00:01:00")}));
    // The names need only the column that is left, so they can still be read. The failed add has
    // left no row behind.
    QCOMPARE(results.names(), QStringList{QStringLiteral("张三")});
    folder.db->exec("DROP TABLE list");
    QVERIFY_THROWS_EXCEPTION(store::DbError, results.names());
}

// A core application object without a user interface is created for these tests.
QTEST_GUILESS_MAIN(TestResults)
#include "tst_results.moc"
