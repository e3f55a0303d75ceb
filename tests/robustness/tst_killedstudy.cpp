// The practice program's study record when the program ends: answers handed
// to it more than a second before the program is killed are stored, and a
// normal end stores every one.

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "bench/bankgen.h"
#include "processes.h"
#include "store/study.h"

using robustness::Driver;

namespace {

const QString kBank = QStringLiteral("物理");
const QString kStudent = QStringLiteral("张三");

}  // namespace

class TestKilledStudy : public QObject {
    Q_OBJECT

private slots:
    void answersOutliveTheProgram_data();
    void answersOutliveTheProgram();
};

void TestKilledStudy::answersOutliveTheProgram_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("answers");
    QTest::newRow("killed a second after the last answer") << "wait" << 300;
    QTest::newRow("normal end right after the last answer") << "exit" << 3000;
}

void TestKilledStudy::answersOutliveTheProgram() {
    QFETCH(QString, ending);
    QFETCH(int, answers);
    QTemporaryDir dir;
    // SQLite creates a missing database file but not a missing folder, so data/ has to exist
    // before the bank is written.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data")));
    {
        // The block closes this connection before the driver starts, so the test itself holds no
        // lock on tk.db while the driver runs.
        store::Database db(dir.path() + QStringLiteral("/data/tk.db"));
        bench::generateBank(db, kBank, 50);
    }
    Driver driver({QStringLiteral("study"), dir.path(), kBank, kStudent, QString::number(answers), ending});
    QVERIFY(driver.start());
    QVERIFY2(!driver.waitFor(QStringLiteral("queued %1").arg(answers), 120000).isEmpty(),
             qPrintable(driver.lines().join(u'\n')));
    if (ending == QLatin1String("wait")) {
        QVERIFY(!driver.waitFor(QStringLiteral("waiting")).isEmpty());
        // The wait starts once the driver has reported "waiting", and its 1100 ms leave 100 ms
        // beyond the one second after which answers must be stored.
        QThread::msleep(1100);
        driver.kill();
    } else {
        QVERIFY2(driver.finish(), qPrintable(driver.lines().join(u'\n')));
    }
    // A killed driver never goes through finish(), so its output is searched for error lines here,
    // for both endings.
    for (const QString& line : driver.lines()) QVERIFY2(!line.startsWith(QStringLiteral("error")), qPrintable(line));
    auto study = store::openStudyStore(dir.path());
    QCOMPARE(study->totals({kBank, kStudent}).answers, answers);
    // The division is exact for both rows: 300 answers must give 100 right ones, 3000 must give
    // 1000.
    QCOMPARE(study->totals({kBank, kStudent}).right, answers / 3);
}

QTEST_GUILESS_MAIN(TestKilledStudy)
#include "tst_killedstudy.moc"
