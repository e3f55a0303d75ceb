// The two programs on one database file at the same time: the authoring side
// imports large workbooks (one transaction each, holding the write lock for
// its length) while the practice side reads banks and stores test results.
// Every result row must arrive; under this load no "database is locked".

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "authoring/logic/excel.h"
#include "bench/bankgen.h"
#include "processes.h"

using robustness::Driver;

class TestTwoProcesses : public QObject {
    Q_OBJECT

private slots:
    void resultsSurviveImports();
};

void TestTwoProcesses::resultsSurviveImports() {
    const QString bank = QStringLiteral("数学");
    constexpr int kQuestions = 6000;
    constexpr int kResults = 60;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("tk.db"));
    const QString workbook = dir.filePath(QStringLiteral("数学.xlsx"));
    {
        store::Database setup(db);
        bench::generateBank(setup, bank, kQuestions);
        bench::generateResults(setup, {bank}, 40);
        authoring::exportBank(store::Bank(setup, bank), workbook);
    }

    std::vector<std::unique_ptr<Driver>> imports;
    auto startImport = [&](const QStringList& extra) {
        imports.push_back(
            std::make_unique<Driver>(QStringList{QStringLiteral("import"), db, workbook, QStringLiteral("Sheet1"), bank,
                                                 QStringLiteral("empty")} +
                                     extra));
        return imports.back()->start();
    };
    // The import holds the write lock while it writes its rows; the first
    // one stops at its 100th row written for a second and a half, so that the
    // results start while it holds the lock on any machine, loaded or idle.
    QVERIFY(startImport({QStringLiteral("100"), QStringLiteral("1500")}));
    QVERIFY(!imports.back()->waitFor(QStringLiteral("holding")).isEmpty());

    Driver results({QStringLiteral("results"), db, bank, QStringLiteral("李四"), QString::number(kResults)});
    QVERIFY(results.start());
    // Import after import for as long as the results are being stored, with
    // the pause an author needs to confirm "导入成功" and start the next one.
    // (Back to back without any pause, a waiting connection may miss every
    // moment the lock is free: SQLite's busy wait polls.)
    // Without an event loop, a QProcess learns of its end only in a wait.
    QElapsedTimer pause;
    while (!results.process().waitForFinished(10)) {
        if (pause.isValid()) {
            if (pause.elapsed() >= 300) {
                QVERIFY(startImport({}));
                pause.invalidate();
            }
        } else if (imports.back()->process().waitForFinished(10)) {
            QVERIFY2(imports.back()->finish(), qPrintable(imports.back()->lines().join(u'\n')));
            pause.start();
        }
    }
    QVERIFY2(results.finish(), qPrintable(results.lines().join(u'\n')));
    for (auto& import : imports) {
        QVERIFY2(import->finish(), qPrintable(import->lines().join(u'\n')));
        QCOMPARE(import->value(QStringLiteral("done")), QString::number(kQuestions));
    }
    // How many imports ran meanwhile depends on the machine's load; that the
    // two overlapped is shown by the first row's wait below.
    QCOMPARE(results.value(QStringLiteral("stored")), QStringLiteral("1"));
    QVERIFY(results.lines().contains(QStringLiteral("done")));
    // The first row had to wait for the first import's commit.
    QVERIFY2(results.value(QStringLiteral("maxwait")).toInt() >= 20,
             qPrintable(results.value(QStringLiteral("maxwait"))));

    QCOMPARE(robustness::integrity(db), QStringLiteral("ok"));
    store::Database check(db);
    QCOMPARE(robustness::rows(check, bank), qint64(kQuestions));
    QCOMPARE(check.query(QStringLiteral("SELECT count(*) FROM list WHERE 姓名='李四'")).firstInt(), qint64(kResults));
    QCOMPARE(check.query(QStringLiteral("SELECT count(DISTINCT 完成数量) FROM list WHERE 姓名='李四'")).firstInt(),
             qint64(kResults));
    QCOMPARE(robustness::rows(check, QStringLiteral("list")), qint64(40 + kResults));
}

QTEST_GUILESS_MAIN(TestTwoProcesses)
#include "tst_twoprocesses.moc"
