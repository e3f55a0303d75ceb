/*
 * Runs the test page, and briefly the ranking page, through their real widgets and slots against a
 * database in a temporary folder. Each test builds its own Fixture, starts a test with start(),
 * answers by setting controls and clicking buttons, then compares three places that must agree:
 * the grid, the records held by the page's MockTest, and the rows of the table list. Time is
 * simulated: a test adds to now and calls tmr3Timer for the clock or tmr2Timer for the countdown
 * instead of waiting. A DialogScript in scope collects messages and supplies answers to questions,
 * so no dialog stops a run.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <memory>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/programfolder.h"
#include "practice/logic/grading.h"
#include "practice/logic/login.h"
#include "practice/logic/settings.h"
#include "practice/logic/study.h"
#include "practice/rankingpage.h"
#include "practice/testpage.h"
#include "store/catalogue.h"
#include "store/datamodule.h"
#include "tests/common/fixture.h"

namespace {

const QString kBank = QStringLiteral("模拟");

// The stem comes out as 题目 followed by the id, which lets a test tell from the text on screen
// which question is shown.
store::Question question(int id, const QString& type, const QString& answer, const QString& picture = {}) {
    return fixture::numbered(id, type, answer, QStringLiteral("默认"), picture);
}

/// A program folder with the bank 模拟 of five questions of every type (and
/// the empty bank 空, and 图片 of one question with a missing picture), a
/// data module on it, and the test page of a student logged in on `bank` as
/// " 张三 ".
struct Fixture {
    // Builds from the bottom up: files, database content, data module, login, page. A failure ends
    // the run with qFatal, because a constructor has no result through which a test could notice
    // it.
    explicit Fixture(const QString& bank = kBank) {
        fixture::makeProgramFolder(dir.path());
        {
            // The inner block destroys this connection before the DataModule is created on the
            // same folder, so the banks are complete by the time the login reads them.
            store::Database db(dir.path() + QStringLiteral("/data/tk.db"));
            store::Catalogue catalogue(db);
            catalogue.create(kBank);
            fixture::addQuestions(db, kBank,
                                  {question(1, QStringLiteral("单选题"), QStringLiteral("A")),
                                   question(2, QStringLiteral("多选题"), QStringLiteral("AC")),
                                   question(3, QStringLiteral("判断题"), QStringLiteral("B")),
                                   question(4, QStringLiteral("单选题"), QStringLiteral("D")),
                                   question(5, QStringLiteral("多选题"), QStringLiteral("BCD"))});
            catalogue.create(QStringLiteral("填空"));
            // In a fill-in answer "|" separates the blanks and "/" the accepted alternatives:
            // H2O/水|氧气 means two blanks, the first taking either H2O or 水, the second 氧气. The
            // number of parts has to match the number of gaps in the stem set below.
            store::Question water = question(1, QStringLiteral("填空题"), QStringLiteral("H2O/水|氧气"));
            water.stem = QStringLiteral("水是____,助燃的是（ ）。");
            water.options = {};
            store::Question capital = question(2, QStringLiteral("填空题"), QStringLiteral("北京"));
            capital.stem = QStringLiteral("中国的首都是____。");
            capital.options = {};
            fixture::addQuestions(db, QStringLiteral("填空"), {water, capital});
            catalogue.create(QStringLiteral("空"));
            catalogue.create(QStringLiteral("图片"));
            fixture::addQuestion(
                db, QStringLiteral("图片"),
                question(1, QStringLiteral("单选题"), QStringLiteral("A"), QStringLiteral("图片\\1.jpg")));
        }
        // This setting lives outside the fixture, so the destructor has to undo it or the next
        // test would start with a folder that is gone.
        platform::setProgramFolderForTesting(dir.path());
        dm = std::make_unique<store::DataModule>(dir.path());
        login = std::make_unique<practice::Login>(*dm);
        QString problem;
        if (!login->open(bank, QStringLiteral(" 张三 "), &problem)) qFatal("no bank %s", qPrintable(problem));
        page = std::make_unique<practice::TestPage>(*login, nullptr);
        // The lambda reads now through this at each call, so adding to now is enough to move the
        // time. It also ties the tick source to this object's lifetime, which is why the
        // destructor removes it first.
        platform::setTickSourceForTesting([this] { return now; });
    }
    // Takes things down in the reverse order of their creation, since the page refers to the login
    // and the login to the data module. The explicit resets also put the program folder back only
    // after its users are gone, and before dir deletes the folder.
    ~Fixture() {
        platform::setTickSourceForTesting({});
        page.reset();
        login.reset();
        dm.reset();
        platform::setProgramFolderForTesting(QString());
    }

    // Finds a control by its object name and type. It aborts on a miss because QVERIFY returns
    // without a value and so can't be used in a function that returns a pointer; callers may use
    // the result unchecked.
    template <typename T>
    T* get(const char* name) const {
        auto* w = page->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("missing control %s", name);
        return w;
    }
    QTableView* grid() const { return get<QTableView>("AdvStringGrid1"); }
    // Rows count from 1 like the question numbers, columns from 0 like the model: cell(1, 1) reads
    // model index (0, 1), the state of question 1. AdvStringGrid1ClickCell uses the same row
    // numbers, with 0 for the header.
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const {
        return grid()->model()->index(row - 1, column).data(role);
    }
    // The state column holds "*" for a question not answered and nothing for one answered; once
    // the test has ended, answered questions show "√" or "X".
    QString mark(int row) const { return cell(row, 1).toString(); }
    QColor markColour(int row) const { return cell(row, 1, Qt::ForegroundRole).value<QColor>(); }
    const practice::MockTest& test() const { return page->test(); }
    // The order is that of the letters: index 0 is A and index 3 is D. ticked() and check() both
    // depend on it.
    std::array<QCheckBox*, 4> boxes() const {
        return {get<QCheckBox>("MlSkinCheckBox5"), get<QCheckBox>("MlSkinCheckBox6"), get<QCheckBox>("MlSkinCheckBox7"),
                get<QCheckBox>("MlSkinCheckBox8")};
    }
    // Letters come out in the order A to D whatever the order of the clicks, so the result can be
    // compared directly with a standard answer such as "AC".
    QString ticked() const {
        QString letters;
        for (int i = 0; i < 4; ++i)
            if (boxes()[i]->isChecked()) letters += QChar(u'A' + i);
        return letters;
    }
    QStringList optionTexts() const {
        return {get<QLabel>("MlSkinLabel22")->text(), get<QLabel>("MlSkinLabel21")->text(),
                get<QLabel>("MlSkinLabel20")->text(), get<QLabel>("MlSkinLabel3")->text()};
    }
    // Sets all four boxes, so it also clears those not named: after "BC", check("A") leaves only A
    // ticked. setChecked works on disabled and hidden boxes too, which the locked test makes use
    // of.
    void check(const QString& letters) {
        for (int i = 0; i < 4; ++i) boxes()[i]->setChecked(letters.contains(QChar(u'A' + i)));
    }
    /// A wrong answer to the question on screen: one letter, not the standard answer.
    QString wrongAnswer() const {
        // Two candidates are enough, since the standard answer can equal only one of them: "A"
        // gives "B", while "B" and "AC" give "A". The empty return after the loop is therefore not
        // reached.
        for (const QString l : {"A", "B"})
            if (test().stdans() != l) return l;
        return {};
    }
    // Goes through the button rather than the slot, so nothing is recorded while the button is
    // disabled: click() has no effect then.
    void confirm(const QString& letters) {
        check(letters);
        get<QPushButton>("MlSkinButton6")->click();
    }
    // Count and minutes are passed as text, the form in which the settings hold them, so a test
    // can also hand over text that is no number. The callback counts in shown how often the page
    // asked to be shown; a refused start must leave that count alone.
    bool start(const QString& count, const QString& minutes) {
        practice::Settings settings;
        settings.testCount = count;
        settings.testMinutes = minutes;
        return page->startTest(settings, [this] { ++shown; });
    }
    // The index i is the place in the list of records, from 0, and not the question number.
    // Question 1 answered rightly with A reads "1,A,d"; a wrong answer ends in "e".
    QString record(int i) const {
        const practice::AnswerRecord& r = test().records().at(i);
        return QStringLiteral("%1,%2,%3").arg(r.number).arg(r.answer, r.right ? "d" : "e");
    }
    int resultRows() const { return int(dm->db().query(QStringLiteral("SELECT count(*) FROM list")).firstInt()); }

    // Declared first and so destroyed last: the folder has to outlive everything that has files
    // open in it.
    QTemporaryDir dir;
    std::unique_ptr<store::DataModule> dm;
    std::unique_ptr<practice::Login> login;
    std::unique_ptr<practice::TestPage> page;
    // Milliseconds. Starting above 0 lets a test tell a start tick that was really read from one
    // left at its default.
    quint32 now = 1000;
    int shown = 0;
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. No state is kept in the class, so the order of the
// tests doesn't matter.
class TestTestPage : public QObject {
    Q_OBJECT

private slots:
    void controlsOfBothPages();
    void startBuildsTheTest();
    void answersRecordedAndRevisited();
    void submitStoresOneRowAndMarksGrid();
    void timeOut_data();
    void timeOut();
    void refusedStartChangesNothing_data();
    void refusedStartChangesNothing();
    void storeFailureIsReported_data();
    void storeFailureIsReported();
    void leavingThePageStopsTheTimers();
    void missingPictureIsReported();
    void untimedTestEndsOnlyBySubmission();
    void remindersAndUnansweredCheck();
    void finishedTestIsRecordedAndStarred();
    void submittingWaitsForNoWrite();
    void fillInQuestions();
};

// Checks the pages as built, before any test is started: the timers exist but rest, and "下一题" is
// disabled.
void TestTestPage::controlsOfBothPages() {
    Fixture f;
    const char* testControls[] = {
        "AdvStringGrid1", "MlSkinLabel27",   "MlSkinLabel24",   "MlSkinLabel23",   "MlSkinLabel26",
        "MlSkinMemo4",    "MlSkinCheckBox5", "MlSkinCheckBox6", "MlSkinCheckBox7", "MlSkinCheckBox8",
        "MlSkinLabel22",  "MlSkinLabel21",   "MlSkinLabel20",   "MlSkinLabel3",    "Image1",
        "MlSkinButton6",  "MlSkinButton5",   "MlSkinButton7",   "MlSkinLabel25",   "MlSkinProgressBar1",
    };
    for (const char* name : testControls) QVERIFY2(f.page->findChild<QWidget*>(QString::fromLatin1(name)), name);
    // Timers are no widgets, so they need a search of their own apart from the list above.
    for (const char* name : {"tmr2", "tmr3"}) {
        auto* timer = f.page->findChild<QTimer*>(QString::fromLatin1(name));
        QVERIFY2(timer, name);
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(!timer->isActive());
    }
    QCOMPARE(f.get<QLabel>("MlSkinLabel27")->text(), QStringLiteral("* 号-未做选择空格-已做选择"));
    QCOMPARE(f.get<QPushButton>("MlSkinButton6")->text(), QStringLiteral("确 定"));
    QCOMPARE(f.get<QPushButton>("MlSkinButton5")->text(), QStringLiteral("下一题"));
    QVERIFY(!f.get<QPushButton>("MlSkinButton5")->isEnabled());
    QCOMPARE(f.get<QPushButton>("MlSkinButton7")->text(), QStringLiteral("交 卷"));
    QCOMPARE(f.get<QProgressBar>("MlSkinProgressBar1")->text(), QStringLiteral("倒计时"));
    QCOMPARE(f.grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("序号"));
    QCOMPARE(f.grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("状态"));
    QCOMPARE(f.grid()->columnWidth(0), 42);
    QCOMPARE(f.grid()->columnWidth(1), 40);
    QCOMPARE(f.grid()->selectionBehavior(), QAbstractItemView::SelectRows);

    practice::RankingPage ranking(*f.login, nullptr);
    const char* rankingControls[] = {"AdvStringGrid2", "MlSkinLabel4",  "MlSkinSpinEdit1",
                                     "MlSkinLabel28",  "MlSkinLabel29", "MlSkinLabel30"};
    for (const char* name : rankingControls) QVERIFY2(ranking.findChild<QWidget*>(QString::fromLatin1(name)), name);
    auto* grid2 = ranking.findChild<QTableView*>(QStringLiteral("AdvStringGrid2"));
    const QStringList headers{"序号", "姓名", "题库", "题量", "成绩", "对题", "错题", "用时"};
    // Widths and headers are matched by position, so a new or moved column needs the same change
    // in both lists.
    const int widths[] = {97, 128, 131, 64, 68, 68, 121, 189};
    QCOMPARE(grid2->model()->columnCount(), 8);
    for (int c = 0; c < 8; ++c) {
        QCOMPARE(grid2->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
        QCOMPARE(grid2->columnWidth(c), widths[c]);
    }
    QCOMPARE(grid2->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(ranking.findChild<QSpinBox*>(QStringLiteral("MlSkinSpinEdit1"))->value(), 10);
    QCOMPARE(ranking.findChild<QLabel*>(QStringLiteral("MlSkinLabel4"))->text(), QStringLiteral("显示前      名"));
    QCOMPARE(ranking.findChild<QLabel*>(QStringLiteral("MlSkinLabel30"))->cursor().shape(), Qt::PointingHandCursor);
}

void TestTestPage::startBuildsTheTest() {
    Fixture f;
    // Set up before the start, because the first progress text is sent while the test is being
    // started.
    QSignalSpy progress(f.page.get(), &practice::TestPage::progressText);
    // A count above the bank is capped at the bank.
    QVERIFY(f.start(QStringLiteral("30"), QStringLiteral("10")));
    QCOMPARE(f.shown, 1);
    QCOMPARE(f.test().n(), 5);
    QCOMPARE(f.grid()->model()->rowCount(), 5);
    QStringList picked;
    for (int k = 1; k <= 5; ++k) {
        QCOMPARE(f.cell(k, 0).toString(), QString::number(k));
        QCOMPARE(f.cell(k, 0, Qt::ForegroundRole).value<QColor>(), QColor(71, 196, 255));
        QCOMPARE(f.cell(k, 0, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(f.cell(k, 1, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(f.mark(k), QStringLiteral("*"));
        picked << f.test().id(k);
    }
    // The order in which questions are drawn is not assumed: sorting makes the comparison say only
    // that each question of the bank was picked exactly once.
    picked.sort();
    QCOMPARE(picked, f.login->ids());
    QCOMPARE(f.test().cur(), 0);
    QCOMPARE(f.test().starttick(), quint32(1000));
    // Ten minutes are 600 seconds, and the progress bar takes the same number as its maximum.
    QCOMPARE(f.test().testsecs(), 600);
    QCOMPARE(f.get<QProgressBar>("MlSkinProgressBar1")->maximum(), 600);
    QCOMPARE(f.get<QLabel>("MlSkinLabel23")->text(), QStringLiteral("1"));
    QCOMPARE(f.get<QLabel>("MlSkinLabel25")->text(), QStringLiteral("00:00:00"));
    QVERIFY(f.page->findChild<QTimer*>(QStringLiteral("tmr2"))->isActive());
    QVERIFY(f.page->findChild<QTimer*>(QStringLiteral("tmr3"))->isActive());
    QCOMPARE(progress.last().first().toString(), QStringLiteral("当前测试题量: 1 / 5"));

    // Walk the test: C. and D. only for questions that are not true/false,
    // and the boxes never exclude each other.
    for (int k = 1; k <= 5; ++k) {
        f.page->AdvStringGrid1ClickCell(k, 1);
        const QString type = f.get<QLabel>("MlSkinLabel26")->text();
        const QString id = f.test().id(k);
        QCOMPARE(f.get<QPlainTextEdit>("MlSkinMemo4")->toPlainText(), QStringLiteral("题目") + id);
        const bool trueFalse = type == QStringLiteral("(判断题)");
        QCOMPARE(trueFalse, id == QStringLiteral("3"));
        // isHidden() tells whether the box itself was hidden. isVisible() would be false for every
        // box here, because the page is never shown in this test.
        QCOMPARE(f.boxes()[2]->isHidden(), trueFalse);
        QCOMPARE(f.boxes()[3]->isHidden(), trueFalse);
        f.boxes()[0]->click();
        f.boxes()[1]->click();
        QCOMPARE(f.ticked(), QStringLiteral("AB"));
    }
    QCOMPARE(progress.last().first().toString(), QStringLiteral("当前测试题量: 5 / 5"));

    // "下一题" on the last question only disables itself.
    f.confirm(QStringLiteral("A"));
    f.get<QPushButton>("MlSkinButton5")->click();
    // cur() counts from 0, so 4 is question 5 of 5: the click neither moved on nor wrapped round
    // to the first question. The selected row below is a model row and counts from 0 as well.
    QCOMPARE(f.test().cur(), 4);
    QVERIFY(!f.get<QPushButton>("MlSkinButton5")->isEnabled());
    QVERIFY(f.grid()->selectionModel()->isRowSelected(4, {}));
}

void TestTestPage::answersRecordedAndRevisited() {
    Fixture f;
    QVERIFY(f.start(QStringLiteral("3"), QStringLiteral("10")));
    auto* next = f.get<QPushButton>("MlSkinButton5");

    // Taken from the running test and not from the bank, since it isn't known which question comes
    // first. The option texts are kept to prove later that a revisit doesn't rearrange them.
    const QString right1 = f.test().stdans();
    const QStringList options1 = f.optionTexts();
    f.confirm(right1);
    QCOMPARE(f.mark(1), QString());
    QCOMPARE(f.mark(2), QStringLiteral("*"));
    QCOMPARE(f.test().records().size(), 1);
    QCOMPARE(f.record(0), QStringLiteral("1,%1,d").arg(right1));
    QCOMPARE(f.test().rightnum(), 1);
    QVERIFY(next->isEnabled());

    next->click();
    QVERIFY(!next->isEnabled());
    QCOMPARE(f.test().cur(), 1);
    QCOMPARE(f.get<QLabel>("MlSkinLabel23")->text(), QStringLiteral("2"));
    QCOMPARE(f.ticked(), QString());
    const QString wrong2 = f.wrongAnswer();
    f.confirm(wrong2);
    QCOMPARE(f.test().records().size(), 2);
    QCOMPARE(f.record(1), QStringLiteral("2,%1,e").arg(wrong2));

    // A grid click shows question 1 again with the same options and its answer.
    f.page->AdvStringGrid1ClickCell(1, 0);
    QCOMPARE(f.test().cur(), 0);
    QCOMPARE(f.get<QLabel>("MlSkinLabel23")->text(), QStringLiteral("1"));
    QCOMPARE(f.optionTexts(), options1);
    QCOMPARE(f.ticked(), right1);
    QVERIFY(next->isEnabled());  // a revisit leaves "下一题" as it was

    // Changing the answer replaces the record: one record per question.
    f.confirm(f.wrongAnswer());
    QCOMPARE(f.test().records().size(), 2);
    QVERIFY(f.record(0).endsWith(QStringLiteral(",e")));
    // Before the change the counts were one right and one wrong. Replacing the right answer has to
    // take it out of the first count as well as add it to the second, giving 0 and 2.
    QCOMPARE(f.test().rightnum(), 0);
    QCOMPARE(f.test().wrongnum(), 2);

    // Question 3, never confirmed, comes back with no box ticked.
    f.page->AdvStringGrid1ClickCell(3, 0);
    QCOMPARE(f.ticked(), QString());
    QCOMPARE(f.mark(3), QStringLiteral("*"));

    // The header row is no question.
    f.page->AdvStringGrid1ClickCell(0, 0);
    QCOMPARE(f.test().cur(), 2);

    // A click on the grid itself: row 2 is question 2.
    const QModelIndex row2 = f.grid()->model()->index(1, 1);
    // A real mouse event on the viewport also checks that the grid is connected to the page, which
    // the direct calls of AdvStringGrid1ClickCell pass by.
    QTest::mouseClick(f.grid()->viewport(), Qt::LeftButton, {}, f.grid()->visualRect(row2).center());
    QCOMPARE(f.test().cur(), 1);
    QCOMPARE(f.ticked(), wrong2);
}

void TestTestPage::submitStoresOneRowAndMarksGrid() {
    Fixture f;
    platform::DialogScript script;
    QVERIFY(f.start(QStringLiteral("3"), QStringLiteral("10")));
    const QString right1 = f.test().stdans();
    f.confirm(right1);
    f.get<QPushButton>("MlSkinButton5")->click();
    f.confirm(f.wrongAnswer());

    // 65,400 ms after the start the clock shows 65 whole seconds, 00:01:05. Adding to now alone
    // changes nothing on screen; the label follows when tmr3Timer runs.
    f.now += 65'400;
    f.page->tmr3Timer();
    QCOMPARE(f.get<QLabel>("MlSkinLabel25")->text(), QStringLiteral("00:01:05"));

    f.get<QPushButton>("MlSkinButton7")->click();
    QVERIFY(script.messages.isEmpty());
    QVERIFY(!f.page->findChild<QTimer*>(QStringLiteral("tmr2"))->isActive());
    QVERIFY(!f.page->findChild<QTimer*>(QStringLiteral("tmr3"))->isActive());

    auto q = f.dm->db().query(QStringLiteral("SELECT * FROM list"));
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.text(QStringLiteral("姓名")), QStringLiteral("张三"));
    QCOMPARE(q.text(QStringLiteral("题库")), kBank);
    // The stored size is that of the whole test, 3, while right and wrong add up to 2: question 3
    // was never answered and counts in neither column.
    QCOMPARE(q.integer(QStringLiteral("完成数量")), 3);
    QCOMPARE(q.text(QStringLiteral("成绩")), QStringLiteral("不及格"));
    QCOMPARE(q.integer(QStringLiteral("对题")), 1);
    QCOMPARE(q.integer(QStringLiteral("错题")), 1);
    QCOMPARE(q.text(QStringLiteral("完成时间")), QStringLiteral("00:01:05"));

    QCOMPARE(f.mark(1), QStringLiteral("√"));
    QCOMPARE(f.markColour(1), QColor(0, 255, 0));
    QCOMPARE(f.mark(2), QStringLiteral("X"));
    QCOMPARE(f.markColour(2), QColor(255, 0, 0));
    QCOMPARE(f.mark(3), QStringLiteral("*"));

    // The ended test is locked: no second row, no further records.
    QVERIFY(!f.get<QPushButton>("MlSkinButton6")->isEnabled());
    QVERIFY(!f.get<QPushButton>("MlSkinButton7")->isEnabled());
    // Calling the slots directly gets past the disabled buttons and shows that the slots
    // themselves refuse once the test has ended. Ticking a box first makes sure that there would
    // be an answer to record.
    f.page->MlSkinButton7Click();
    f.page->AdvStringGrid1ClickCell(3, 0);
    f.check(QStringLiteral("A"));
    f.page->MlSkinButton6Click();
    QCOMPARE(f.resultRows(), 1);
    QCOMPARE(f.test().records().size(), 2);
    QCOMPARE(f.mark(3), QStringLiteral("*"));

    // ...but still lets the student review the answers.
    f.page->AdvStringGrid1ClickCell(1, 0);
    QCOMPARE(f.ticked(), right1);
    QCOMPARE(f.mark(1), QStringLiteral("√"));

    // A new test starts clean and unlocked.
    QVERIFY(f.start(QStringLiteral("3"), QStringLiteral("10")));
    QVERIFY(f.test().records().isEmpty());
    QCOMPARE(f.test().rightnum() + f.test().wrongnum(), 0);
    QCOMPARE(f.mark(1), QStringLiteral("*"));
    QVERIFY(f.get<QPushButton>("MlSkinButton6")->isEnabled());
}

// ticks is the number of countdown calls up to and including the one that ends the test: one
// minute takes 60, and zero minutes still needs one, so the test isn't over during the start
// itself.
void TestTestPage::timeOut_data() {
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<int>("ticks");
    QTest::newRow("one minute") << "1" << 60;
    QTest::newRow("zero minutes") << "0" << 1;
}

void TestTestPage::timeOut() {
    QFETCH(QString, minutes);
    QFETCH(int, ticks);
    Fixture f;
    QVERIFY(f.start(QStringLiteral("2"), minutes));
    f.confirm(f.test().stdans());
    // 1500 ms are stored as 00:00:01, so part of a second is cut off and not rounded. The clock
    // and the countdown are independent: the 60 countdown ticks below add nothing to the time
    // stored.
    f.now += 1500;
    f.page->tmr3Timer();

    platform::DialogScript script;
    // The value -1 can't be a row count, so it would show that the message never came.
    int rowsAtMessage = -1;
    QString markAtMessage;
    // Runs at the moment the message appears and captures the state then. This proves that the row
    // is stored and the grid marked before the student sees the message, not merely by the time
    // the slot returns.
    script.onMessage = [&](const platform::DialogScript::Message&) {
        rowsAtMessage = f.resultRows();
        markAtMessage = f.mark(1);
    };
    // Stops one tick short of the end: 59 calls leave the bar at 1 for one minute, and for zero
    // minutes the loop doesn't run and the bar stands at 0. Both tests must still be running.
    for (int i = 1; i < ticks; ++i) f.page->tmr2Timer();
    QCOMPARE(f.resultRows(), 0);
    QVERIFY(f.page->running());
    QCOMPARE(f.get<QProgressBar>("MlSkinProgressBar1")->value(), ticks > 1 ? 1 : 0);

    f.page->tmr2Timer();
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages[0].text, QStringLiteral("测试完成!\r\n共 2 题,答对 1 道题,答错 0 道题.成绩: 不及格\r\n"
                                                     "请继续努力!加油!"));
    QCOMPARE(script.messages[0].icon, platform::Icon::Success);
    QCOMPARE(rowsAtMessage, 1);
    QCOMPARE(markAtMessage, QStringLiteral("√"));
    QCOMPARE(f.mark(2), QStringLiteral("*"));
    QCOMPARE(f.get<QProgressBar>("MlSkinProgressBar1")->value(), 0);
    QVERIFY(!f.page->findChild<QTimer*>(QStringLiteral("tmr2"))->isActive());
    QVERIFY(!f.page->findChild<QTimer*>(QStringLiteral("tmr3"))->isActive());
    auto q = f.dm->db().query(QStringLiteral("SELECT 完成时间, 对题, 错题 FROM list"));
    QCOMPARE(q.text(QStringLiteral("完成时间")), QStringLiteral("00:00:01"));

    // A stray tick after the ending does nothing more.
    f.page->tmr2Timer();
    QCOMPARE(f.resultRows(), 1);
    QCOMPARE(script.messages.size(), 1);
}

// The rows on the filled bank each have one unusable setting; the last row has usable settings and
// is refused for its empty bank.
void TestTestPage::refusedStartChangesNothing_data() {
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("bank");
    QTest::newRow("count no number") << "三十"
                                     << "45" << kBank;
    QTest::newRow("count zero") << "0"
                                << "45" << kBank;
    QTest::newRow("count negative") << "-2"
                                    << "45" << kBank;
    QTest::newRow("time no number") << "5"
                                    << "4.5" << kBank;
    QTest::newRow("empty bank") << "5"
                                << "45"
                                << "空";
}

void TestTestPage::refusedStartChangesNothing() {
    QFETCH(QString, count);
    QFETCH(QString, minutes);
    QFETCH(QString, bank);
    Fixture f(bank);
    auto* tmr2 = f.page->findChild<QTimer*>(QStringLiteral("tmr2"));
    auto* tmr3 = f.page->findChild<QTimer*>(QStringLiteral("tmr3"));
    // A test running on the bank (none on an empty one): a refused start leaves it as it is.
    const bool running = f.login->total() > 0;
    if (running) {
        QVERIFY(f.start(QStringLiteral("3"), QStringLiteral("10")));
        // Moves the running test away from its starting state, with one record, the second
        // question and a clock at three seconds, so that a refused start which reset any of these
        // would be noticed.
        f.confirm(f.test().stdans());
        f.get<QPushButton>("MlSkinButton5")->click();
        f.now += 3000;
        f.page->tmr2Timer();
        f.page->tmr3Timer();
    }
    const QStringList records = running ? QStringList{f.record(0)} : QStringList();
    const int n = f.test().n(), cur = f.test().cur(), secs = f.test().testsecs();
    // An empty bank never gets a test, so there is no current question to ask for; the same
    // condition guards the comparisons further down.
    const QString id = running ? f.test().currentId() : QString();
    const QString clock = f.get<QLabel>("MlSkinLabel25")->text();
    const int shown = f.shown;

    platform::DialogScript script;
    QVERIFY(!f.start(count, minutes));
    QCOMPARE(f.shown, shown);
    QCOMPARE(script.messages.size(), 1);
    QVERIFY(!script.messages[0].text.isEmpty());
    QCOMPARE(f.test().records().size(), records.size());
    if (running) QCOMPARE(f.record(0), records[0]);
    QCOMPARE(f.test().n(), n);
    QCOMPARE(f.test().cur(), cur);
    QCOMPARE(f.test().testsecs(), secs);
    if (running) QCOMPARE(f.test().currentId(), id);
    QCOMPARE(f.get<QLabel>("MlSkinLabel25")->text(), clock);
    QCOMPARE(f.grid()->model()->rowCount(), n);
    // One value serves both cases: the timers of a running test must go on, and those of a page
    // without a test must not have been started.
    QCOMPARE(tmr2->isActive(), running);
    QCOMPARE(tmr3->isActive(), running);
    QCOMPARE(f.page->running(), running);
}

void TestTestPage::storeFailureIsReported_data() {
    QTest::addColumn<bool>("timedOut");
    QTest::newRow("submitted") << false;
    QTest::newRow("timed out") << true;
}

void TestTestPage::storeFailureIsReported() {
    QFETCH(bool, timedOut);
    Fixture f;
    // Zero minutes let a single countdown tick end the test, so both rows reach their ending in
    // one step.
    QVERIFY(f.start(QStringLiteral("2"), QStringLiteral("0")));
    f.confirm(f.test().stdans());
    // Without the table the insert fails for real, inside the page's own storing code.
    f.dm->db().exec(QStringLiteral("DROP TABLE list"));

    platform::DialogScript script;
    // Called directly, the slot lets the failure out to its caller. guarded catches it, shows the
    // message and returns false, so both branches end with one error message.
    if (timedOut)
        QVERIFY(!platform::guarded(f.page.get(), [&] { f.page->tmr2Timer(); }));
    else
        f.get<QPushButton>("MlSkinButton7")->click();
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages[0].icon, platform::Icon::Error);
    QVERIFY(script.messages[0].text.contains(QStringLiteral("list")));
    // The manual ending marks before it stores; the time-out ending stores first.
    QCOMPARE(f.mark(1), timedOut ? QString() : QStringLiteral("√"));
    // Nothing was stored, so the test can still be submitted.
    QVERIFY(f.page->running());
    QVERIFY(f.get<QPushButton>("MlSkinButton7")->isEnabled());

    // With the table back, a second submission has to succeed and store exactly one row. This
    // holds after a failed time-out too, where the test is then ended by hand.
    f.dm->db().exec(
        QStringLiteral("CREATE TABLE list (姓名 TEXT, 题库 TEXT, 完成数量 INTEGER,"
                       " 成绩 TEXT, 对题 INTEGER, 错题 INTEGER, 完成时间 TEXT)"));
    script.messages.clear();
    f.get<QPushButton>("MlSkinButton7")->click();
    QVERIFY(script.messages.isEmpty());
    QCOMPARE(f.resultRows(), 1);
    QVERIFY(!f.page->running());
}

void TestTestPage::leavingThePageStopsTheTimers() {
    QWidget window;  // outlives the page, which the fixture deletes
    Fixture f;
    // The page has to be visible before hide() can be a real change, so it is put into a window
    // that is shown.
    f.page->setParent(&window);
    window.show();
    QVERIFY(f.start(QStringLiteral("2"), QStringLiteral("10")));
    QVERIFY(f.page->findChild<QTimer*>(QStringLiteral("tmr2"))->isActive());
    f.page->hide();
    QVERIFY(!f.page->findChild<QTimer*>(QStringLiteral("tmr2"))->isActive());
    QVERIFY(!f.page->findChild<QTimer*>(QStringLiteral("tmr3"))->isActive());
    QCOMPARE(f.resultRows(), 0);
}

void TestTestPage::missingPictureIsReported() {
    Fixture f(QStringLiteral("图片"));

    platform::DialogScript script;
    // A missing picture is no reason to refuse: the start succeeds, and the message comes during
    // it because the first question is shown at once. The text names the picture as it is stored,
    // backslash included.
    QVERIFY(f.start(QStringLiteral("1"), QStringLiteral("10")));
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages[0].text, QStringLiteral("打开图片图片\\1.jpg错误,请检查文件是否存在!"));
    QCOMPARE(f.get<QPlainTextEdit>("MlSkinMemo4")->toPlainText(), QStringLiteral("题目1"));
    QVERIFY(f.get<QLabel>("Image1")->pixmap().isNull());
}

void TestTestPage::untimedTestEndsOnlyBySubmission() {
    Fixture f;
    platform::DialogScript script;
    // Minutes of -1 mean no limit, unlike 0, which ends the test at the first tick.
    QVERIFY(f.start("3", "-1"));
    auto* bar = f.get<QProgressBar>("MlSkinProgressBar1");
    QCOMPARE(bar->text(), QStringLiteral("不限时"));
    // 200 rounds of one second give 00:03:20 on the clock, while the same number of countdown
    // ticks must neither end the test nor change the text of the bar.
    for (int second = 0; second < 200; ++second) {
        f.now += 1000;
        f.page->tmr2Timer();
        f.page->tmr3Timer();
    }
    QVERIFY(f.page->running());
    QCOMPARE(bar->text(), QStringLiteral("不限时"));
    QCOMPARE(f.get<QLabel>("MlSkinLabel25")->text(), QStringLiteral("00:03:20"));  // the clock counts up
    QVERIFY(script.messages.isEmpty());
    f.get<QPushButton>("MlSkinButton7")->click();
    QVERIFY(!f.page->running());
    QCOMPARE(f.resultRows(), 1);
    // The next timed test shows its countdown again.
    QVERIFY(f.start("3", "10"));
    QCOMPARE(bar->text(), QStringLiteral("倒计时"));
}

void TestTestPage::remindersAndUnansweredCheck() {
    Fixture f;
    practice::StudySettings settings;
    // The page keeps the pointer and reads the settings when it needs them: the changes made
    // further down take effect without another call of setStudy. A null study means that nothing
    // is recorded.
    f.page->setStudy(nullptr, &settings);
    platform::DialogScript script;
    auto* reminder = f.get<QLabel>("lblTestReminder");
    QVERIFY(f.start("3", "6"));
    // Six minutes are 360 seconds; after 60 ticks 300 are left, which is the five-minute reminder.
    for (int second = 0; second < 60; ++second) f.page->tmr2Timer();
    // isVisibleTo asks whether the label would show if the page did, which is needed because the
    // page itself is not shown here.
    QVERIFY(reminder->isVisibleTo(f.page.get()));
    QCOMPARE(reminder->text(), QStringLiteral("还剩 5 分钟"));
    QVERIFY(script.messages.isEmpty());  // nothing modal

    settings.testReminder = false;
    QVERIFY(f.start("3", "6"));
    QVERIFY(!reminder->isVisibleTo(f.page.get()));
    // 300 ticks go from 360 seconds down to 60, well past the point of the reminder but short of
    // the time-out, so the test can still be submitted by hand.
    for (int second = 0; second < 300; ++second) f.page->tmr2Timer();
    QVERIFY(!reminder->isVisibleTo(f.page.get()));

    // Off by default: "交 卷" asks nothing.
    f.get<QPushButton>("MlSkinButton7")->click();
    QVERIFY(!f.page->running());
    QVERIFY(script.messages.isEmpty());

    settings.confirmUnanswered = true;
    QVERIFY(f.start("3", "6"));
    f.confirm("A");
    // Answers are queued before the click, because the question is asked and answered within it.
    // Three questions with one confirmed leave the 2 named in the text.
    script.answers.push_back(platform::Answer::No);
    f.get<QPushButton>("MlSkinButton7")->click();
    QCOMPARE(script.lastText(), QStringLiteral("还有 2 题未作答，确定交卷吗?"));
    QVERIFY(f.page->running());  // back to the test, unchanged
    QCOMPARE(f.test().records().size(), 1);
    script.answers.push_back(platform::Answer::Yes);
    f.get<QPushButton>("MlSkinButton7")->click();
    QVERIFY(!f.page->running());
    // Three tests were started but only two submitted: the first was replaced by a new start while
    // running and left no row.
    QCOMPARE(f.resultRows(), 2);
}

void TestTestPage::finishedTestIsRecordedAndStarred() {
    Fixture f;
    practice::Study study(*f.login);
    study.open(f.dir.path());
    QVERIFY(study.recording());
    practice::StudySettings settings;
    f.page->setStudy(&study, &settings);
    auto* star = f.get<QPushButton>("btnFavourite");
    QVERIFY(f.start("5", "10"));
    QVERIFY(!star->isEnabled());  // not during a test
    f.confirm(f.wrongAnswer());
    f.page->MlSkinButton5Click();
    f.check(f.test().stdans());
    f.get<QPushButton>("MlSkinButton6")->click();
    // Read before the submission; id() takes the question number from 1, so this is the question
    // answered wrongly above.
    const QString wrongId = f.test().id(1);
    f.get<QPushButton>("MlSkinButton7")->click();

    // Five answers: one right, the wrong one and three unanswered wrong.
    const practice::StudyRecord record = study.record();
    QCOMPARE(record.totals.answers, 5);
    QCOMPARE(record.totals.right, 1);
    QCOMPARE(record.tests.size(), 1);
    // One right out of five is 20 percent. The study record counts unanswered questions as wrong,
    // so four of them land in the wrong book, whereas the table list leaves them out of its wrong
    // count.
    QCOMPARE(record.tests[0].percent, 20);
    QCOMPARE(study.wrongBook().size(), 4);
    QStringList book;
    for (const auto& item : study.wrongBook()) book << item.entry.question;
    QVERIFY(book.contains(wrongId));

    // After the ending the star works on the question on screen.
    f.page->AdvStringGrid1ClickCell(1, 0);
    QVERIFY(star->isEnabled());
    QVERIFY(!star->isChecked());
    star->click();
    QVERIFY(star->isChecked());
    QVERIFY(study.isFavourite(wrongId));
    star->click();
    QVERIFY(!study.isFavourite(wrongId));
    // A key shortcut only works in an active window, so the page has to be shown and activated
    // before the key is sent. The star is off at this point, and F turns it on again.
    f.page->show();
    f.page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
    QTest::keyClick(f.page.get(), Qt::Key_F);
    QVERIFY(study.isFavourite(wrongId));
}

// The study record is written on a thread of its own: "交 卷" returns while
// nothing can be written yet, and the test is all there once it can be.
void TestTestPage::submittingWaitsForNoWrite() {
    Fixture f;
    QSemaphore writable;
    practice::Study study(*f.login);
    // Declared after study and so run before study is destroyed: if a check fails and returns
    // early, the writing thread is let go instead of staying blocked. At a normal end this is a
    // second release that nobody waits for.
    const auto open = qScopeGuard([&] { writable.release(); });
    // Captures the semaphore and the fixture by reference; both are declared before study and
    // therefore outlive it and its writing thread.
    study.open([&](store::StudySync sync) {
        // The writing thread's store opens only when the test lets it.
        if (sync == store::StudySync::OnSync) writable.acquire();
        return store::openStudyStore(f.dir.path(), sync);
    });
    practice::StudySettings settings;
    f.page->setStudy(&study, &settings);
    QVERIFY(f.start("5", "10"));
    f.confirm(f.wrongAnswer());
    f.get<QPushButton>("MlSkinButton7")->click();
    QVERIFY(!f.page->running());
    const store::StudyScope scope{kBank, QStringLiteral("张三")};
    // Reads through a store of its own, so it sees what is really in the file and not what study
    // still holds in memory.
    QVERIFY(store::openStudyStore(f.dir.path())->tests(scope).isEmpty());

    writable.release();
    // Waits until the pending writes are done. It has to follow the release, since the writing
    // thread would otherwise still be stuck in acquire().
    study.flush();
    const auto written = store::openStudyStore(f.dir.path());
    QCOMPARE(written->tests(scope).size(), 1);
    QCOMPARE(written->totals(scope).answers, 5);
    // One wrong answer and four unanswered questions make all five entries.
    QCOMPARE(written->wrongBook(kBank, QStringLiteral("张三")).size(), 5);
}

void TestTestPage::fillInQuestions() {
    // A field per blank; Enter goes from field to field and confirms in the
    // last; the grid and the grading treat the question like any other.
    Fixture f(QStringLiteral("填空"));
    platform::DialogScript script;
    QVERIFY(f.start(QStringLiteral("2"), QStringLiteral("10")));
    // Searches anew at each call, because the number of fields follows the question on screen: two
    // for the water question, one for the capital.
    const auto fields = [&] {
        return f.page->findChildren<QLineEdit*>(QRegularExpression(QStringLiteral("^edtTestBlank\\d+$")));
    };
    // Maps the question id to its place in this test, since either question may come first and the
    // grid is addressed by place.
    QHash<QString, int> numberOf;
    for (int number = 1; number <= 2; ++number) {
        const QString id = f.test().currentId();
        numberOf.insert(id, number);
        QCOMPARE(f.get<QLabel>("MlSkinLabel26")->text(), QStringLiteral("(填空题)"));
        QVERIFY(!f.get<QWidget>("pnlTestBlanks")->isHidden());
        for (QCheckBox* box : f.boxes()) QVERIFY(box->isHidden());
        auto* first = f.get<QLineEdit>("edtTestBlank1");
        if (id == QStringLiteral("1")) {
            QCOMPARE(fields().size(), 2);
            // Both ways of writing a gap, underscores and empty brackets, turn into a numbered
            // blank, so the numbers match the fields.
            QCOMPARE(f.get<QPlainTextEdit>("MlSkinMemo4")->toPlainText(),
                     QStringLiteral("水是(1)______,助燃的是(2)______。"));
            first->setText(QStringLiteral("水"));
            QTest::keyClick(first, Qt::Key_Return);
            QVERIFY(f.test().records().size() == number - 1);  // not yet: the next field
            // The leading space does no harm to the grading, yet the record keeps the text as
            // typed, which the revisit below relies on.
            f.get<QLineEdit>("edtTestBlank2")->setText(QStringLiteral(" 氧气"));
            QTest::keyClick(f.get<QLineEdit>("edtTestBlank2"), Qt::Key_Return);
        } else {
            QCOMPARE(fields().size(), 1);
            first->setText(QStringLiteral("上海"));
            // The Enter key of the number pad is a different key code from Return, and both have
            // to confirm.
            QTest::keyClick(first, Qt::Key_Enter, Qt::KeypadModifier);
        }
        QCOMPARE(f.test().records().size(), number);
        QCOMPARE(f.mark(number), QString());
        // On the last question this only disables the button, so the loop needs no special case
        // for it.
        f.get<QPushButton>("MlSkinButton5")->click();
    }
    // record() is asked by question id. The result may be dereferenced because both questions were
    // confirmed in the loop.
    QVERIFY(f.test().record(numberOf["1"])->right);
    QVERIFY(!f.test().record(numberOf["2"])->right);

    // Revisited, a question shows the answer recorded.
    f.page->AdvStringGrid1ClickCell(numberOf["1"], 0);
    QCOMPARE(f.get<QLineEdit>("edtTestBlank1")->text(), QStringLiteral("水"));
    QCOMPARE(f.get<QLineEdit>("edtTestBlank2")->text(), QStringLiteral(" 氧气"));

    f.get<QPushButton>("MlSkinButton7")->click();
    QCOMPARE(f.mark(numberOf["1"]), QStringLiteral("√"));
    QCOMPARE(f.mark(numberOf["2"]), QStringLiteral("X"));
    auto q = f.dm->db().query(QStringLiteral("SELECT * FROM list"));
    QCOMPARE(q.integer(QStringLiteral("对题")), 1);
    QCOMPARE(q.integer(QStringLiteral("错题")), 1);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because a class with Q_OBJECT that is defined in a source file needs its generated code in the
// same translation unit.
QTEST_MAIN(TestTestPage)
#include "tst_testpage.moc"
