// The real qed and prxd started on a damaged, read-only or missing database:
// they show their message and wait in the picker or login (where this test
// ends them), without crashing, without writing to the file and without
// making a data folder. The working-directory rule and qed without a data
// folder are covered by tests/authoring/tst_qedprocess.cpp.

#include <grp.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "bench/bankgen.h"
#include "processes.h"
#include "tests/common/paths.h"

using robustness::Driver;

namespace {

constexpr uid_t kNobody = 65534;

/// Runs a child as the unprivileged user when the test runs as root, for
/// whom no file is read-only. A child that cannot drop its rights ends
/// with code 77 at once.
void runAsNobody(QProcess& process) {
    process.setChildProcessModifier([] {
        if (::geteuid() != 0) return;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(77);
    });
}

/// CPU time used so far by process `pid` in clock ticks, or -1.
qint64 cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which sits in parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

/// Waits until the program has come to rest (its CPU time stands still, as
/// in a modal box waiting for the user), it ends, or 10 s have passed.
void waitUntilIdle(QProcess& process) {
    const QDeadlineTimer deadline(10000);
    qint64 last = -2;
    int quiet = 0;
    process.waitForFinished(400);
    while (process.state() == QProcess::Running && !deadline.hasExpired()) {
        const qint64 now = cpuTicks(process.processId());
        quiet = now == last ? quiet + 1 : 0;
        last = now;
        if (quiet >= 4) return;
        process.waitForFinished(100);
    }
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class TestDamagedDatabase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void programsSurviveDamage_data();
    void programsSurviveDamage();
    void readOnlyFileRefusesWritesClearly();

private:
    QTemporaryDir m_dir;
    QByteArray m_database;  // a sound file: base, list, the bank 数学
};

void TestDamagedDatabase::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("sound.db"));
    {
        store::Database db(path);
        bench::generateBank(db, QStringLiteral("数学"), 3000);
        bench::generateResults(db, {QStringLiteral("数学")}, 100);
    }
    m_database = robustness::fileBytes(path);
    QVERIFY(m_database.size() > 100000);
}

void TestDamagedDatabase::programsSurviveDamage_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("damage");
    for (const char* program : {"qed", "prxd"}) {
        for (const char* damage : {"truncated to half", "truncated in the header", "zero-length", "garbage",
                                   "read-only", "no data folder"}) {
            if (QByteArray(program) == "qed" && QByteArray(damage) == "no data folder") continue;
            QTest::addRow("%s, %s", program, damage) << program << damage;
        }
    }
}

void TestDamagedDatabase::programsSurviveDamage() {
    QFETCH(QString, program);
    QFETCH(QString, damage);
    QTemporaryDir root;
    QVERIFY(QFile::setPermissions(
        root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const QString folder = root.filePath(QStringLiteral("program"));
    const QString data = folder + QStringLiteral("/data");
    const QString file = data + QStringLiteral("/tk.db");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy((testpaths::appDir() + QStringLiteral("/")) + program, folder + u'/' + program));

    QByteArray content;
    if (damage == QLatin1String("truncated to half"))
        content = m_database.left(m_database.size() / 2);
    else if (damage == QLatin1String("truncated in the header"))
        content = m_database.left(60);
    else if (damage == QLatin1String("garbage"))
        content = QByteArray(50000, '\xA5');
    else if (damage == QLatin1String("read-only"))
        content = m_database;
    if (damage != QLatin1String("no data folder")) {
        QVERIFY(QDir().mkpath(data));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    const bool readOnly = damage == QLatin1String("read-only");
    // The temporary folder can only be removed once its data folder is writable again.
    const auto restore = qScopeGuard([&] {
        if (readOnly) QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (readOnly) {
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    }
    const QStringList before = entries(folder);
    const QStringList dataBefore = entries(data);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(root.path());
    process.setProgram(folder + u'/' + program);
    if (readOnly) runAsNobody(process);
    process.start();
    QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
    waitUntilIdle(process);
    const bool running = process.state() == QProcess::Running;
    if (running) {
        process.kill();
        process.waitForFinished(10000);
    }
    const QByteArray errors = process.readAllStandardError();
    if (!running) {
        QVERIFY2(process.exitCode() != 77, "cannot run the program as an unprivileged user");
        // Ending by itself is acceptable; dying of a signal is not.
        QVERIFY2(process.exitStatus() == QProcess::NormalExit, errors.constData());
    }

    QCOMPARE(entries(folder), before);
    if (damage == QLatin1String("no data folder")) {
        QVERIFY(!QFileInfo::exists(data));
    } else {
        QCOMPARE(entries(data), dataBefore);
        QCOMPARE(robustness::fileBytes(file), content);
    }
}

void TestDamagedDatabase::readOnlyFileRefusesWritesClearly() {
    // The student's result cannot go into a read-only file: the error says
    // so in words, and the file keeps every byte.
    QTemporaryDir root;
    QVERIFY(QFile::setPermissions(
        root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const QString file = root.filePath(QStringLiteral("tk.db"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(m_database);
    }
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadOther));

    Driver store({QStringLiteral("store"), file});
    runAsNobody(store.process());
    QVERIFY(store.start());
    const QString error = store.waitFor(QStringLiteral("error"));
    store.finish();
    QVERIFY2(store.process().exitCode() != 77, "cannot run the driver as an unprivileged user");
    QVERIFY2(error.contains(QStringLiteral("只读")), qPrintable(store.lines().join(u'\n')));
    QCOMPARE(robustness::fileBytes(file), m_database);
}

QTEST_GUILESS_MAIN(TestDamagedDatabase)
#include "tst_damageddatabase.moc"
