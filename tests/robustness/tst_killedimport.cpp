// The authoring program killed in the middle of a long import: the import
// runs in one transaction, so the next opening of the file rolls it back and
// the bank is exactly as before.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "authoring/logic/excel.h"
#include "bench/bankgen.h"
#include "processes.h"

using robustness::Driver;

namespace {

const QString kBank = QStringLiteral("数学");
constexpr int kRows = 12000;

}  // namespace

class TestKilledImport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedImportChangesNothing_data();
    void killedImportChangesNothing();
    void killedAtAnyMomentIsAllOrNothing();

private:
    /// A fresh copy of the prepared database file in its own folder.
    QString freshDatabase(QTemporaryDir& dir) const {
        const QString path = dir.filePath(QStringLiteral("tk.db"));
        QFile::copy(m_template, path);
        return path;
    }

    QTemporaryDir m_dir;
    QString m_template;  // base, list with results, the bank 数学 of 300 questions
    QString m_workbook;  // 12,000 questions exported from another bank
};

void TestKilledImport::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_template = m_dir.filePath(QStringLiteral("template.db"));
    m_workbook = m_dir.filePath(QStringLiteral("大题库.xlsx"));
    store::Database db(m_template);
    bench::generateBank(db, kBank, 300, 7);
    bench::generateResults(db, {kBank}, 50);
    {
        store::Database source(m_dir.filePath(QStringLiteral("source.db")));
        bench::generateBank(source, QStringLiteral("物理"), kRows);
        authoring::exportBank(store::Bank(source, QStringLiteral("物理")), m_workbook);
    }
    QCOMPARE(authoring::worksheetNames(m_workbook), QStringList{QStringLiteral("Sheet1")});
}

void TestKilledImport::killedImportChangesNothing_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("killAt");
    QTest::addColumn<bool>("fileTouched");
    // From the middle on, the changed pages no longer fit SQLite's cache and
    // are already in the database file (their old content in the journal).
    QTest::newRow("emptying, first row") << "empty" << 1 << false;
    QTest::newRow("emptying, middle") << "empty" << kRows / 2 << true;
    QTest::newRow("emptying, last row") << "empty" << kRows << true;
    QTest::newRow("appending, middle") << "append" << kRows / 2 << true;
}

void TestKilledImport::killedImportChangesNothing() {
    QFETCH(QString, mode);
    QFETCH(int, killAt);
    QFETCH(bool, fileTouched);
    QTemporaryDir dir;
    const QString db = freshDatabase(dir);
    const QStringList before = robustness::dump(db);
    const QByteArray bytesBefore = robustness::fileBytes(db);

    {
        Driver importer(
            {QStringLiteral("import"), db, m_workbook, QStringLiteral("Sheet1"), kBank, mode, QString::number(killAt)});
        QVERIFY(importer.start());
        QCOMPARE(importer.waitFor(QStringLiteral("paused")), QStringLiteral("paused %1").arg(killAt));
        if (fileTouched) {
            QVERIFY(QFile::exists(db + QStringLiteral("-journal")));
            QVERIFY(robustness::fileBytes(db) != bytesBefore);
        }
        importer.kill();
        QCOMPARE(importer.process().exitStatus(), QProcess::CrashExit);
    }

    QCOMPARE(robustness::integrity(db), QStringLiteral("ok"));
    QCOMPARE(robustness::dump(db), before);

    // The file is fit for the next import.
    Driver again({QStringLiteral("import"), db, m_workbook, QStringLiteral("Sheet1"), kBank, mode});
    QVERIFY(again.start());
    QVERIFY2(again.finish(), qPrintable(again.lines().join(u'\n')));
    QCOMPARE(again.value(QStringLiteral("done")), QString::number(kRows));
    store::Database check(db);
    QCOMPARE(robustness::rows(check, kBank), qint64(mode == QLatin1String("empty") ? kRows : kRows + 300));
}

void TestKilledImport::killedAtAnyMomentIsAllOrNothing() {
    // Killed while it runs, at whatever row it has reached: the bank is
    // either as before or holds the whole import, never a part of it.
    for (int delay : {0, 50, 150}) {
        QTemporaryDir dir;
        const QString db = freshDatabase(dir);
        const QStringList before = robustness::dump(db);
        Driver importer(
            {QStringLiteral("import"), db, m_workbook, QStringLiteral("Sheet1"), kBank, QStringLiteral("append")});
        QVERIFY(importer.start());
        QVERIFY(!importer.waitFor(QStringLiteral("begun")).isEmpty());
        if (delay) importer.process().waitForFinished(delay);
        importer.kill();
        QCOMPARE(robustness::integrity(db), QStringLiteral("ok"));
        store::Database check(db);
        const qint64 count = robustness::rows(check, kBank);
        QVERIFY2(count == 300 || count == 300 + kRows, qPrintable(QString::number(count)));
        if (count == 300) QCOMPARE(robustness::dump(db), before);
    }
}

QTEST_GUILESS_MAIN(TestKilledImport)
#include "tst_killedimport.moc"
