// The classroom mode's own behaviour on a real server: what the teacher and
// the student roles may do (the server refuses the rest, in Chinese words
// naming the server), connecting (no server, no or a wrong password, a
// database the role may not reach, the password box), a connection lost and
// made again, and the result rows kept in the spool while the server is away
// (a server of the test's own, stopped and started).

#include <QDir>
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

// Runs scripts/server with `args`; true when it succeeded.
bool serverScript(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BUILD_DIR"), QFileInfo(testpaths::appDir()).path());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start((testpaths::sourceDir() + QStringLiteral("/scripts/server")), args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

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
    void passwordBoxIsAskedUntilRight();
    void lostConnectionIsMadeAgain();
    void resultSentTwiceIsStoredOnce();
    void copyIntoServerAndBack();
    void spoolKeepsResultsWhileTheServerIsAway();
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
    teacher->exec("ALTER TABLE qbank.\"物理\" RENAME TO \"物理二\"");
    teacher->exec("DROP TABLE qbank.\"物理二\"");
    QCOMPARE(store::Catalogue(*teacher).banks(), QStringList{bank});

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
    QTemporaryDir own;
    // The server's user (postgres, when the test runs as root) must reach it.
    QFile::setPermissions(own.path(), QFile::permissions(own.path()) | QFile::ExeOther | QFile::ExeGroup);
    const QString server = own.path() + QStringLiteral("/server");
    QVERIFY(serverScript({QStringLiteral("init"), server, QStringLiteral("--throwaway"), QStringLiteral("--quiet")}));
    const auto stopServer = qScopeGuard([&] { serverScript({QStringLiteral("stop"), server}); });
    QFile conf(server + QStringLiteral("/server.conf"));
    QVERIFY(conf.open(QIODevice::ReadOnly));
    store::Connect how;
    how.server.emplace();
    how.server->host = QStringLiteral("127.0.0.1");
    how.server->database = QStringLiteral("qbank");
    how.server->user = kStudent;
    for (const QByteArray& line : conf.readAll().split('\n'))
        if (line.startsWith("port=")) how.server->port = line.mid(5).toInt();
    const QByteArray passFile = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", (server + QStringLiteral("/pgpass")).toLocal8Bit());
    const auto restore = qScopeGuard([&] { qputenv("PGPASSFILE", passFile); });

    QTemporaryDir data;
    {
        store::DataModule dm(data.path(), how);
        QVERIFY2(dm.isOpen(), qPrintable(dm.openError()));
        int changes = 0;
        dm.spoolChanged = [&] { ++changes; };
        QCOMPARE(dm.storeResult(row(QStringLiteral("一"))), store::ResultSaved::Stored);

        QVERIFY(serverScript({QStringLiteral("stop"), server}));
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

        QVERIFY(serverScript({QStringLiteral("start"), server}));
        // The next action stores the rows kept, in order, before its own.
        QCOMPARE(names(dm.results()), (QStringList{"一", "二", "三", "四"}));
        QCOMPARE(dm.spooledResults(), 0);
        QVERIFY(!QFile::exists(store::ResultSpool(data.path()).path()));
        QCOMPARE(dm.storeResult(row(QStringLiteral("五"))), store::ResultSaved::Stored);
        QCOMPARE(names(dm.results()).size(), 5);
    }
}

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
