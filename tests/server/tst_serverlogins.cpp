// Logins from a class list and names bound to logins, on the real server of
// the run: the logins made with their passwords in the hand-out alone, the
// refusals of a roster that cannot make logins, a result under another name
// refused for a login with a bound name, and the store's statements through
// the connection pooler, where a server session passes from client to
// client with whatever settings the last one left.

#include <libpq-fe.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "store/pglogins.h"
#include "store/results.h"
#include "tests/common/fixture.h"
#include "tools/logins.h"
#include "workbook/workbook.h"

using store::Database;
using store::DbError;

namespace {

// A number unique to this process, for the logins it makes (roles belong to
// the whole cluster).
QString unique(const QString& stem) { return QStringLiteral("%1%2").arg(stem).arg(QCoreApplication::applicationPid()); }

// Writes every cell as text. The first row given becomes the heading; rows may differ in length,
// as each is written only as far as it goes.
void writeRoster(const QString& path, const QList<QStringList>& rows) {
    workbook::NewWorkbook book;
    book.addSheet(QStringLiteral("名单"));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) book.setText(r, c, rows[r][c]);
    book.save(path);
}

// Reads the first sheet only. The headings become rows[0], so the data starts at rows[1], and each
// row is as wide as the headings.
QList<QStringList> readSheet(const QString& path) {
    QList<QStringList> rows;
    workbook::SheetReader sheet(path, workbook::sheetNames(path).first());
    rows << sheet.columnNames();
    while (sheet.next()) {
        QStringList row;
        for (int c = 0; c < sheet.columnNames().size(); ++c) row << sheet.text(c);
        rows << row;
    }
    return rows;
}

// The name is bound as a value and compared as text, so it needs no quoting and its case counts.
bool roleExists(const QString& name) {
    auto admin = fixture::serverConnection();
    store::Statement st = admin->prepare(QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname::text = ?"));
    st.bind(1, name);
    return st.step();
}

// Called before a test to clear leftovers as well as after it, so names that do not exist are
// fine.
void dropRoles(const QStringList& names) {
    auto admin = fixture::serverConnection();
    for (const QString& name : names) {
        // The name is a string value here and an identifier in the next statement, and the two are
        // quoted differently.
        admin->exec(QStringLiteral("DELETE FROM qbank_logins.bound_name WHERE login = %1").arg(store::quoted(name)));
        admin->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(logins::identifier(name)));
    }
}

// A libpq connection of the administrator, for the verifiers.
struct AdminConn {
    // Owned by this struct; addLogins() gets the bare pointer on loan, next to the Database.
    PGconn* conn = nullptr;
    AdminConn() {
        const store::ServerSettings s = fixture::serverSettings(fixture::kAdmin, fixture::processDatabase());
        // The port is the one of testServer() and not that of `s`; the pooler test below takes
        // s.port, because it has to go through the pooler. The byte arrays have to live until the
        // connection is made, as `values` only points into them.
        const QByteArray host = s.host.toUtf8(), port = QByteArray::number(fixture::testServer().port),
                         db = s.database.toUtf8(), user = s.user.toUtf8();
        // Keys and values are paired by position, and the null pointer ends both lists.
        const char* keys[] = {"host", "port", "dbname", "user", nullptr};
        const char* values[] = {host.constData(), port.constData(), db.constData(), user.constData(), nullptr};
        conn = PQconnectdbParams(keys, values, 0);
    }
    // libpq wants PQfinish even for a connection that failed, and it accepts a null pointer.
    ~AdminConn() { PQfinish(conn); }
};

std::unique_ptr<Database> loginAs(const QString& login, const QString& password) {
    return std::make_unique<Database>(fixture::serverSettings(login, fixture::processDatabase()), password);
}

// Only the name varies between results, so a refused one can only have been refused for its name.
store::ResultRow resultOf(const QString& name) {
    return {name, QStringLiteral("数学"), 10, QStringLiteral("及格"), 8, 2, QStringLiteral("00:05:00")};
}

}  // namespace

// The tests keep apart by the stems of their logins: the rosters use the numbers 1 to 5, the
// others b, f and p before an x.
class TestServerLogins : public QObject {
    Q_OBJECT

private slots:
    void loginOfNumber_data();
    void loginOfNumber();
    void passwordsAreRandomAndReadable();
    void rosterMakesLoginsAndAHandout();
    void badRosterMakesNothing_data();
    void badRosterMakesNothing();
    void boundNameIsTheOnlyNameOfItsLogin();
    void poolerSessionStateDoesNotReachTheStore();
    void banksAreReadInOrderWithoutASort();
};

// An empty login in the second column means that the number is refused.
void TestServerLogins::loginOfNumber_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("login");
    // A number made of digits gets an s in front.
    QTest::newRow("digits") << "2024001"
                            << "s2024001";
    // The outer blanks go and capitals become small. The number then begins with an s already, so
    // no second one is added.
    QTest::newRow("letters first, lower case") << " S2024-01_a "
                                               << "s2024-01_a";
    // Blanks are only trimmed at the ends; one inside makes the number unusable instead of being
    // removed.
    QTest::newRow("blank inside") << "2024 001"
                                  << "";
    // A number with quotes is refused, not escaped.
    QTest::newRow("quote") << "1\"; DROP ROLE x; --"
                           << "";
    QTest::newRow("chinese") << "二〇二四"
                             << "";
    // PostgreSQL keeps role names beginning with pg_ for itself, and qbank_ begins the roles this
    // program grants its rights by.
    QTest::newRow("reserved pg_") << "pg_signal"
                                  << "";
    QTest::newRow("reserved qbank_") << "qbank_owner"
                                     << "";
    QTest::newRow("empty") << "  "
                           << "";
    // The limit of 40 counts the number before the s is added, so the longest login made from
    // digits has 41 characters, well within the 63 bytes PostgreSQL keeps of a name.
    QTest::newRow("41 characters") << QString(41, QLatin1Char('7')) << "";
    QTest::newRow("40 characters") << QString(40, QLatin1Char('7'))
                                   << QStringLiteral("s") + QString(40, QLatin1Char('7'));
}

void TestServerLogins::loginOfNumber() {
    QFETCH(QString, number);
    QFETCH(QString, login);
    QString why;
    QCOMPARE(logins::loginOf(number, &why), login);
    // Exactly one of the two is filled: a login, or the reason why there is none.
    QCOMPARE(why.isEmpty(), !login.isEmpty());
}

void TestServerLogins::passwordsAreRandomAndReadable() {
    // Leaves out l, I, O, 0 and 1, which are easily misread on paper. 25 small letters, 24
    // capitals and 8 digits remain, 57 characters in all.
    static const QRegularExpression readable(QStringLiteral("^[a-km-zA-HJ-NP-Z2-9]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString password = logins::newPassword();
        QVERIFY2(readable.match(password).hasMatch(), qPrintable(password));
        seen.insert(password);
    }
    // With 57 characters in 12 places there are about 10 to the 21st passwords, so a repeat among
    // 200 means that the generator is not random.
    QCOMPARE(seen.size(), 200);
}

void TestServerLogins::rosterMakesLoginsAndAHandout() {
    fixture::ProgramFolder folder;
    const QString a = unique(QStringLiteral("1")), b = unique(QStringLiteral("2")), old = unique(QStringLiteral("3"));
    const QStringList made{QStringLiteral("s") + a, QStringLiteral("s") + b, QStringLiteral("s") + old};
    dropRoles(made);
    auto admin = fixture::serverConnection();
    // The third login exists before the run, without a password or a binding, and has to be
    // skipped.
    admin->exec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE qbank_student").arg(made[2]));
    QTemporaryDir dir;
    const QString roster = dir.filePath(QStringLiteral("三年级一班.xlsx"));
    // The roster is untidy on purpose: an extra first column shows that the columns are found by
    // their headings, the empty row has to be passed over, and the blanks around 李四 have to go.
    // Four rows below the heading thus give three students.
    writeRoster(roster, {{QStringLiteral("序号"), QStringLiteral("学号"), QStringLiteral("姓名")},
                         {QStringLiteral("1"), a, QStringLiteral("张三")},
                         {QStringLiteral("2"), old, QStringLiteral("王五")},
                         {QString(), QString(), QString()},
                         {QStringLiteral("3"), b, QStringLiteral(" 李四 ")}});
    const auto students = logins::readRoster(roster);
    QCOMPARE(students.size(), size_t(3));
    const QString handout = logins::defaultHandout(roster);
    QCOMPARE(QFileInfo(handout).fileName(), QStringLiteral("三年级一班-登录名和密码.xlsx"));

    AdminConn conn;
    const logins::Outcome outcome = logins::addLogins(*admin, conn.conn, students, handout, true);
    QCOMPARE(outcome.made.size(), size_t(2));
    QCOMPARE(outcome.skipped.size(), size_t(1));
    QCOMPARE(outcome.skipped.front().login, made[2]);

    // The hand-out: the owner's alone, the two new logins with passwords.
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(handout).constData(), &info), 0);
    // The mask drops the bits for the file type. A file made with the common default mode 0644
    // would fail here.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    const QList<QStringList> rows = readSheet(handout);
    // The heading and the two new logins; the skipped one gets no line.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], (QStringList{"学号", "姓名", "登录名", "密码"}));
    // The password is left out of the comparison because it is random; logging in with it below is
    // its test.
    QCOMPARE(rows[1].mid(0, 3), (QStringList{a, QStringLiteral("张三"), made[0]}));
    QCOMPARE(rows[2].mid(0, 3), (QStringList{b, QStringLiteral("李四"), made[1]}));
    // No unfinished file may stay behind. Hidden files are listed too, as a name beginning with a
    // dot would otherwise be missed.
    QVERIFY(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".part")).isEmpty());

    // Each new login connects with its password, as a student, with its
    // name bound; the server keeps SCRAM verifiers only.
    for (int i = 1; i <= 2; ++i) {
        // Starts at 1 to pass over the headings. Login and password come from the file itself, so
        // this proves what the students are handed.
        auto student = loginAs(rows[i][2], rows[i][3]);
        QCOMPARE(store::server::boundName(*student), std::optional<QString>(rows[i][1]));
        store::Statement kind =
            student->prepare(QStringLiteral("SELECT pg_catalog.pg_has_role(current_user, 'qbank_student', 'MEMBER') "
                                            "AND NOT pg_catalog.pg_has_role(current_user, 'qbank_teacher', 'MEMBER')"));
        QVERIFY(kind.step() && kind.integer(0) == 1);
    }
    // pg_authid holds the stored passwords and is closed to ordinary roles, so the administrator
    // reads it.
    store::Statement stored =
        admin->prepare(QStringLiteral("SELECT rolpassword FROM pg_catalog.pg_authid WHERE rolname::text IN (?, ?)"));
    stored.bind(1, made[0]);
    stored.bind(2, made[1]);
    int verifiers = 0;
    while (stored.step()) verifiers += stored.text(0).startsWith(QLatin1String("SCRAM-SHA-256$")) ? 1 : 0;
    // Both must be there: a login without a password has a null here and would not count.
    QCOMPARE(verifiers, 2);
    // Nor do the passwords reach the server's log.
    QFile log(fixture::testServer().folder + QStringLiteral("/log/server.log"));
    if (log.open(QIODevice::ReadOnly)) {
        const QByteArray text = log.readAll();
        QVERIFY(!text.contains(rows[1][3].toUtf8()) && !text.contains(rows[2][3].toUtf8()));
    }

    // A second run: the hand-out is never replaced, and nothing is made.
    const QString c = unique(QStringLiteral("4"));
    dropRoles({QStringLiteral("s") + c});
    writeRoster(dir.filePath(QStringLiteral("补充.xlsx")),
                {{QStringLiteral("学号"), QStringLiteral("姓名")}, {c, QStringLiteral("赵六")}});
    // The content is kept to compare byte for byte after the refused run; the file is closed again
    // when the function returns.
    const QByteArray before = [&] {
        QFile f(handout);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The hand-out exists, so the run has to stop before it makes a role. Made first, the new
    // login would have a password that is written down nowhere.
    QVERIFY_THROWS_EXCEPTION(
        logins::Problem,
        logins::addLogins(*admin, conn.conn, logins::readRoster(dir.filePath(QStringLiteral("补充.xlsx"))), handout,
                          false));
    QVERIFY(!roleExists(QStringLiteral("s") + c));
    QFile again(handout);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), before);
    // All on the server already: nothing made, no hand-out written.
    const QString none = dir.filePath(QStringLiteral("无.xlsx"));
    // All three students have a role by now, the two made above and the one made beforehand.
    QCOMPARE(logins::addLogins(*admin, conn.conn, students, none, false).made.size(), size_t(0));
    QVERIFY(!QFileInfo::exists(none));
    dropRoles(made);
}

void TestServerLogins::badRosterMakesNothing_data() {
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("message");
    // A usable number in every roster, so that each fails only for the fault its row is named
    // after.
    const QString good = unique(QStringLiteral("5"));
    // The heading is 编号 where 学号 is needed, and the message names both required columns.
    QTest::newRow("no number column") << QList<QStringList>{{"编号", "姓名"}, {good, "张三"}} << "“学号”和“姓名”";
    // People are counted from 1 without the heading row, so the bad number belongs to the second.
    // The good one before it does not save the roster.
    QTest::newRow("bad number") << QList<QStringList>{{"学号", "姓名"}, {good, "张三"}, {"x'; DROP", "李四"}}
                                << "第 2 条";
    QTest::newRow("number twice") << QList<QStringList>{{"学号", "姓名"}, {good, "张三"}, {good.toUpper(), "李四"}}
                                  << "两次";
    QTest::newRow("no name") << QList<QStringList>{{"学号", "姓名"}, {good, ""}} << "没有姓名";
    QTest::newRow("nobody") << QList<QStringList>{{"学号", "姓名"}} << "没有学员";
}

void TestServerLogins::badRosterMakesNothing() {
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString roster = dir.filePath(QStringLiteral("名单.xlsx"));
    writeRoster(roster, rows);
    // QFAIL returns from the test if the roster is read. The message is checked for a fragment
    // only, so its wording around that may change.
    try {
        logins::readRoster(roster);
        QFAIL("a bad roster was read");
    } catch (const logins::Problem& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // No other test uses the stem 5, so a role of this name could only come from here.
    QVERIFY(!roleExists(QStringLiteral("s") + unique(QStringLiteral("5"))));
}

void TestServerLogins::boundNameIsTheOnlyNameOfItsLogin() {
    fixture::ProgramFolder folder;
    // Lower case throughout, because the names go unquoted into CREATE ROLE, where PostgreSQL
    // would fold capitals and the later look-ups would miss them.
    const QString bound = QStringLiteral("b") + unique(QStringLiteral("x")),
                  free = QStringLiteral("f") + unique(QStringLiteral("x"));
    dropRoles({bound, free});
    auto admin = fixture::serverConnection();
    for (const QString& login : {bound, free})
        admin->exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pw-%1' IN ROLE qbank_student").arg(login));
    // The blanks around the name are trimmed before it is bound, as the next reading shows.
    QVERIFY(store::server::bindName(*admin, bound, QStringLiteral(" 张三 ")));
    // Binding a name to a login that does not exist returns false and does not throw.
    QVERIFY(!store::server::bindName(*admin, QStringLiteral("nobody_") + bound, QStringLiteral("张三")));

    auto student = loginAs(bound, QStringLiteral("pw-") + bound);
    auto other = loginAs(free, QStringLiteral("pw-") + free);
    QCOMPARE(store::server::boundName(*student), std::optional<QString>(QStringLiteral("张三")));
    QCOMPARE(store::server::boundName(*other), std::nullopt);
    // Each login reads its own row only.
    QCOMPARE(student->query(QStringLiteral("SELECT count(*) FROM qbank_logins.bound_name")).firstInt(), 1);
    QCOMPARE(other->query(QStringLiteral("SELECT count(*) FROM qbank_logins.bound_name")).firstInt(), 0);

    store::Results results(*student);
    results.add(resultOf(QStringLiteral("张三")));
    try {
        results.add(resultOf(QStringLiteral("李四")));
        QFAIL("a result under another name was stored");
    } catch (const DbError& e) {
        // The kind of failure matters: it has to count as missing rights and not as some other
        // database error.
        QCOMPARE(e.failure(), store::Failure::Rights);
    }
    // Not through a role set either, nor by a student writing the table.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        student->exec(QStringLiteral("SET ROLE qbank_student; INSERT INTO qbank.list (姓名) VALUES ('李四')")));
    QVERIFY_THROWS_EXCEPTION(DbError,
                             student->exec(QStringLiteral("UPDATE qbank_logins.bound_name SET 姓名 = '李四'")));
    // A login that could add a row for itself could choose its own name.
    QVERIFY_THROWS_EXCEPTION(
        DbError, student->exec(QStringLiteral("INSERT INTO qbank_logins.bound_name VALUES (current_user, '李四')")));
    // A login without a binding stores under any name.
    store::Results(*other).add(resultOf(QStringLiteral("李四")));

    // True when there was a binding to remove, false the second time.
    QVERIFY(store::server::unbindName(*admin, bound));
    QVERIFY(!store::server::unbindName(*admin, bound));
    // The same connection as before: removing the binding takes effect at once, without a new
    // login.
    QCOMPARE(store::server::boundName(*student), std::nullopt);
    results.add(resultOf(QStringLiteral("王五")));
    // 张三 and 王五 from the bound login and 李四 from the free one; the refused writes left no row.
    QCOMPARE(admin->query(QStringLiteral("SELECT count(*) FROM qbank.list")).firstInt(), 3);
    // The connections are closed before their roles are dropped.
    student.reset();
    other.reset();
    dropRoles({bound, free});
}

void TestServerLogins::poolerSessionStateDoesNotReachTheStore() {
    // Without a pooler each client has its own server session, and there would be nothing to
    // inherit.
    if (!fixture::throughPooler()) QSKIP("the pooler run (tst_serverlogins@pooler) checks this");
    fixture::ProgramFolder folder;
    const QString login = QStringLiteral("p") + unique(QStringLiteral("x"));
    dropRoles({login});
    auto admin = fixture::serverConnection();
    admin->exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pw-%1' IN ROLE qbank_student").arg(login));
    // Connected before the settings are left behind, so a clean start of its own connection cannot
    // explain a pass.
    auto student = loginAs(login, QStringLiteral("pw-") + login);
    // Another client of the same login leaves settings on the pooled server
    // session: a read-only default, a search path, an isolation, a role.
    const store::ServerSettings s = fixture::serverSettings(login, fixture::processDatabase());
    // The port of the settings, so that this client takes the same way as the store.
    const QByteArray host = s.host.toUtf8(), port = QByteArray::number(s.port), db = s.database.toUtf8(),
                     user = login.toUtf8(), password = QByteArrayLiteral("pw-") + user;
    const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {host.constData(), port.constData(),     db.constData(),
                            user.constData(), password.constData(), nullptr};
    // Plain libpq, so that nothing of the store stands between these settings and the session.
    PGconn* poisoner = PQconnectdbParams(keys, values, 0);
    QCOMPARE(PQstatus(poisoner), CONNECTION_OK);
    // Each setting would show in its own way: the read-only default would refuse the insert, the
    // search path would hide tables named without a schema, and the other two are read back below.
    PGresult* set = PQexec(poisoner,
                           "SET default_transaction_read_only = on; SET search_path = pg_temp; "
                           "SET default_transaction_isolation = serializable; SET ROLE qbank_student");
    QCOMPARE(PQresultStatus(set), PGRES_COMMAND_OK);
    PQclear(set);
    // The poisoned session is the one the pooler gives out next (the last
    // one used), to a client that connected before.
    store::Results(*student).add(resultOf(QStringLiteral("张三")));
    // The role set by the other client would show qbank_student here.
    QCOMPARE(student->query(QStringLiteral("SELECT current_user::text AS v")).text(QStringLiteral("v")), login);
    QCOMPARE(student->query(QStringLiteral("SELECT pg_catalog.current_setting('transaction_isolation') AS v"))
                 .text(QStringLiteral("v")),
             QStringLiteral("read committed"));
    {
        // A transaction opened by hand is tried as well as the single statements above. The block
        // ends it before the administrator counts.
        store::Transaction transaction(*student);
        store::Results(*student).add(resultOf(QStringLiteral("李四")));
        transaction.commit();
    }
    // Read over another connection, so both results were really committed.
    QCOMPARE(admin->query(QStringLiteral("SELECT count(*) FROM qbank.list")).firstInt(), 2);
    PQfinish(poisoner);
    student.reset();
    dropRoles({login});
}

// The export reads a bank whole in the order its rows were added: by an
// index on seq, in new banks and in banks made before (setup adds it once).
void TestServerLogins::banksAreReadInOrderWithoutASort() {
    fixture::ProgramFolder folder;
    auto admin = fixture::serverConnection();
    fixture::addBank(*folder.db, QStringLiteral("新题库"), 3);
    // LIKE copies the columns and, as asked, their defaults, but no indexes. That makes it a bank
    // as it was before the index existed.
    admin->exec(QStringLiteral("CREATE TABLE qbank.\"旧题库\" (LIKE qbank.base INCLUDING DEFAULTS)"));
    // Counts the indexes whose definition ends in (seq), that is, those on this column alone; one
    // over several columns does not match.
    const auto seqIndexes = [&](const QString& bank) {
        store::Statement st = admin->prepare(
            QStringLiteral("SELECT count(*) FROM pg_catalog.pg_indexes WHERE schemaname = 'qbank' AND tablename = ? "
                           "AND indexdef LIKE '%(seq)'"));
        st.bind(1, bank);
        st.step();
        return st.integer(0);
    };
    QCOMPARE(seqIndexes(QStringLiteral("新题库")), 1);
    QCOMPARE(seqIndexes(QStringLiteral("旧题库")), 0);
    // Runs the set-up statements twice: the old bank has to gain its index in the first round, and
    // neither bank may get a second one from the repeat.
    for (int run = 0; run < 2; ++run)
        for (const QString& statement : store::server::bankOrderStatements()) admin->exec(statement);
    QCOMPARE(seqIndexes(QStringLiteral("新题库")), 1);
    QCOMPARE(seqIndexes(QStringLiteral("旧题库")), 1);
}

QTEST_GUILESS_MAIN(TestServerLogins)
#include "tst_serverlogins.moc"
