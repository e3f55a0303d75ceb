// The authoring program killed while it writes a workbook: the workbook it
// replaces stays as it was, and what the export left beside it is removed at
// the next export into that folder, while files of the user and the file of
// an export still running stay.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "authoring/logic/excel.h"
#include "bench/bankgen.h"
#include "processes.h"
#include "workbook/workbook.h"

using robustness::Driver;

namespace {

const QString kBank = QStringLiteral("物理");
// Enough questions for the writing to last a while; sanitized code writes
// several times slower, so fewer do there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRows = 15000;
#else
constexpr int kRows = 60000;
#endif

// The names in `folder`, hidden ones included.
QStringList entries(const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
}

}  // namespace

class TestKilledExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void leftoversGoAtTheNextExport_data();
    void leftoversGoAtTheNextExport();
    void aRunningExportKeepsItsFile();

private:
    /// Starts an export of the bank into `workbook` and stops it (SIGKILL, or
    /// SIGSTOP with `stop`) once a file of its own has appeared beside the
    /// workbook and holds data; returns that file's name.
    QString interrupt(Driver& driver, const QString& workbook, bool stop);

    QTemporaryDir m_dir;
    QString m_db;
    QString m_tmp;  // the temporary folder of the driver processes
};

void TestKilledExport::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_db = m_dir.filePath(QStringLiteral("tk.db"));
    store::Database db(m_db);
    bench::generateBank(db, kBank, kRows);
    m_tmp = m_dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkdir(m_tmp));
}

QString TestKilledExport::interrupt(Driver& driver, const QString& workbook, bool stop) {
    const QString folder = QFileInfo(workbook).path();
    const QStringList before = entries(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), m_tmp);
    driver.process().setProcessEnvironment(env);
    if (!driver.start()) return {};
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        for (const QString& name : entries(folder)) {
            if (before.contains(name) || QFileInfo(QDir(folder).filePath(name)).size() < 65536) continue;
            ::kill(pid_t(driver.process().processId()), stop ? SIGSTOP : SIGKILL);
            if (!stop) driver.finish(10000);
            return name;
        }
        if (driver.process().waitForFinished(1)) break;
    }
    return {};
}

void TestKilledExport::leftoversGoAtTheNextExport_data() {
    QTest::addColumn<bool>("existing");
    QTest::newRow("into an existing workbook") << true;
    QTest::newRow("into a new workbook") << false;
}

void TestKilledExport::leftoversGoAtTheNextExport() {
    QFETCH(bool, existing);
    QTemporaryDir user;
    const QString workbook = user.filePath(QStringLiteral("物理题库.xlsx"));
    // The user's own files, among them a copy of a workbook under a name
    // like a temporary file's.
    writeFile(user.filePath(QStringLiteral("备注.txt")), "不要删除\n");
    QByteArray earlier;
    if (existing) {
        store::Database db(m_db);
        authoring::exportBank(store::Bank(db, kBank), workbook);
        earlier = robustness::fileBytes(workbook);
        writeFile(user.filePath(QStringLiteral("物理题库.xlsx.backup")), earlier);
        writeFile(user.filePath(QStringLiteral("物理题库.xlsx.Ab12Cd")), earlier);
        writeFile(user.filePath(QStringLiteral(".物理题库.xlsx.Ab12Cd")), earlier);
    }
    const QStringList users = entries(user.path());

    Driver killed({QStringLiteral("export"), m_db, kBank, workbook});
    const QString leftover = interrupt(killed, workbook, false);
    QVERIFY2(!leftover.isEmpty(), "the export ended before its file appeared");
    QCOMPARE(killed.process().exitStatus(), QProcess::CrashExit);
    QVERIFY(entries(user.path()).contains(leftover));
    QVERIFY2(leftover.startsWith(QLatin1Char('.')) && leftover.endsWith(QLatin1String(".qbank-part")),
             qPrintable(leftover));
    if (existing) QCOMPARE(robustness::fileBytes(workbook), earlier);
    // Nothing of the export's own in the temporary folder either.
    QCOMPARE(entries(m_tmp), QStringList());

    Driver again({QStringLiteral("export"), m_db, kBank, workbook});
    QVERIFY(again.start());
    QVERIFY(again.finish());
    QCOMPARE(again.lines(), QStringList{QStringLiteral("done")});
    QStringList expected = users;
    if (!expected.contains(QFileInfo(workbook).fileName())) expected << QFileInfo(workbook).fileName();
    expected.sort();
    QCOMPARE(entries(user.path()), expected);
    QCOMPARE(robustness::fileBytes(user.filePath(QStringLiteral("备注.txt"))), QByteArray("不要删除\n"));
    if (existing) QCOMPARE(robustness::fileBytes(user.filePath(QStringLiteral("物理题库.xlsx.backup"))), earlier);
    workbook::SheetReader reader(workbook, QStringLiteral("Sheet1"));
    while (reader.next()) {
    }
    QCOMPARE(reader.recordCount(), kRows);
}

void TestKilledExport::aRunningExportKeepsItsFile() {
    QTemporaryDir user;
    const QString first = user.filePath(QStringLiteral("甲.xlsx"));
    const QString second = user.filePath(QStringLiteral("乙.xlsx"));
    Driver stopped({QStringLiteral("export"), m_db, kBank, first});
    const QString running = interrupt(stopped, first, true);
    QVERIFY2(!running.isEmpty(), "the export ended before its file appeared");
    const QByteArray partial = robustness::fileBytes(user.filePath(running));

    // Another export into the folder meanwhile leaves the stopped one's file.
    Driver other({QStringLiteral("export"), m_db, kBank, second});
    QVERIFY(other.start());
    QVERIFY(other.finish());
    QVERIFY(entries(user.path()).contains(running));
    QCOMPARE(robustness::fileBytes(user.filePath(running)), partial);

    ::kill(pid_t(stopped.process().processId()), SIGCONT);
    QVERIFY(stopped.finish());
    QCOMPARE(stopped.lines(), QStringList{QStringLiteral("done")});
    QCOMPARE(entries(user.path()), (QStringList{QStringLiteral("乙.xlsx"), QStringLiteral("甲.xlsx")}));
    for (const QString& path : {first, second}) {
        workbook::SheetReader reader(path, QStringLiteral("Sheet1"));
        while (reader.next()) {
        }
        QCOMPARE(reader.recordCount(), kRows);
    }
}

QTEST_GUILESS_MAIN(TestKilledExport)
#include "tst_killedexport.moc"
