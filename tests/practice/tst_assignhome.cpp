/*
 * Drives the practice program's main window on its home page, where published assignments are
 * listed and started. A test publishes assignments into a temporary program folder first and opens
 * the window afterwards, then acts through the list, the start button and the test page's
 * controls, found by object name. What arrives after a delay, such as list rows, states and
 * scores, is polled with the QTRY macros, while page changes and refusals are checked right after
 * the click. Dialogs go to a DialogScript, so the number of messages is part of what a test
 * expects.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "practice/homepage.h"
#include "practice/logic/assignmentrun.h"
#include "practice/prxdmain.h"
#include "practice/testpage.h"
#include "store/datamodule.h"
#include "tests/practice/assignfixture.h"

using namespace assignfixture;

namespace {

/// The main window of 张三 on 作业, the user's own data folder in the
/// temporary folder.
struct Fixture {
    // The folder member has already created the bank by the time this body runs, so the data
    // module opens a complete program folder. Both redirections come before it, so that nothing is
    // looked up in the user's real folders first.
    Fixture() {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.dir.path() + QStringLiteral("/xdg")));
        platform::setProgramFolderForTesting(folder.dir.path());
        dm = std::make_unique<store::DataModule>(folder.dir.path());
    }
    // The window was given a reference to the data module and has to go before it. The overrides
    // are lifted after both, and the temporary folder, a member, is deleted last, when nothing
    // here uses its files any longer.
    ~Fixture() {
        window.reset();
        dm.reset();
        platform::setProgramFolderForTesting(QString());
        qunsetenv("XDG_DATA_HOME");
    }
    // Kept apart from the constructor so that a test can publish before the window exists.
    void open() { window = std::make_unique<Tfrmprxmain>(*dm, kBank, QStringLiteral("张三")); }
    template <typename T>
    T* get(const char* name) const {
        // A wrong name ends the whole run with the control's name, instead of handing the test a
        // null pointer to crash on.
        auto* w = window->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("missing control %s", name);
        return w;
    }
    QTreeWidget* list() const { return get<QTreeWidget>("lstAssignments"); }
    // A row that is not there gives four empty texts, so QTRY_COMPARE can poll a row while the
    // list is being refilled instead of following a null item.
    QStringList row(int i) const {
        QStringList out;
        for (int c = 0; c < 4; ++c)
            out << (i < list()->topLevelItemCount() ? list()->topLevelItem(i)->text(c) : QString());
        return out;
    }
    int page() const { return get<QStackedWidget>("MlSkinPageControl1")->currentIndex(); }

    Folder folder;
    std::unique_ptr<store::DataModule> dm;
    std::unique_ptr<Tfrmprxmain> window;
};

}  // namespace

class TestAssignHome : public QObject {
    Q_OBJECT

private slots:
    void noAssignments();
    void listsOpenAssignmentsAndStartsOne();
    void refusesAHandedInAssignment();
    void refusesAnAssignmentClosedMeanwhile();
    void handInKeptHereIsRecordedWhenSent();
};

void TestAssignHome::noAssignments() {
    Fixture f;
    f.open();
    auto* none = f.get<QLabel>("lblNoAssignments");
    // isVisibleTo() asks whether the widget would show if the window did. The window is not shown
    // in this test, so isVisible() would be false for everything.
    QVERIFY(f.get<QWidget>("panelAssignments")->isVisibleTo(f.window.get()));
    QVERIFY(none->isVisibleTo(f.window.get()));
    QCOMPARE(none->text(), QStringLiteral("暂无布置的测试"));
    QVERIFY(!f.list()->isVisibleTo(f.window.get()));
    QVERIFY(!f.get<QPushButton>("btnStartAssignment")->isVisibleTo(f.window.get()));
}

// Publishes four assignments, of which two are open at this moment, and follows one of them from
// its row to the test page and back.
void TestAssignHome::listsOpenAssignmentsAndStartsOne() {
    platform::DialogScript script;
    Fixture f;
    store::AssignmentRules closed = rules(20);
    // Opened an hour ago and closed a minute ago, so its whole period lies in the past.
    closed.closesAt = nowMs() - 60'000;
    f.folder.publish(QStringLiteral("已结束的"), closed);
    store::AssignmentRules later = rules(20);
    // Opens in an hour and closes in 24 hours, so its period has not begun.
    later.opensAt = nowMs() + 3600'000;
    f.folder.publish(QStringLiteral("还没开始的"), later);
    const store::Assignment timed = f.folder.publish(QStringLiteral("第二单元"), rules(45), paper(3, 10));
    f.folder.publish(QStringLiteral("周末作业"), rules(0));
    f.open();
    QTRY_COMPARE(f.list()->topLevelItemCount(), 2);
    QCOMPARE(f.list()->headerItem()->text(0), QStringLiteral("标题"));
    QCOMPARE(f.list()->headerItem()->text(1), QStringLiteral("截止时间"));
    QCOMPARE(f.list()->headerItem()->text(2), QStringLiteral("限时"));
    QCOMPARE(f.list()->headerItem()->text(3), QStringLiteral("状态"));
    // The order of the two rows is not assumed: the timed assignment is looked up by title, and
    // the other one is then row 1 - at, for example row 1 when at is 0.
    QStringList titles{f.row(0)[0], f.row(1)[0]};
    const int at = titles.indexOf(QStringLiteral("第二单元"));
    QVERIFY(at >= 0);
    QCOMPARE(f.row(at)[2], QStringLiteral("45 分钟"));
    QCOMPARE(f.row(at)[3], QStringLiteral("未开始作答"));
    QCOMPARE(f.row(at)[1],
             QDateTime::fromMSecsSinceEpoch(timed.rules.closesAt).toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    QCOMPARE(f.row(1 - at)[2], QStringLiteral("不限时"));
    QVERIFY(!f.get<QLabel>("lblNoAssignments")->isVisibleTo(f.window.get()));
    QCOMPARE(f.get<QPushButton>("btnStartAssignment")->text(), QStringLiteral("开始"));

    // Enter on the row starts it on the test page.
    f.list()->setCurrentItem(f.list()->topLevelItem(at));
    // A widget gets the focus only in a shown window, hence the wait before setFocus().
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.list()->setFocus();
    QTest::keyClick(f.list(), Qt::Key_Return);
    // Checked without polling: the start has to be finished when the key press returns.
    QCOMPARE(f.page(), int(Tfrmprxmain::Page::Test));
    QVERIFY(f.window->testPage()->assignment());
    QCOMPARE(f.window->testPage()->assignment()->assignment().id, timed.id);
    QCOMPARE(f.window->n(), 3);

    // Back home: the state follows.
    f.window->mlskncbtn1Click();
    // The same index is used as before the start, so this also relies on the refreshed list
    // keeping its order.
    QTRY_COMPARE(f.row(at)[3], QStringLiteral("作答中"));
    QVERIFY(script.messages.isEmpty());
}

// Hands in an empty paper and tries to start the same assignment again from its row.
void TestAssignHome::refusesAHandedInAssignment() {
    platform::DialogScript script;
    Fixture f;
    const store::Assignment a = f.folder.publish(QStringLiteral("一次"), rules(10, false), paper(2, 50));
    f.open();
    QTRY_COMPARE(f.list()->topLevelItemCount(), 1);
    f.get<QPushButton>("btnStartAssignment")->click();
    QCOMPARE(f.page(), int(Tfrmprxmain::Page::Test));
    // Nothing was ticked, so the two questions of 50 points give 0 of 100.
    f.window->findChild<QPushButton*>(QStringLiteral("MlSkinButton7"))->click();
    QTRY_COMPARE(f.window->findChild<QLabel*>(QStringLiteral("lblAssignmentScore"))->text(),
                 QStringLiteral("得分: 0 / 100  不及格"));
    f.window->mlskncbtn1Click();
    QTRY_COMPARE(f.row(0)[3], QStringLiteral("已交卷 (0)"));
    f.get<QPushButton>("btnStartAssignment")->click();
    QCOMPARE(f.page(), int(Tfrmprxmain::Page::Home));
    // One message in total means that the hand-in itself raised none and the refused start raised
    // exactly one.
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages.first().icon, platform::Icon::Error);
    QVERIFY(!script.lastText().isEmpty());
    Q_UNUSED(a);
}

void TestAssignHome::refusesAnAssignmentClosedMeanwhile() {
    platform::DialogScript script;
    Fixture f;
    const store::Assignment a = f.folder.publish(QStringLiteral("提前结束"), rules(10, false), paper(2, 50));
    f.open();
    QTRY_COMPARE(f.list()->topLevelItemCount(), 1);
    // The close is changed through a store of its own, behind the window's back. The row is still
    // on screen, so the click tests the check made at the start and not the filter of the list.
    f.folder.open()->setClose(a.id, nowMs() - 1000);  // the teacher's "提前结束"
    f.get<QPushButton>("btnStartAssignment")->click();
    QCOMPARE(f.page(), int(Tfrmprxmain::Page::Home));
    QVERIFY(!f.window->testPage()->assignment());
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages.first().icon, platform::Icon::Error);
    // The list shows it no more.
    QTRY_COMPARE(f.list()->topLevelItemCount(), 0);
    QVERIFY(f.get<QLabel>("lblNoAssignments")->isVisibleTo(f.window.get()));
}

// Takes a hand-in through a lost connection: kept on this computer, shown as waiting, then sent
// and recorded once the store is back.
void TestAssignHome::handInKeptHereIsRecordedWhenSent() {
    platform::DialogScript script;
    Fixture f;
    f.folder.publish(QStringLiteral("断线交卷"), rules(10, false), paper(2, 50));
    f.open();
    QTRY_COMPARE(f.list()->topLevelItemCount(), 1);
    f.get<QPushButton>("btnStartAssignment")->click();
    QCOMPARE(f.page(), int(Tfrmprxmain::Page::Test));

    // The store goes out of reach: data/assign.db cannot be opened.
    const QString path = store::assignPath(f.folder.dir.path());
    QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
    // A directory under the file's name cannot be opened as a database, and it also keeps a new,
    // empty database from being created there.
    QVERIFY(QDir().mkpath(path));
    // This is the box of option A. The options are not shuffled, so it is right for question 1,
    // while question 2 stays blank: 50 of 100 points once it is marked.
    f.get<QCheckBox>("MlSkinCheckBox5")->setChecked(true);
    f.get<QPushButton>("MlSkinButton6")->click();
    f.get<QPushButton>("MlSkinButton7")->click();
    auto* score = f.get<QLabel>("lblAssignmentScore");
    QTRY_COMPARE(score->text(), QStringLiteral("已交卷,等待提交"));
    QCOMPARE(script.messages.size(), 1);
    QVERIFY(script.lastText().contains(QStringLiteral("连接恢复后自动提交")));
    f.window->mlskncbtn1Click();
    auto* none = f.get<QLabel>("lblNoAssignments");
    QTRY_VERIFY(none->isVisibleTo(f.window.get()));
    QVERIFY2(none->text().startsWith(QStringLiteral("布置的测试暂时无法读取")), qPrintable(none->text()));
    const auto rows = [&] { return int(f.dm->db().query(QStringLiteral("SELECT count(*) FROM list")).firstInt()); };
    // A kept hand-in has no marking yet, so there is nothing to write as a result.
    QCOMPARE(rows(), 0);

    // Back: the next visit of the home page sends it; its result row and
    // the study record follow.
    // The tries of the home page are over.
    f.window->assignments()->writer().waitIdle();
    // Work on the writer and on the thread pool has to end before the path is swapped, or a try
    // could fall into the moment when neither the directory nor the file is there.
    QThreadPool::globalInstance()->waitForDone();
    // The directory has to go first, because QFile::rename() does not replace something that
    // already exists.
    QVERIFY(QDir(path).removeRecursively());
    QVERIFY(QFile::rename(path + QStringLiteral(".away"), path));
    f.window->mlskncbtn1Click();
    QTRY_COMPARE(rows(), 1);
    QTRY_COMPARE(f.row(0)[3], QStringLiteral("已交卷 (50)"));
    QCOMPARE(f.window->study().record().tests.size(), 1);
    // Still the one message from the hand-in: sending it later opens no further dialog.
    QCOMPARE(script.messages.size(), 1);
}

QTEST_MAIN(TestAssignHome)
#include "tst_assignhome.moc"
