// Every window of both programs fits the small screens of school computer
// rooms: its least size, in the programs' own style, leaves room for a
// window manager's title bar on a screen of 1280 × 720, so a maximised
// window shows all of itself (pages that need more room scroll).

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLayout>
#include <QtTest>
#include <functional>

#include "authoring/assign.h"
#include "authoring/assignments.h"
#include "authoring/checkdb.h"
#include "authoring/classstats.h"
#include "authoring/duplicates.h"
#include "authoring/import.h"
#include "authoring/login.h"
#include "authoring/paper.h"
#include "authoring/qedmain.h"
#include "authoring/results.h"
#include "authoring/textimport.h"
#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "platform/server.h"
#include "practice/prxdlogin.h"
#include "practice/prxdmain.h"
#include "store/datamodule.h"
#include "tests/common/fixture.h"

namespace {

// The screen, less a title bar of 40 pixels.
const QSize kRoom(1280, 720 - 40);

// The least size `w` can be given: what its layout demands or what was set.
QSize leastSize(QWidget& w) {
    // Polishing applies the style and its fonts, on which the size hints depend. Activating the
    // layout then works out the minimum now, though the window has not been shown yet.
    w.ensurePolished();
    if (w.layout()) w.layout()->activate();
    // The larger value is taken for width and height separately, so a set minimum of 900 × 0 with
    // a hint of 700 × 500 counts as 900 × 500.
    return w.minimumSize().expandedTo(w.minimumSizeHint());
}

// Whether `w` is shown through a scroll area below `window` (and so may
// reach past the window's edge).
bool insideScrollArea(const QWidget* w, const QWidget* window) {
    // The walk starts at the parent, so a scroll area is not excused by being one itself: its
    // frame must still fit, and just what lies inside it may overhang.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

}  // namespace

class TestWindowSizes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { platform::initApplication(*qApp, QStringLiteral("博闻题库"), platform::Program::Authoring); }
    void init();
    void cleanup();
    void fitsSmallScreens_data();
    void fitsSmallScreens();

private:
    // The caller owns the window. A name that is not in the table makes `std::map::at` throw.
    std::unique_ptr<QWidget> make(const QString& window);
    // Declared before `m_dm`, so the folder is also destroyed after the data module that works in
    // it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<store::DataModule> m_dm;
};

// Runs before each data row, so no window sees what an earlier one wrote. The folder is filled
// before the data module is opened on it.
void TestWindowSizes::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    platform::setProgramFolderForTesting(m_dir->path());
    fixture::makeProgramFolder(m_dir->path(), QStringLiteral("数学"), 12);
    m_dm = std::make_unique<store::DataModule>(m_dir->path());
    // The same pupil and bank that `make` hands to the practice window.
    m_dm->db().exec(QStringLiteral("INSERT INTO list (姓名, 题库) VALUES ('张三', '数学')"));
}

void TestWindowSizes::cleanup() {
    // The data module goes first, while its folder still exists; the test's window, a local there,
    // is already gone by now.
    m_dm.reset();
    m_dir.reset();
    platform::setProgramFolderForTesting(QString());
}

std::unique_ptr<QWidget> TestWindowSizes::make(const QString& window) {
    const QString bank = QStringLiteral("数学");
    // The table holds recipes, not windows: just the chosen one is called, so one row of the test
    // builds one window.
    const std::map<QString, std::function<QWidget*()>> windows{
        {"qed picker", [&] { return new Tfrmqedlogin(*m_dm); }},
        {"qed editor", [&] { return new Tfrmqedmain(*m_dm, bank); }},
        {"qed import", [&] { return new Tfrmimport(*m_dm); }},
        {"qed text import",
         [&] {
             return new TdlgTextImport(
                 *m_dm, QStringLiteral("第一单元.txt"),
                 authoring::recognise(authoring::textLines(QStringLiteral("1. 题目\nA. 甲 B. 乙\n答案：A\n"))), bank);
         }},
        {"qed print paper", [&] { return new TdlgPrintPaper(*m_dm, bank, QString()); }},
        {"qed duplicates", [&] { return new Tfrmduplicates(*m_dm, bank); }},
        {"qed database check", [&] { return new Tfrmcheckdb(*m_dm, bank); }},
        {"qed class results", [&] { return new TdlgClassStats(authoring::ClassStats{}, bank); }},
        {"qed results",
         [&] {
             return new TdlgResults(m_dm.get(),
                                    authoring::ResultsTable({{"张三", bank, "30", "优秀", "29", "1", "00:18:00"}}));
         }},
        {"qed assign", [&] { return new TdlgAssign(*m_dm, bank, QString()); }},
        {"qed assignments", [&] { return new TdlgAssignments(*m_dm); }},
        {"server password",
         [&] {
             store::ServerSettings at;
             at.host = QStringLiteral("127.0.0.1");
             at.user = QStringLiteral("student");
             return new platform::ServerPasswordBox(at, QStringLiteral("服务器要求输入密码。"));
         }},
        {"prxd login", [&] { return new Tfrmprxlogin(*m_dm); }},
        {"prxd main", [&] { return new Tfrmprxmain(*m_dm, bank, QStringLiteral("张三")); }},
    };
    return std::unique_ptr<QWidget>(windows.at(window)());
}

void TestWindowSizes::fitsSmallScreens_data() {
    QTest::addColumn<QString>("window");
    // These names must match the keys in `make`. A window added there but not here goes untested
    // without any notice.
    for (const char* w : {"qed picker", "qed editor", "qed import", "qed text import", "qed print paper",
                          "qed duplicates", "qed database check", "qed class results", "qed results", "qed assign",
                          "qed assignments", "server password", "prxd login", "prxd main"})
        QTest::newRow(w) << QString::fromUtf8(w);
}

void TestWindowSizes::fitsSmallScreens() {
    QFETCH(QString, window);
    // Declared before the window and so destroyed after it, which keeps the script in place from
    // the window's constructor to its destructor.
    platform::DialogScript script;
    const std::unique_ptr<QWidget> w = make(window);
    const QSize least = leastSize(*w);
    QVERIFY2(least.width() <= kRoom.width() && least.height() <= kRoom.height(),
             qPrintable(QStringLiteral("%1 × %2").arg(least.width()).arg(least.height())));
    // Shown in that room, nothing reaches past its edge.
    w->resize(kRoom);
    // Shown after the resize, so the first layout on screen is already the one for 1280 × 680.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    for (QWidget* child : w->findChildren<QWidget*>()) {
        // Hidden children have no place on screen to judge, and a child that is a window has its
        // own position, not one inside `w`.
        if (!child->isVisible() || child->isWindow() || insideScrollArea(child, w.get())) continue;
        // A child's position is relative to its parent, so it is mapped to the window first. One
        // at x = 1200 and 100 wide would end at 1300 and fail in a width of 1280.
        const QRect r(child->mapTo(w.get(), QPoint(0, 0)), child->size());
        QVERIFY2(w->rect().contains(r), qPrintable(child->objectName()));
    }
}

// The widgets need a full QApplication, which this macro creates before `initTestCase` uses
// `qApp`.
QTEST_MAIN(TestWindowSizes)
#include "tst_windowsizes.moc"
