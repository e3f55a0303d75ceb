// Storing a test result while the other program holds the write lock longer
// than the connection waits: the student is told, nothing is stored behind
// their back, and "交 卷" stores the result once the lock is gone.

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/programfolder.h"
#include "practice/logic/login.h"
#include "practice/logic/settings.h"
#include "practice/testpage.h"
#include "processes.h"
#include "store/datamodule.h"
#include "tests/common/fixture.h"

class TestLockedStore : public QObject {
    Q_OBJECT

private slots:
    void lockedListIsReportedAndKept_data();
    void lockedListIsReportedAndKept();
};

namespace {

const QString kBank = QStringLiteral("模拟");

struct Fixture {
    // Each object is built on the one before it: the folder, the data module opened on it, the
    // login on the module, the page on the login. A failed login ends the run through qFatal,
    // since QVERIFY cannot leave a constructor with a result.
    Fixture() {
        fixture::makeProgramFolder(dir.path(), kBank, 3);
        platform::setProgramFolderForTesting(dir.path());
        dm = std::make_unique<store::DataModule>(dir.path());
        login = std::make_unique<practice::Login>(*dm);
        if (!login->open(kBank, QStringLiteral("张三"), nullptr)) qFatal("no bank");
        page = std::make_unique<practice::TestPage>(*login, nullptr);
    }
    ~Fixture() {
        // Taken down in reverse order, because the page was given the login by reference and the
        // login the module. Explicit resets also get this done before the program folder override
        // is cleared.
        page.reset();
        login.reset();
        dm.reset();
        platform::setProgramFolderForTesting(QString());
    }
    QString dbPath() const { return dir.path() + QStringLiteral("/data/tk.db"); }
    QPushButton* submit() const { return page->findChild<QPushButton*>(QStringLiteral("MlSkinButton7")); }
    qint64 results() { return robustness::rows(dm->db(), QStringLiteral("list")); }

    // Declared first and so destroyed last: the folder is removed only after the objects using it
    // are gone.
    QTemporaryDir dir;
    std::unique_ptr<store::DataModule> dm;
    std::unique_ptr<practice::Login> login;
    std::unique_ptr<practice::TestPage> page;
};

}  // namespace

void TestLockedStore::lockedListIsReportedAndKept_data() {
    QTest::addColumn<bool>("timedOut");
    QTest::newRow("submitted") << false;
    QTest::newRow("timed out") << true;
}

void TestLockedStore::lockedListIsReportedAndKept() {
    QFETCH(bool, timedOut);
    Fixture f;
    // Keeps the test short; the lower bound of 90 ms checked below belongs to this value and must
    // change with it.
    f.dm->db().setBusyTimeout(100);
    practice::Settings settings;
    settings.testCount = QStringLiteral("3");
    settings.testMinutes = QStringLiteral("0");
    QVERIFY(f.page->startTest(settings, {}));

    // The other program in the middle of a long write.
    store::Database other(f.dbPath());
    // EXCLUSIVE takes the lock at once instead of at the first write. The deletion after it is
    // undone by the ROLLBACK below, so the bank is whole again for the second submit.
    other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    other.exec(QStringLiteral("DELETE FROM ") + store::quoted(kBank));

    platform::DialogScript script;
    QElapsedTimer waited;
    waited.start();
    // The time-out row calls the timer's slot directly instead of letting time pass, and expects
    // guarded() to return false for the failed store.
    if (timedOut)
        QVERIFY(!platform::guarded(f.page.get(), [&] { f.page->tmr2Timer(); }));
    else
        f.submit()->click();
    QVERIFY(waited.elapsed() >= 90);  // it waited for the lock before giving up
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages[0].icon, platform::Icon::Error);
    QVERIFY2(script.messages[0].text.contains(QStringLiteral("另一个程序")), qPrintable(script.messages[0].text));
    // The test must still be open and the button usable, or the second click below could not store
    // the result.
    QVERIFY(f.page->running());
    QVERIFY(f.submit()->isEnabled());

    other.exec(QStringLiteral("ROLLBACK"));
    script.messages.clear();
    f.submit()->click();
    QVERIFY2(script.messages.isEmpty(), qPrintable(script.lastText()));
    QVERIFY(!f.page->running());
    // One row in all: the failed attempt left nothing behind and the retry stored the result once.
    QCOMPARE(f.results(), qint64(1));
    store::Query row = f.dm->db().query(QStringLiteral("SELECT * FROM list"));
    QCOMPARE(row.text(QStringLiteral("姓名")), QStringLiteral("张三"));
    QCOMPARE(row.integer(QStringLiteral("完成数量")), qint64(3));
}

QTEST_MAIN(TestLockedStore)
#include "tst_lockedstore.moc"
