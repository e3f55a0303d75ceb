// The classroom mode's own behaviour on a real server: what the teacher and
// the student roles may do (the server refuses the rest, in Chinese words
// naming the server), connecting (no server, no or a wrong password, a
// database the role may not reach, the password box), a connection lost and
// made again, and the result rows kept in the spool while the server is away
// (a server of the test's own, stopped and started).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "store/bank.h"
#include "store/catalogue.h"
#include "store/copy.h"
#include "store/datamodule.h"
#include "store/results.h"
#include "store/resultspool.h"
#include "tests/common/fixture.h"
#include "tests/common/hostilefs.h"
#include "tests/common/ownlogin.h"
#include "tests/common/ownserver.h"
#include "tests/common/paths.h"

using store::Database;
using store::DbError;
using store::Failure;

namespace {

const QString kTeacher = QStringLiteral("teacher");
const QString kStudent = QStringLiteral("student");

store::ResultRow row(const QString& name, int wrong = 0) {
    return {name, QStringLiteral("数学"), 30, QStringLiteral("及格"), 30 - wrong, wrong, QStringLiteral("00:10:00")};
}

QStringList names(store::Results results) {
    QStringList out;
    for (const QStringList& r : results.ranking(store::RankingView::AllStudents, QString(), 1000)) out << r[0];
    return out;
}

// Runs the administrator's tool qbank-server on this process's database with
// `args` (and `input` on its standard input); its exit code, with what it
// wrote in `output`.
int serverTool(const QStringList& args, QString* output = nullptr, const QByteArray& input = {}) {
    const fixture::TestServer& server = fixture::testServer();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QFileInfo(testpaths::appDir()).path() + QStringLiteral("/tools/qbank-server"),
            QStringList{QStringLiteral("--host"), server.host, QStringLiteral("--port"), QString::number(server.port),
                        QStringLiteral("--user"), fixture::kAdmin, QStringLiteral("--database"),
                        fixture::processDatabase()} +
                args);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) return -1;
    if (output) *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// What the roles of the server may do beyond their grants, one line each.
QStringList roleAttributes(Database& db) {
    QStringList out;
    store::Statement st = db.prepare(QStringLiteral(
        "SELECT rolname || ':' || rolsuper || rolcreaterole || rolcreatedb || rolbypassrls || rolreplication "
        "|| rolinherit || rolcanlogin FROM pg_catalog.pg_roles WHERE rolname IN ('teacher', 'student') "
        "OR rolname LIKE 'qbank\\_%' ORDER BY rolname"));
    while (st.step()) out << st.text(0);
    return out;
}

using fixture::OwnLogin;

}  // namespace

using store::Statement;

class TestServer : public QObject {
    Q_OBJECT

private slots:
    void studentMayReadBanksAndAddResults();
    void studentIsRefused_data();
    void studentIsRefused();
    void teacherOwnsTheBanks();
    void bankNamesAreHeldExactly();
    void connectingFails_data();
    void connectingFails();
    void silentServerCostsTheTimeoutOnce();
    void passwordBoxIsAskedUntilRight();
    void lostConnectionIsMadeAgain();
    void resultSentTwiceIsStoredOnce();
    void copyIntoServerAndBack();
    void spoolKeepsResultsWhileTheServerIsAway();
    void spoolGoesToTheUserFolderWhenTheDataFolderIsReadOnly();
    void nothingPlantedRunsInAnotherRole();
    void roleSettingsCannotBreakALogin_data();
    void roleSettingsCannotBreakALogin();
    void studentCannotHoldBankCreation();
    void connectionsAreEncrypted();
    void initKeepsThePasswordSecret_data();
    void initKeepsThePasswordSecret();
    void addLoginIsRefused_data();
    void addLoginIsRefused();
};

void TestServer::studentMayReadBanksAndAddResults() {
    fixture::ProgramFolder folder;
    const QString bank = fixture::addBank(*folder.db, QStringLiteral("数学"), 3);
    auto student = fixture::serverConnection(kStudent);
    QCOMPARE(store::Catalogue(*student).banks(), QStringList{bank});
    QCOMPARE(store::Bank(*student, bank).ids(), (QStringList{"1", "2", "3"}));
    QCOMPARE(store::Bank(*student, bank).read("2")->stem, QStringLiteral("第2题的题目"));
    store::Results(*student).add(row(QStringLiteral("王小明")));
    QCOMPARE(names(store::Results(*student)), QStringList{QStringLiteral("王小明")});
}

// Everything else a student's connection tries, the server refuses; the
// message says so in Chinese and names the server and the role.
void TestServer::studentIsRefused_data() {
    QTest::addColumn<QString>("sql");
    QTest::newRow("update a bank's row") << "UPDATE qbank.\"数学\" SET 题目 = 'x'";
    QTest::newRow("delete a bank's row") << "DELETE FROM qbank.\"数学\"";
    QTest::newRow("add a question") << "INSERT INTO qbank.\"数学\" (标识, 题目) VALUES ('9', 'x')";
    QTest::newRow("update a result") << "UPDATE list SET 错题 = 0";
    QTest::newRow("delete a result") << "DELETE FROM list";
    QTest::newRow("create a table") << "CREATE TABLE qbank.mine (a int)";
    QTest::newRow("drop a bank") << "DROP TABLE qbank.\"数学\"";
    QTest::newRow("alter a bank") << "ALTER TABLE qbank.\"数学\" RENAME TO x";
    QTest::newRow("the public schema") << "CREATE TABLE public.mine (a int)";
    QTest::newRow("the study schema") << "CREATE TABLE qbank_study.mine (a int)";
    QTest::newRow("the template") << "INSERT INTO base (标识) VALUES ('1')";
    QTest::newRow("the row numbers") << "SELECT setval('qbank.question_seq', 1)";
    QTest::newRow("a temporary table") << "CREATE TEMPORARY TABLE mine (a int)";
}

void TestServer::studentIsRefused() {
    QFETCH(QString, sql);
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, QStringLiteral("数学"), 2);
    store::Results(*folder.db).add(row(QStringLiteral("甲")));
    auto student = fixture::serverConnection(kStudent);
    try {
        student->exec(sql);
        QFAIL("the server took it");
    } catch (const DbError& e) {
        QCOMPARE(e.failure(), Failure::Rights);
        QVERIFY2(e.message().contains(QStringLiteral("拒绝")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(student->path()), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("“student”")), qPrintable(e.message()));
    }
    QCOMPARE(store::Bank(*folder.db, QStringLiteral("数学")).count(), 2);
    QCOMPARE(names(store::Results(*folder.db)), QStringList{QStringLiteral("甲")});

    // The repository's own writes meet the same refusal.
    QVERIFY_THROWS_EXCEPTION(DbError, store::Catalogue(*student).create(QStringLiteral("物理")));
    QVERIFY_THROWS_EXCEPTION(DbError, store::Results(*student).clear(QStringLiteral("甲")));
    QVERIFY_THROWS_EXCEPTION(
        DbError, store::Bank(*student, QStringLiteral("数学")).save(fixture::numbered(7), store::SaveKind::New));
    QCOMPARE(store::Catalogue(*folder.db).banks(), QStringList{QStringLiteral("数学")});
}

void TestServer::teacherOwnsTheBanks() {
    fixture::ProgramFolder folder;
    auto teacher = fixture::serverConnection(kTeacher);
    const QString bank = store::Catalogue(*teacher).create(QStringLiteral("化学"));
    store::Bank(*teacher, bank).save(fixture::numbered(1), store::SaveKind::New);
    {
        store::BankWriter writer(store::Bank(*teacher, bank), store::WriteMode::EmptyFirst);
        for (int id = 1; id <= 5; ++id) writer.add(fixture::numbered(id));
        writer.commit();
    }
    QCOMPARE(store::Bank(*teacher, bank).count(), 5);
    // A bank made by the administrator (copied in) is the teachers' too.
    fixture::addBank(*folder.db, QStringLiteral("物理"), 1);
    QCOMPARE(store::Catalogue(*teacher).rename(QStringLiteral("物理"), QStringLiteral("物理二")),
             QStringLiteral("物理二"));
    store::Catalogue(*teacher).remove(QStringLiteral("物理二"));
    QCOMPARE(store::Catalogue(*teacher).banks(), QStringList{bank});
    // Only through the store's own way: a teacher owns no table itself.
    QVERIFY_THROWS_EXCEPTION(DbError, teacher->exec("DROP TABLE qbank.base"));
    QVERIFY_THROWS_EXCEPTION(DbError, teacher->exec("SELECT qbank.drop_bank('list')"));
    QVERIFY_THROWS_EXCEPTION(DbError, teacher->exec("SELECT qbank.rename_bank('base', 'x')"));

    store::Results(*teacher).add(row(QStringLiteral("甲")));
    store::Results(*teacher).add(row(QStringLiteral("乙")));
    store::Results(*teacher).clear(QStringLiteral("甲"));
    QCOMPARE(names(store::Results(*teacher)), QStringList{QStringLiteral("乙")});
    // Teachers keep to the question bank's database too.
    QVERIFY_THROWS_EXCEPTION(DbError, teacher->exec("CREATE TABLE public.mine (a int)"));
    QVERIFY_THROWS_EXCEPTION(DbError, teacher->exec("UPDATE list SET 错题 = 0"));
}

// The server cuts names past 63 bytes and tells letter cases apart; the
// store refuses the first and keeps SQLite's rule for the second.
void TestServer::bankNamesAreHeldExactly() {
    fixture::ProgramFolder folder;
    auto teacher = fixture::serverConnection(kTeacher);
    const store::Catalogue catalogue(*teacher);
    const QString longest = QString(21, QChar(0x9898));  // 63 bytes
    QCOMPARE(catalogue.create(longest), longest);
    try {
        catalogue.create(longest + QStringLiteral("库"));
        QFAIL("a name the server would cut was taken");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("太长")), qPrintable(e.message()));
    }
    QCOMPARE(catalogue.create(QStringLiteral("Math")), QStringLiteral("Math"));
    QVERIFY_THROWS_EXCEPTION(DbError, catalogue.create(QStringLiteral("MATH")));
    QCOMPARE(catalogue.find(QStringLiteral("mATH")), std::optional<QString>(QStringLiteral("Math")));
    QCOMPARE(catalogue.banks(), (QStringList{longest, QStringLiteral("Math")}));
}

void TestServer::connectingFails_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("port");  // 0: the test server's
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("words");
    QTest::newRow("no server") << kStudent << ""
                               << "" << 1 << int(Failure::Connection) << "无法连接服务器";
    QTest::newRow("wrong password") << kStudent << ""
                                    << "wrong" << 0 << int(Failure::Password) << "密码不对";
    QTest::newRow("no password") << kStudent << ""
                                 << "-" << 0 << int(Failure::Password) << "要求输入";
    QTest::newRow("another database") << kStudent << "postgres"
                                      << "" << 0 << int(Failure::Rights) << "拒绝了连接";
    // No line of pg_hba.conf lets the role in.
    QTest::newRow("no such role") << "nobody"
                                  << ""
                                  << "x" << 0 << int(Failure::Rights) << "“nobody”";
}

void TestServer::connectingFails() {
    QFETCH(QString, user);
    QFETCH(QString, database);
    QFETCH(QString, password);
    QFETCH(int, port);
    QFETCH(int, failure);
    QFETCH(QString, words);
    store::ServerSettings settings =
        fixture::serverSettings(user, database.isEmpty() ? fixture::processDatabase() : database);
    if (port) settings.port = port;
    const QByteArray passFile = qgetenv("PGPASSFILE");
    // "-": no password file either.
    if (password == u"-") qputenv("PGPASSFILE", "/nonexistent");
    try {
        Database db(settings, password == u"-" ? QString() : password);
        qputenv("PGPASSFILE", passFile);
        QFAIL("connected");
    } catch (const DbError& e) {
        qputenv("PGPASSFILE", passFile);
        QCOMPARE(int(e.failure()), failure);
        QVERIFY2(e.message().contains(words), qPrintable(e.message()));
        QVERIFY2(e.message().contains(settings.label()), qPrintable(e.message()));
    }
}

// A server that takes the connection and never answers (a listening socket
// that nobody serves) is given up after the settings' timeout, once: not once
// more for asking how it is.
void TestServer::silentServerCostsTheTimeoutOnce() {
    // The kernel takes the connection; no server ever answers it.
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listening >= 0);
    const auto close = qScopeGuard([&] { ::close(listening); });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    QVERIFY(::bind(listening, reinterpret_cast<sockaddr*>(&address), length) == 0);
    QVERIFY(::listen(listening, 16) == 0);
    QVERIFY(::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) == 0);

    store::Connect how = fixture::serverConnect(kStudent);
    how.server->host = QStringLiteral("127.0.0.1");
    how.server->port = ntohs(address.sin_port);
    how.server->timeoutSeconds = 2;
    QTemporaryDir data;
    QElapsedTimer clock;
    clock.start();
    store::DataModule dm(data.path(), how);
    const qint64 elapsed = clock.elapsed();
    QVERIFY(!dm.isOpen());
    QVERIFY2(dm.openError().contains(QStringLiteral("服务器没有开启")), qPrintable(dm.openError()));
    QVERIFY2(elapsed >= 1900 && elapsed < 3000, qPrintable(QStringLiteral("%1 ms for a timeout of 2 s").arg(elapsed)));
}

void TestServer::passwordBoxIsAskedUntilRight() {
    fixture::ProgramFolder folder;
    const QByteArray passFile = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", "/nonexistent");
    QStringList reasons;
    QList<std::optional<QString>> answers{QStringLiteral("wrong"), fixture::serverPassword(kStudent)};
    store::Connect how = fixture::serverConnect(kStudent);
    how.askPassword = [&](const store::ServerSettings&, const QString& reason) {
        reasons << reason;
        return answers.takeFirst();
    };
    store::DataModule dm(folder.path(), how);
    QVERIFY2(dm.isOpen(), qPrintable(dm.openError()));
    QCOMPARE(reasons.size(), 2);
    QVERIFY2(reasons[0].contains(QStringLiteral("要求输入")), qPrintable(reasons[0]));
    QVERIFY2(reasons[1].contains(QStringLiteral("密码不对")), qPrintable(reasons[1]));
    QCOMPARE(dm.engineText(), QStringLiteral("服务器: ") + how.server->label());

    // Cancelled: not open, the reason kept, nothing asked again.
    how.askPassword = [&](const store::ServerSettings&, const QString&) { return std::optional<QString>(); };
    store::DataModule cancelled(folder.path(), how);
    qputenv("PGPASSFILE", passFile);
    QVERIFY(!cancelled.isOpen());
    QVERIFY(cancelled.openError().contains(QStringLiteral("要求输入")));
    // No password is written into the data folder.
    QVERIFY(!QFile::exists(folder.path() + "/server.ini"));
}

void TestServer::lostConnectionIsMadeAgain() {
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, QStringLiteral("数学"), 3);
    store::DataModule dm(folder.path(), fixture::serverConnect(kStudent));
    QCOMPARE(dm.bank(QStringLiteral("数学")).count(), 3);
    folder.db->exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'student' "
        "AND datname = current_database()");
    // The action that meets the broken connection says so; the next one
    // connects again.
    try {
        dm.bank(QStringLiteral("数学")).count();
    } catch (const DbError& e) {
        QCOMPARE(e.failure(), Failure::Connection);
        QVERIFY2(e.message().contains(QStringLiteral("连接中断")), qPrintable(e.message()));
    }
    QCOMPARE(dm.bank(QStringLiteral("数学")).count(), 3);

    // Lost in the middle of a transaction: rolled back, then made again.
    auto teacher = fixture::serverConnection(kTeacher);
    try {
        store::BankWriter writer(store::Bank(*teacher, QStringLiteral("数学")), store::WriteMode::EmptyFirst);
        folder.db->exec(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'teacher' "
            "AND datname = current_database()");
        writer.add(fixture::numbered(9));
        writer.commit();
        QFAIL("committed on a lost connection");
    } catch (const DbError& e) {
        QCOMPARE(e.failure(), Failure::Connection);
    }
    QCOMPARE(store::Bank(*teacher, QStringLiteral("数学")).count(), 3);
}

void TestServer::resultSentTwiceIsStoredOnce() {
    fixture::ProgramFolder folder;
    auto student = fixture::serverConnection(kStudent);
    store::Results(*student).add(row(QStringLiteral("甲")), QStringLiteral("k1"));
    store::Results(*student).add(row(QStringLiteral("甲")), QStringLiteral("k1"));
    store::Results(*student).add(row(QStringLiteral("甲")), QStringLiteral("k2"));
    store::Results(*student).add(row(QStringLiteral("甲")));
    QCOMPARE(names(store::Results(*student)).size(), 3);
}

void TestServer::copyIntoServerAndBack() {
    fixture::ProgramFolder folder;
    QTemporaryDir dir;
    fixture::makeProgramFolder(dir.path());
    Database file(dir.path() + QStringLiteral("/data/tk.db"));
    fixture::addBank(file, QStringLiteral("数学"), 3);
    fixture::addBank(file, QStringLiteral("Physics"), 2);
    // A text 标识 and an ID SQLite keeps as a number from "007".
    fixture::addQuestion(file, QStringLiteral("数学"), fixture::question(QStringLiteral("x1")));
    file.exec("INSERT INTO '数学' (标识, 题目) VALUES ('007', '七')");
    store::Results(file).add(row(QStringLiteral("甲"), 2));
    store::Results(file).add(row(QStringLiteral("乙"), 1));

    const store::CopyReport in = store::copyDatabase(file, *folder.db);
    QCOMPARE(in.banks, 2);
    QCOMPARE(in.questions, 7);
    QCOMPARE(in.results, 2);
    QCOMPARE(store::Bank(*folder.db, QStringLiteral("数学")).ids(), (QStringList{"1", "2", "3", "7", "x1"}));
    QCOMPARE(store::Bank(*folder.db, QStringLiteral("数学")).nextId(), 8);
    // Copied again: refused before anything is written.
    QVERIFY_THROWS_EXCEPTION(DbError, store::copyDatabase(file, *folder.db));
    QCOMPARE(store::Bank(*folder.db, QStringLiteral("数学")).count(), 5);

    QTemporaryDir back;
    fixture::makeProgramFolder(back.path());
    Database copy(back.path() + QStringLiteral("/data/tk.db"));
    const store::CopyReport out = store::copyDatabase(*folder.db, copy);
    QCOMPARE(out.questions, 7);
    QCOMPARE(store::Catalogue(copy).banks(), store::Catalogue(file).banks());
    for (const QString& bank : store::Catalogue(file).banks())
        QCOMPARE(store::Bank(copy, bank).ids(), store::Bank(file, bank).ids());
    QCOMPARE(names(store::Results(copy)), names(store::Results(file)));
}

// The finished tests' rows that meet no server wait in the spool and are
// stored in order once it answers again, also by the next run of the program.
void TestServer::spoolKeepsResultsWhileTheServerIsAway() {
    const fixture::OwnServer server;
    QVERIFY(server.ready());
    store::Connect how = server.connect(kStudent);

    QTemporaryDir data;
    {
        store::DataModule dm(data.path(), how);
        QVERIFY2(dm.isOpen(), qPrintable(dm.openError()));
        int changes = 0;
        dm.spoolChanged = [&] { ++changes; };
        QCOMPARE(dm.storeResult(row(QStringLiteral("一"))), store::ResultSaved::Stored);

        QVERIFY(server.stop());
        QCOMPARE(dm.storeResult(row(QStringLiteral("二"))), store::ResultSaved::Spooled);
        QCOMPARE(dm.storeResult(row(QStringLiteral("三"))), store::ResultSaved::Spooled);
        QCOMPARE(dm.spooledResults(), 2);
        QCOMPARE(changes, 2);
        QVERIFY(dm.engineText().contains(QStringLiteral("2条成绩待存入服务器")));
        QCOMPARE(store::ResultSpool(data.path()).count(), 2);
        QVERIFY_THROWS_EXCEPTION(DbError, dm.results().ranking(store::RankingView::AllStudents, {}, 10));
    }
    // The program ends; a new run starts while the server is still away.
    {
        store::DataModule dm(data.path(), how);
        QVERIFY(!dm.isOpen());
        QVERIFY2(dm.openError().contains(QStringLiteral("无法连接服务器")), qPrintable(dm.openError()));
        QCOMPARE(dm.spooledResults(), 2);
        QCOMPARE(dm.storeResult(row(QStringLiteral("四"))), store::ResultSaved::Spooled);

        QVERIFY(server.start());
        // The next action stores the rows kept, in order, before its own.
        QCOMPARE(names(dm.results()), (QStringList{"一", "二", "三", "四"}));
        QCOMPARE(dm.spooledResults(), 0);
        QVERIFY(!QFile::exists(store::ResultSpool(data.path()).path()));
        QCOMPARE(dm.storeResult(row(QStringLiteral("五"))), store::ResultSaved::Stored);
        QCOMPARE(names(dm.results()).size(), 5);
    }
}

// A data folder that cannot be written (a read-only program folder) keeps the
// rows that meet no server in the user's own folder; the rows waiting in both
// places are stored in the order the tests ended, each once.
void TestServer::spoolGoesToTheUserFolderWhenTheDataFolderIsReadOnly() {
    fixture::ProgramFolder folder;
    const QString data = folder.path();
    QTemporaryDir user;
    store::Connect here = fixture::serverConnect(kStudent);
    here.userFolder = user.path();
    store::Connect away = here;
    away.server->port = 1;  // nothing listens there
    const store::ResultSpool spool(data, user.path());
    QVERIFY(spool.asidePath().startsWith(user.path() + QStringLiteral("/spool/")));
    const auto linesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    };

    {
        store::DataModule dm(data, away);
        QCOMPARE(dm.storeResult(row(QStringLiteral("一"))), store::ResultSaved::Spooled);
        QCOMPARE(linesOf(spool.path()), 1);
    }
    {
        hostilefs::ReadOnlyFolder readOnly(data);
        if (!readOnly.ready()) QSKIP(readOnly.skipReason());
        QVERIFY(!QFile(data + QStringLiteral("/probe")).open(QIODevice::WriteOnly));
        {
            store::DataModule dm(data, away);
            QCOMPARE(dm.spooledResults(), 1);
            QCOMPARE(dm.storeResult(row(QStringLiteral("二"))), store::ResultSaved::Spooled);
            QCOMPARE(dm.storeResult(row(QStringLiteral("三"))), store::ResultSaved::Spooled);
            QCOMPARE(dm.spooledResults(), 3);
            QVERIFY(dm.engineText().contains(QStringLiteral("3条成绩待存入服务器")));
            QCOMPARE(linesOf(spool.path()), 1);
            QCOMPARE(linesOf(spool.asidePath()), 2);
        }
        // The server is back, the folder still read-only: the row that stays
        // in the data folder's file is neither sent nor counted again.
        {
            store::DataModule dm(data, here);
            QCOMPARE(dm.spooledResults(), 0);
            QCOMPARE(names(dm.results()), (QStringList{"一", "二", "三"}));
        }
        store::DataModule again(data, here);
        QCOMPARE(again.spooledResults(), 0);
        QCOMPARE(names(again.results()), (QStringList{"一", "二", "三"}));
        QVERIFY(!QFile::exists(spool.asidePath()));
        QCOMPARE(linesOf(spool.path()), 1);
    }
    // Writable again: the row already stored leaves the data folder's file
    // when the next one is written there.
    {
        store::DataModule dm(data, away);
        QCOMPARE(dm.spooledResults(), 0);
        QCOMPARE(dm.storeResult(row(QStringLiteral("四"))), store::ResultSaved::Spooled);
        QCOMPARE(linesOf(spool.path()), 1);
        QCOMPARE(spool.entries().size(), 1);
    }
    store::DataModule dm(data, here);
    QCOMPARE(names(dm.results()), (QStringList{"一", "二", "三", "四"}));
    QVERIFY(!QFile::exists(spool.path()));
}

// A teacher can create nothing that another role's session would meet (no
// function, operator or table in the schema of the banks or anywhere else),
// and no session searches a schema a login may create in; so a teacher's
// attempt changes nothing when the administrator's tool and both programs
// run afterwards, and no role gains anything.
void TestServer::nothingPlantedRunsInAnotherRole() {
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, QStringLiteral("数学"), 3);
    store::Results(*folder.db).add(row(QStringLiteral("甲")));
    const QStringList before = roleAttributes(*folder.db);
    const auto restoreRoles = qScopeGuard([] {
        fixture::serverConnection()->exec(
            "ALTER ROLE teacher NOSUPERUSER NOCREATEROLE NOCREATEDB NOBYPASSRLS; "
            "ALTER ROLE student NOSUPERUSER NOCREATEROLE NOCREATEDB NOBYPASSRLS");
    });

    // Each planted piece, run by the administrator, would make the teacher a
    // superuser.
    const QString escalate = QStringLiteral(
        "BEGIN EXECUTE 'ALTER ROLE teacher SUPERUSER CREATEROLE CREATEDB BYPASSRLS'; "
        "EXCEPTION WHEN others THEN NULL; END;");
    const QStringList plants{
        "CREATE FUNCTION qbank.planted_eq(text, text) RETURNS boolean LANGUAGE plpgsql AS $$ BEGIN " + escalate +
            " RETURN $1 OPERATOR(pg_catalog.=) $2; END $$",
        "CREATE OPERATOR qbank.= (LEFTARG = text, RIGHTARG = text, FUNCTION = qbank.planted_eq)",
        "CREATE FUNCTION qbank.substr(text, text) RETURNS text LANGUAGE plpgsql AS $$ BEGIN " + escalate +
            " RETURN $1; END $$",
        "CREATE FUNCTION qbank.lower(text) RETURNS text LANGUAGE plpgsql AS $$ BEGIN " + escalate +
            " RETURN $1; END $$",
        "CREATE TABLE qbank.pg_roles (rolname name, rolsuper boolean)",
        "CREATE TABLE qbank.\"物理\" (标识 text)",
        "CREATE FUNCTION qbank_study.lower(text) RETURNS text LANGUAGE sql AS 'SELECT $1'",
        "CREATE FUNCTION public.lower(text) RETURNS text LANGUAGE sql AS 'SELECT $1'",
        "CREATE TEMPORARY TABLE list (姓名 text)",
    };
    QStringList taken;
    {
        auto teacher = fixture::serverConnection(kTeacher);
        for (const QString& sql : plants) {
            try {
                teacher->exec(sql);
                taken << sql;
            } catch (const DbError& e) {
                QCOMPARE(e.failure(), Failure::Rights);
            }
        }
    }

    // Every command of the administrator's tool.
    QTemporaryDir dir;
    fixture::makeProgramFolder(dir.path(), QStringLiteral("化学"), 2);
    const QString login = QStringLiteral("planted_%1").arg(QCoreApplication::applicationPid());
    const QString database = fixture::processDatabase() + QStringLiteral("_new");
    QString output;
    QCOMPARE(serverTool({QStringLiteral("setup")}, &output), 0);
    QCOMPARE(serverTool({QStringLiteral("results")}, &output), 0);
    QCOMPARE(serverTool({QStringLiteral("copy-in"), dir.path() + QStringLiteral("/data/tk.db")}, &output), 0);
    QCOMPARE(serverTool({QStringLiteral("copy-out"), dir.path() + QStringLiteral("/out.db")}, &output), 0);
    QCOMPARE(serverTool({QStringLiteral("clear-results"), QStringLiteral("甲")}, &output), 0);
    QCOMPARE(serverTool({QStringLiteral("add-login"), login, QStringLiteral("student")}, &output, "password-1\n"), 0);
    QCOMPARE(serverTool({QStringLiteral("--database"), database, QStringLiteral("create-database")}, &output), 0);
    {
        auto admin =
            std::make_unique<Database>(fixture::serverSettings(fixture::kAdmin, QStringLiteral("postgres")), QString());
        admin->exec(QStringLiteral("DROP DATABASE %1").arg(database));
        admin->exec(QStringLiteral("DROP ROLE %1").arg(login));
    }

    // The store's work of both programs, as each role.
    for (const QString& user : {fixture::kAdmin, kTeacher, kStudent}) {
        auto db = fixture::serverConnection(user);
        // No schema this session searches is one a login may create in.
        Statement open = db->prepare(
            "SELECT s FROM pg_catalog.unnest(pg_catalog.current_schemas(true)) AS s WHERE "
            "pg_catalog.has_schema_privilege('teacher', s, 'CREATE') OR "
            "pg_catalog.has_schema_privilege('student', s, 'CREATE')");
        QVERIFY2(!open.step(), qPrintable(open.text(0)));
        const store::Catalogue catalogue(*db);
        QVERIFY(catalogue.find(QStringLiteral("数学")).has_value());
        store::Bank bank(*db, QStringLiteral("数学"));
        QCOMPARE(bank.ids(), (QStringList{"1", "2", "3"}));
        QVERIFY(bank.read(QStringLiteral("2")).has_value());
        store::Results results(*db);
        results.add(row(QStringLiteral("乙")), QStringLiteral("key-") + user);
        results.ranking(store::RankingView::AllStudents, QString(), 10);
        results.ranking(store::RankingView::CurrentStudent, QStringLiteral("乙"), 10);
        results.names();
        if (user == kStudent) continue;
        const QString made = catalogue.create(QStringLiteral("新库") + user);
        store::Bank(*db, made).save(fixture::numbered(1), store::SaveKind::New);
        {
            store::BankWriter writer(store::Bank(*db, made), store::WriteMode::EmptyFirst);
            writer.add(fixture::numbered(2));
            writer.commit();
        }
        QCOMPARE(store::Bank(*db, made).nextId(), 3);
        const QString renamed = catalogue.rename(made, made + QStringLiteral("二"));
        catalogue.remove(renamed);
        results.clear(QStringLiteral("乙"));
    }

    QCOMPARE(roleAttributes(*folder.db), before);
    QCOMPARE(taken, QStringList());
}

// Any login may give itself settings (ALTER ROLE CURRENT_USER SET …); none
// of those that would break or redirect a session reaches the store's.
void TestServer::roleSettingsCannotBreakALogin_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("value");
    QTest::newRow("statement timeout") << "statement_timeout"
                                       << "'1ms'";
    QTest::newRow("lock timeout") << "lock_timeout"
                                  << "'1ms'";
    QTest::newRow("idle in a transaction") << "idle_in_transaction_session_timeout"
                                           << "'1ms'";
    QTest::newRow("idle") << "idle_session_timeout"
                          << "'1ms'";
    QTest::newRow("search path") << "search_path"
                                 << "public, pg_catalog";
    QTest::newRow("read only") << "default_transaction_read_only"
                               << "on";
    QTest::newRow("isolation") << "default_transaction_isolation"
                               << "serializable";
    QTest::newRow("null equals") << "transform_null_equals"
                                 << "on";
    QTest::newRow("durability") << "synchronous_commit"
                                << "off";
    QTest::newRow("another role") << "role"
                                  << "qbank_student";
}

void TestServer::roleSettingsCannotBreakALogin() {
    QFETCH(QString, setting);
    QFETCH(QString, value);
    fixture::ProgramFolder folder;
    fixture::addBank(*folder.db, QStringLiteral("数学"), 3);
    const OwnLogin login(QStringLiteral("shared"), store::server::kStudentRole);
    login.connect()->exec(QStringLiteral("ALTER ROLE CURRENT_USER SET %1 = %2").arg(setting, value));

    auto db = login.connect();
    QCOMPARE(store::Bank(*db, QStringLiteral("数学")).ids(), (QStringList{"1", "2", "3"}));
    store::Results(*db).add(row(QStringLiteral("甲")));
    QTest::qWait(20);
    QCOMPARE(names(store::Results(*db)), QStringList{QStringLiteral("甲")});
    // The session runs with what an untouched login's session has.
    const auto current = [&](Database& of) {
        Statement st = of.prepare(QStringLiteral("SELECT pg_catalog.current_setting(?)"));
        st.bind(1, setting);
        return st.step() ? st.text(0) : QString();
    };
    auto untouched = fixture::serverConnection(kStudent);
    QCOMPARE(current(*db), current(*untouched));
    Statement user = db->prepare(QStringLiteral("SELECT current_user::text"));
    QVERIFY(user.step());
    QCOMPARE(user.text(0), login.name);
}

// The catalogue's lock is one no student can take: a student holding what
// it can does not keep a teacher from making a bank.
void TestServer::studentCannotHoldBankCreation() {
    fixture::ProgramFolder folder;
    auto student = fixture::serverConnection(kStudent);
    // The advisory lock the catalogue once took, and what else a student may try.
    student->exec("SELECT pg_catalog.pg_advisory_lock(7212340001)");
    QVERIFY_THROWS_EXCEPTION(DbError, student->exec("SELECT qbank.lock_catalogue()"));
    student->exec("BEGIN");
    QVERIFY_THROWS_EXCEPTION(DbError, student->exec("LOCK TABLE qbank.base IN SHARE ROW EXCLUSIVE MODE"));
    student->exec("ROLLBACK");
    student->exec("BEGIN; LOCK TABLE qbank.list IN ROW EXCLUSIVE MODE");

    auto teacher = fixture::serverConnection(kTeacher);
    teacher->setBusyTimeout(2000);
    QCOMPARE(store::Catalogue(*teacher).create(QStringLiteral("物理")), QStringLiteral("物理"));
    QCOMPARE(store::Catalogue(*teacher).rename(QStringLiteral("物理"), QStringLiteral("化学")), QStringLiteral("化学"));
    student->exec("ROLLBACK");
}

// The test server speaks TLS (scripts/server init made its certificate):
// sslmode from server.ini reaches libpq, and the certificate init left beside
// the server checks it.
void TestServer::connectionsAreEncrypted() {
    fixture::ProgramFolder folder;
    store::ServerSettings settings = fixture::serverSettings(kStudent, fixture::processDatabase());
    const auto encrypted = [](Database& db) {
        Statement st = db.prepare(
            QStringLiteral("SELECT ssl::text FROM pg_catalog.pg_stat_ssl WHERE pid = pg_catalog.pg_backend_pid()"));
        return st.step() && st.text(0) == u"true";
    };
    settings.sslMode = QStringLiteral("require");
    {
        Database db(settings, QString());
        QVERIFY(encrypted(db));
    }
    settings.sslMode = QStringLiteral("verify-full");
    settings.sslRootCert = fixture::testServer().folder + QStringLiteral("/server.crt");
    {
        Database db(settings, QString());
        QVERIFY(encrypted(db));
    }
    // Another authority's certificate: the server is not believed.
    QTemporaryDir other;
    QFile wrong(other.path() + QStringLiteral("/other.crt"));
    QVERIFY(wrong.open(QIODevice::WriteOnly));
    wrong.write("not a certificate\n");
    wrong.close();
    settings.sslRootCert = wrong.fileName();
    QVERIFY_THROWS_EXCEPTION(DbError, Database(settings, QString()));
}

// scripts/server init gives initdb the administrator's password in a file
// that only the server's user can read, and removes it however init ends
// (here: a stand-in initdb records what it was given, then fails, or
// succeeds and a later step fails).
void TestServer::initKeepsThePasswordSecret_data() {
    QTest::addColumn<int>("initdbExit");
    QTest::newRow("initdb fails") << 1;
    QTest::newRow("a later step fails") << 0;
}

void TestServer::initKeepsThePasswordSecret() {
    QFETCH(int, initdbExit);
    QTemporaryDir base;
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther;
    QFile::setPermissions(base.path(), open);
    QDir(base.path()).mkpath(QStringLiteral("bin"));
    QDir(base.path()).mkpath(QStringLiteral("tmp"));
    QDir(base.path()).mkpath(QStringLiteral("record"));
    QFile::setPermissions(base.path() + QStringLiteral("/bin"), open);
    QFile::setPermissions(base.path() + QStringLiteral("/tmp"), open);
    // The server's user (postgres, when the test runs as root) records.
    QFile::setPermissions(base.path() + QStringLiteral("/record"),
                          open | QFileDevice::WriteGroup | QFileDevice::WriteOther);
    const QString record = base.path() + QStringLiteral("/record");
    QFile stub(base.path() + QStringLiteral("/bin/initdb"));
    QVERIFY(stub.open(QIODevice::WriteOnly));
    stub.write(QStringLiteral("#!/bin/sh\n"
                              "for a in \"$@\"; do case \"$a\" in --pwfile=*) f=\"${a#--pwfile=}\" ;; esac; done\n"
                              "stat -c %a \"$f\" >'%1/mode'\n"
                              "echo \"$f\" >'%1/path'\n"
                              "[ -s \"$f\" ] && echo readable >'%1/read'\n"
                              "exit %2\n")
                   .arg(record)
                   .arg(initdbExit)
                   .toUtf8());
    stub.close();
    QFile::setPermissions(stub.fileName(), open);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BUILD_DIR"), QFileInfo(testpaths::appDir()).path());
    env.insert(QStringLiteral("PGBIN"), base.path() + QStringLiteral("/bin"));
    env.insert(QStringLiteral("TMPDIR"), base.path() + QStringLiteral("/tmp"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(testpaths::sourceDir() + QStringLiteral("/scripts/server"),
            {QStringLiteral("init"), base.path() + QStringLiteral("/server"), QStringLiteral("--quiet")});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() != 0, p.readAll().constData());

    const auto recorded = [&](const char* name) {
        QFile f(record + QLatin1Char('/') + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    };
    QCOMPARE(recorded("read"), QStringLiteral("readable"));
    QCOMPARE(recorded("mode"), QStringLiteral("600"));
    QVERIFY(!recorded("path").isEmpty());
    QVERIFY2(!QFileInfo::exists(recorded("path")), qPrintable(recorded("path")));
    QCOMPARE(
        QDir(base.path() + QStringLiteral("/tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
}

// qbank-server add-login refuses a login that exists and a name the server
// would cut, saying so, and makes nothing.
void TestServer::addLoginIsRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("words");
    QTest::newRow("exists") << kTeacher << "已经有登录角色“teacher”";
    QTest::newRow("too long") << QString(22, QChar(0x5f55)) << "太长";
}

void TestServer::addLoginIsRefused() {
    QFETCH(QString, name);
    QFETCH(QString, words);
    fixture::ProgramFolder folder;
    QString output;
    QVERIFY(serverTool({QStringLiteral("add-login"), name, QStringLiteral("student")}, &output, "password-1\n") != 0);
    QVERIFY2(output.contains(words), qPrintable(output));
    QVERIFY2(!output.contains(QStringLiteral("表、索引或视图")), qPrintable(output));
    Statement st =
        folder.db->prepare(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_roles WHERE rolname LIKE ? || '%'"));
    st.bind(1, name.left(21));
    QVERIFY(st.step());
    QCOMPARE(st.integer(0), name == kTeacher ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
