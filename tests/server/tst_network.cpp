// The classroom server on a host of its own: a network namespace made by the
// test, reached over a veth pair, whose link is cut in the middle of a mock
// test and joined again. Needs root (CI runs as root); skips otherwise.

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "store/datamodule.h"
#include "store/results.h"
#include "store/resultspool.h"
#include "tests/common/paths.h"

namespace {

// Runs `program` with `args`; true when it succeeded.
bool run(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script is told the build folder, the parent of the folder the test program lies in.
    env.insert(QStringLiteral("BUILD_DIR"), QFileInfo(testpaths::appDir()).path());
    p.setProcessEnvironment(env);
    // What the commands print goes straight into the test's own output, where the reason for a
    // failed step can be read.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    // A program that could not start, ran past two minutes, crashed or returned a code other than
    // 0 all count as failure.
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Splits at each single blank, so no argument may contain one and double blanks would give an
// empty argument.
bool ip(const QString& args) { return run(QStringLiteral("ip"), args.split(QLatin1Char(' '))); }

bool serverScript(const QStringList& args) {
    return run((testpaths::sourceDir() + QStringLiteral("/scripts/server")), args);
}

store::ResultRow row(const QString& name) {
    return {name, QStringLiteral("数学"), 30, QStringLiteral("及格"), 30, 0, QStringLiteral("00:10:00")};
}

// Keeps the order of the ranking, which the test compares as well as the names.
QStringList names(store::Results results) {
    QStringList out;
    for (const QStringList& r : results.ranking(store::RankingView::AllStudents, QString(), 1000)) out << r[0];
    return out;
}

}  // namespace

class TestNetwork : public QObject {
    Q_OBJECT

private slots:
    void linkCutInTheMiddleOfATest();
};

void TestNetwork::linkCutInTheMiddleOfATest() {
    if (geteuid() != 0) QSKIP("needs root to make a network namespace and a veth pair (ip netns); CI runs as root");
    const qint64 pid = QCoreApplication::applicationPid();
    const QString ns = QStringLiteral("qbank-n%1").arg(pid);
    // Linux allows 15 characters for an interface name; three letters and at most six digits stay
    // well inside.
    const QString hostEnd = QStringLiteral("qbh%1").arg(pid % 1000000);
    const QString serverEnd = QStringLiteral("qbs%1").arg(pid % 1000000);
    const QString net = QStringLiteral("10.213.%1.").arg(pid % 250);
    const QString serverAddress = net + QStringLiteral("1");
    const QString hostAddress = net + QStringLiteral("2");

    QTemporaryDir own;
    // QTemporaryDir makes a folder only its owner may enter. The execute bits let another user,
    // such as the one the server runs under, pass through to its own folder.
    QFile::setPermissions(own.path(), QFile::permissions(own.path()) | QFile::ExeOther | QFile::ExeGroup);
    const QString server = own.path() + QStringLiteral("/server");
    // Set before the first command, so a step that fails also cleans up. Results are ignored, as
    // some things may not exist yet. The server stops before its namespace goes, and both before
    // `own` deletes the folder.
    const auto cleanup = qScopeGuard([&] {
        serverScript({QStringLiteral("stop"), server});
        ip(QStringLiteral("netns del ") + ns);
        ip(QStringLiteral("link del ") + hostEnd);
    });
    QVERIFY(ip(QStringLiteral("netns add ") + ns));
    QVERIFY(ip(QStringLiteral("link add %1 type veth peer name %2").arg(hostEnd, serverEnd)));
    // Moved before it gets its address: an interface loses its addresses when it changes
    // namespace.
    QVERIFY(ip(QStringLiteral("link set %1 netns %2").arg(serverEnd, ns)));
    // A /30 holds four addresses, of which .1 and .2 are usable: just the two ends.
    QVERIFY(ip(QStringLiteral("addr add %1/30 dev %2").arg(hostAddress, hostEnd)));
    QVERIFY(ip(QStringLiteral("link set %1 up").arg(hostEnd)));
    QVERIFY(ip(QStringLiteral("netns exec %1 ip addr add %2/30 dev %3").arg(ns, serverAddress, serverEnd)));
    QVERIFY(ip(QStringLiteral("netns exec %1 ip link set %2 up").arg(ns, serverEnd)));
    QVERIFY(ip(QStringLiteral("netns exec %1 ip link set lo up").arg(ns)));
    // The address to listen on must already be up in the namespace, hence after the link commands.
    QVERIFY(serverScript({QStringLiteral("init"), server, QStringLiteral("--listen"), serverAddress,
                          QStringLiteral("--allow"), hostAddress + QStringLiteral("/32"), QStringLiteral("--netns"), ns,
                          QStringLiteral("--throwaway"), QStringLiteral("--quiet")}));

    QFile conf(server + QStringLiteral("/server.conf"));
    QVERIFY(conf.open(QIODevice::ReadOnly));
    store::Connect how;
    how.server.emplace();
    how.server->host = serverAddress;
    how.server->database = QStringLiteral("qbank");
    how.server->user = QStringLiteral("student");
    // Short, so that the attempts made over the cut link end soon.
    how.server->timeoutSeconds = 2;
    for (const QByteArray& line : conf.readAll().split('\n'))
        if (line.startsWith("port=")) how.server->port = line.mid(5).toInt();
    // Must be set before the module connects, for libpq takes the student's password from this
    // file.
    qputenv("PGPASSFILE", (server + QStringLiteral("/pgpass")).toLocal8Bit());

    QTemporaryDir data;
    store::DataModule dm(data.path(), how);
    QVERIFY2(dm.isOpen(), qPrintable(dm.openError()));
    QCOMPARE(dm.storeResult(row(QStringLiteral("一"))), store::ResultSaved::Stored);

    // The cable is pulled while a student is in a test: the result waits,
    // and the program does not hang on it.
    QVERIFY(ip(QStringLiteral("link set %1 down").arg(hostEnd)));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(dm.storeResult(row(QStringLiteral("二"))), store::ResultSaved::Spooled);
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
    // A second spool object on the same folder shows that the row is really on disk.
    QCOMPARE(store::ResultSpool(data.path()).count(), 1);

    QVERIFY(ip(QStringLiteral("link set %1 up").arg(hostEnd)));
    // Asking for the results first sends the waiting row, so both names are there, in the order
    // the tests ended.
    QCOMPARE(names(dm.results()), (QStringList{"一", "二"}));
    QCOMPARE(dm.spooledResults(), 0);
}

QTEST_GUILESS_MAIN(TestNetwork)
#include "tst_network.moc"
