/*
 * Works through assignments on the test page as a student would, by its check boxes, buttons, grid
 * and timer handler. The fixture logs a student in, opens the study record and starts runs through
 * Assignments::begin(). It can also discard the page and the assignments and build them again on
 * the same folder, as after a restart. The PC's tick count is a variable that the tests advance,
 * while the store keeps to its own clock. A hand-in is marked in the background, so scores and
 * result rows that depend on it are polled.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/programfolder.h"
#include "practice/logic/assignmentrun.h"
#include "practice/logic/login.h"
#include "practice/logic/settings.h"
#include "practice/logic/study.h"
#include "practice/testpage.h"
#include "store/datamodule.h"
#include "tests/practice/assignfixture.h"

using namespace assignfixture;

// Lets the enum be used as a column of test data and be read back with QFETCH.
Q_DECLARE_METATYPE(store::Reveal)

namespace {

// Has a space on either side, which the result row must not show:
// wholeAssignmentResumedAfterAKill() expects 张三 there.
const QString kStudent = QStringLiteral(" 张三 ");

/// A student logged in on 作业 with the study record open, the test page
/// and the assignments of the data module; `tick` is the PC's tick count.
struct Fixture {
    // The order follows the dependencies: the login needs the data module, the study record the
    // login, and the page both. The tick source captures this fixture, so the fixture must not be
    // copied or moved.
    Fixture() {
        platform::setProgramFolderForTesting(folder.dir.path());
        platform::setTickSourceForTesting([this] { return tick; });
        dm = std::make_unique<store::DataModule>(folder.dir.path());
        login = std::make_unique<practice::Login>(*dm);
        QString problem;
        if (!login->open(kBank, kStudent, &problem)) qFatal("no bank %s", qPrintable(problem));
        study = std::make_unique<practice::Study>(*login);
        study->open(folder.dir.path());
        openPage();
    }
    // Takes things down against the order in which they were built, since the later ones refer to
    // the earlier. The tick source is removed because it points into this object.
    ~Fixture() {
        page.reset();
        assignments.reset();
        study.reset();
        login.reset();
        dm.reset();
        platform::setTickSourceForTesting({});
        platform::setProgramFolderForTesting(QString());
    }
    /// The program (started again): a page and assignments of their own.
    void openPage() {
        // After the first time kill() has to come before this, or the old page would outlive the
        // assignments its run came from.
        assignments = std::make_unique<practice::Assignments>(dm->assignOpener(), folder.journal());
        page = std::make_unique<practice::TestPage>(*login, nullptr);
        page->setStudy(study.get(), &settings);
    }
    /// The program is killed: nothing of it is left but what it stored.
    void kill() {
        assignments->writer().waitIdle();  // what was on its way got there
        page.reset();
        assignments.reset();
    }
    // The callback counts how often the page asks to be shown, which the tests compare with shown.
    void start(const store::Assignment& a) {
        page->startAssignment(assignments->begin(a, kStudent, tick), [this] { ++shown; });
    }
    template <typename T>
    T* get(const char* name) const {
        auto* w = page->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("missing control %s", name);
        return w;
    }
    // Requires an assignment on the page, as the pointer is followed unchecked. After startTest()
    // there is none.
    const practice::AssignmentRun& run() const { return *page->assignment(); }
    // The letters are those on screen: the four boxes stand for the displayed options A to D,
    // whatever the shuffled order behind them.
    QString ticked() const {
        QString letters;
        const char* names[] = {"MlSkinCheckBox5", "MlSkinCheckBox6", "MlSkinCheckBox7", "MlSkinCheckBox8"};
        for (int i = 0; i < 4; ++i)
            if (get<QCheckBox>(names[i])->isChecked()) letters += QChar(u'A' + i);
        return letters;
    }
    /// Ticks the options whose texts are those of the stored letters, and
    /// confirms.
    void answer(const QString& stored) {
        // cur() counts from 0 and positions from 1.
        const QString ticks = ticksFor(run(), page->test().cur() + 1, stored);
        const char* names[] = {"MlSkinCheckBox5", "MlSkinCheckBox6", "MlSkinCheckBox7", "MlSkinCheckBox8"};
        // Every box is set or cleared, so an earlier answer to the question is replaced and not
        // added to.
        for (int i = 0; i < 4; ++i) get<QCheckBox>(names[i])->setChecked(ticks.contains(QChar(u'A' + i)));
        get<QPushButton>("MlSkinButton6")->click();
    }
    // Takes the row as the student counts it, from 1. Its mark is in column 1 of the model.
    QString mark(int row) const {
        return get<QTableView>("AdvStringGrid1")->model()->index(row - 1, 1).data().toString();
    }
    QString score() const { return get<QLabel>("lblAssignmentScore")->text(); }
    int resultRows() const { return int(dm->db().query(QStringLiteral("SELECT count(*) FROM list")).firstInt()); }

    Folder folder;
    std::unique_ptr<store::DataModule> dm;
    std::unique_ptr<practice::Login> login;
    std::unique_ptr<practice::Study> study;
    practice::StudySettings settings;
    std::unique_ptr<practice::Assignments> assignments;
    std::unique_ptr<practice::TestPage> page;
    quint32 tick = 1000;
    int shown = 0;
};

}  // namespace

class TestAssignPage : public QObject {
    Q_OBJECT

private slots:
    void wholeAssignmentResumedAfterAKill();
    void timeOutHandsIn_data();
    void timeOutHandsIn();
    void mockTestAfterAnAssignmentIsAMockTest();
    void starMarksTheBankQuestion();
    void startedAgainRightAway();
    void mockTestStartedWhileTheMarkingIsOnItsWay();
    void keyOnlyWhenTheRulesAllow_data();
    void keyOnlyWhenTheRulesAllow();
};

// Answers three of five questions, restarts the program, answers a fourth, hands in and checks
// what is shown and recorded.
void TestAssignPage::wholeAssignmentResumedAfterAKill() {
    platform::DialogScript script;
    Fixture f;
    const store::Assignment a = f.folder.publish(QStringLiteral("第一单元"), rules(30, true), paper(5, 20));
    f.start(a);
    QCOMPARE(f.shown, 1);
    QVERIFY(!f.get<QLabel>("lblAssignmentScore")->isVisibleTo(f.page.get()));
    QCOMPARE(f.page->test().n(), 5);
    QCOMPARE(f.get<QPlainTextEdit>("MlSkinMemo4")->toPlainText(), QStringLiteral("题目1"));
    QCOMPARE(f.get<QProgressBar>("MlSkinProgressBar1")->format(), QStringLiteral("倒计时"));
    // The bar counts in seconds: 30 minutes are 1800.
    QCOMPARE(f.get<QProgressBar>("MlSkinProgressBar1")->maximum(), 30 * 60);
    f.answer(QStringLiteral("A"));  // right
    f.page->MlSkinButton5Click();
    f.answer(QStringLiteral("A"));  // wrong: B is right
    f.page->MlSkinButton5Click();
    f.answer(QStringLiteral("C"));  // right
    // Two option texts of question 3, which is on screen now. After the restart they are compared
    // at the same question to show that the order has stayed.
    const QStringList texts1 = {f.get<QLabel>("MlSkinLabel22")->text(), f.get<QLabel>("MlSkinLabel21")->text()};

    // Killed in the middle, started again a while later.
    f.kill();
    // Longer than a second, so that the clock checks below can see whole seconds gone by the
    // store's time.
    QTest::qWait(1100);
    f.tick += 123'456;  // the PC's ticks mean nothing to the attempt
    f.openPage();
    f.start(a);
    QCOMPARE(f.run().attempt().number, 1);
    // While the attempt runs, an answered question has an empty mark and one without an answer a
    // star. Right or wrong is not given away before the hand-in.
    QCOMPARE(f.mark(1), QString());
    QCOMPARE(f.mark(2), QString());
    QCOMPARE(f.mark(3), QString());
    QCOMPARE(f.mark(4), QStringLiteral("*"));
    // The answers as given, in the same option order.
    QCOMPARE(f.ticked(), ticksFor(f.run(), 1, QStringLiteral("A")));
    f.page->AdvStringGrid1ClickCell(3, 0);
    QCOMPARE(f.ticked(), ticksFor(f.run(), 3, QStringLiteral("C")));
    QCOMPARE((QStringList{f.get<QLabel>("MlSkinLabel22")->text(), f.get<QLabel>("MlSkinLabel21")->text()}), texts1);
    // The clock as it stands by the store.
    QVERIFY(f.get<QProgressBar>("MlSkinProgressBar1")->value() < 30 * 60);
    // Compared as text, which works because the digits are padded with zeros and so sort like the
    // times.
    QVERIFY(f.get<QLabel>("MlSkinLabel25")->text() >= QStringLiteral("00:00:01"));

    f.page->AdvStringGrid1ClickCell(4, 0);
    f.answer(QStringLiteral("D"));  // right
    f.get<QPushButton>("MlSkinButton7")->click();
    // Checked without polling: answering is closed off at once, not when the marking arrives.
    QVERIFY(!f.get<QPushButton>("MlSkinButton6")->isEnabled());
    // Questions 1, 3 and 4 are right, 2 is wrong and 5 blank: three times 20 points.
    QTRY_COMPARE(f.score(), QStringLiteral("得分: 60 / 100  及格"));
    QVERIFY(f.get<QLabel>("lblAssignmentScore")->isVisibleTo(f.page.get()));
    QCOMPARE(f.mark(1), QStringLiteral("√"));
    QCOMPARE(f.mark(2), QStringLiteral("X"));
    QCOMPARE(f.mark(5), QStringLiteral("*"));
    QVERIFY(script.messages.isEmpty());

    // The key, as the rules allow after the hand-in, on review.
    f.page->AdvStringGrid1ClickCell(2, 0);
    auto* key = f.get<QLabel>("lblAssignmentKey");
    QVERIFY(key->isVisibleTo(f.page.get()));
    // The key uses the letters on screen. If the stored B is displayed as the third option, it has
    // to say C.
    QVERIFY2(key->text().startsWith(QStringLiteral("正确答案: ") + f.run().displayedLetters(2, QStringLiteral("B"))),
             qPrintable(key->text()));
    QVERIFY(key->text().contains(QStringLiteral("分析2")));

    // The result row, as a mock test's, and the study record.
    QCOMPARE(f.resultRows(), 1);
    const store::Query row = f.dm->db().query(QStringLiteral("SELECT 姓名,题库,完成数量,成绩,对题,错题 FROM list"));
    QCOMPARE(row.text(QStringLiteral("姓名")), QStringLiteral("张三"));
    QCOMPARE(row.text(QStringLiteral("题库")), kBank);
    QCOMPARE(row.text(QStringLiteral("完成数量")), QStringLiteral("5"));
    QCOMPARE(row.text(QStringLiteral("成绩")), QStringLiteral("及格"));
    QCOMPARE(row.text(QStringLiteral("对题")), QStringLiteral("3"));
    QCOMPARE(row.text(QStringLiteral("错题")), QStringLiteral("1"));  // question 5 was never answered
    const practice::StudyRecord record = f.study->record();
    QCOMPARE(record.tests.size(), 1);
    // The study record counts the blank question 5 as answered wrongly, unlike the result row:
    // five answers, three right, and both 2 and 5 in the wrong book.
    QCOMPARE(record.totals.answers, 5);
    QCOMPARE(record.totals.right, 3);
    QStringList book;
    for (const auto& item : f.study->wrongBook()) book << item.entry.question;
    // Sorted so that the check does not depend on the order of the wrong book.
    book.sort();
    QCOMPARE(book, (QStringList{"2", "5"}));

    // Handed in: it cannot start again.
    QVERIFY_THROWS_EXCEPTION(store::AssignError, f.assignments->begin(a, kStudent, f.tick));
}

void TestAssignPage::timeOutHandsIn_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<qint64>("closeInMs");
    QTest::addColumn<QString>("format");
    // Two ways for the time to end: the assignment's own limit after 60 seconds, and without a
    // limit its close after 90.
    QTest::newRow("time limit") << 1 << qint64(24 * 3600 * 1000) << "倒计时";
    QTest::newRow("untimed: the close") << 0 << qint64(90 * 1000) << "不限时";
}

// Moves the PC's ticks past the end and expects the page to hand in by itself.
void TestAssignPage::timeOutHandsIn() {
    QFETCH(int, minutes);
    QFETCH(qint64, closeInMs);
    QFETCH(QString, format);
    platform::DialogScript script;
    Fixture f;
    const store::Assignment a =
        f.folder.publish(QStringLiteral("小测"), rules(minutes, false, closeInMs), paper(3, 10));
    f.start(a);
    QCOMPARE(f.get<QProgressBar>("MlSkinProgressBar1")->format(), format);
    f.answer(QStringLiteral("A"));
    // The timer's handler is called directly instead of waiting for it. The first call, with time
    // left, must not hand in.
    f.page->tmr2Timer();
    QVERIFY(f.page->running());
    // 120 seconds are past both the limit of 60 and the close after 90. The store's clock stays
    // where it is.
    f.tick += 120'000;  // past the end
    f.page->tmr2Timer();
    QVERIFY(!f.page->running());
    // The one answer given before the end counts: question 1 is right, and the two blank ones
    // bring nothing.
    QTRY_COMPARE(f.score(), QStringLiteral("得分: 10 / 30  不及格"));
    QCOMPARE(script.messages.size(), 1);
    QVERIFY(script.lastText().startsWith(QStringLiteral("时间到,已自动交卷!")));
    QCOMPARE(f.resultRows(), 1);
}

// Leaves a running assignment for a mock test and checks that nothing of the assignment is left on
// the page.
void TestAssignPage::mockTestAfterAnAssignmentIsAMockTest() {
    platform::DialogScript script;
    Fixture f;
    const store::Assignment a = f.folder.publish(QStringLiteral("一"), rules(10, false), paper(3, 10));
    f.start(a);
    f.answer(QStringLiteral("A"));
    practice::Settings settings;
    settings.testCount = QStringLiteral("4");
    settings.testMinutes = QStringLiteral("10");
    QVERIFY(f.page->startTest(settings, {}));
    QVERIFY(!f.page->assignment());
    QCOMPARE(f.page->test().n(), 4);
    QVERIFY(!f.get<QLabel>("lblAssignmentScore")->isVisibleTo(f.page.get()));
    // The bar now runs over the mock test's ten minutes, 600 seconds.
    QCOMPARE(f.get<QProgressBar>("MlSkinProgressBar1")->maximum(), 600);
    f.get<QPushButton>("MlSkinButton7")->click();
    // This row is the mock test's, since the assignment was not handed in. It is there at once,
    // without polling.
    QCOMPARE(f.resultRows(), 1);
    QVERIFY(!f.get<QLabel>("lblAssignmentScore")->isVisibleTo(f.page.get()));
}

// A question's place on the paper and its number in the bank differ here, and the favourite must
// be kept under the bank's number.
void TestAssignPage::starMarksTheBankQuestion() {
    platform::DialogScript script;
    Fixture f;
    // The paper in an order of its own: question 3 first, then question 1.
    const QList<store::Question> qs = questions();
    const store::Assignment a =
        f.folder.publish(QStringLiteral("顺序"), rules(10, true), {{1, qs[2], 10}, {2, qs[0], 10}});
    f.start(a);
    QCOMPARE(f.get<QPlainTextEdit>("MlSkinMemo4")->toPlainText(), QStringLiteral("题目3"));
    auto* star = f.get<QPushButton>("btnFavourite");
    QVERIFY(!star->isEnabled());  // not while it runs
    f.get<QPushButton>("MlSkinButton7")->click();
    QTRY_VERIFY(f.score().startsWith(QStringLiteral("得分: 0 / 20")));
    f.page->AdvStringGrid1ClickCell(1, 0);
    QVERIFY(star->isEnabled());
    star->click();
    // Position 1 holds question 3, so a star stored by position would have gone to question 1.
    QVERIFY(f.study->isFavourite(QStringLiteral("3")));
    QVERIFY(!f.study->isFavourite(QStringLiteral("1")));
    // The button follows the question shown: position 2 is question 1, which was not starred.
    f.page->AdvStringGrid1ClickCell(2, 0);
    QVERIFY(!star->isChecked());
}

// Starts the same attempt twice without waiting for the writer in between, so begin() has to take
// the writes not yet stored into account.
void TestAssignPage::startedAgainRightAway() {
    platform::DialogScript script;
    Fixture f;
    const store::Assignment a = f.folder.publish(QStringLiteral("再开"), rules(10, true), paper(6, 10));
    f.start(a);
    for (int p = 1; p <= 6; ++p) {
        f.answer(QStringLiteral("B"));
        f.page->MlSkinButton5Click();
    }
    // Home and "开始" again at once: the answers still on their way are there.
    f.start(a);
    for (int p = 1; p <= 6; ++p) {
        f.page->AdvStringGrid1ClickCell(p, 0);
        // The options are shuffled, so the expected letter is worked out for the question at hand:
        // the stored B may be displayed under another letter.
        QCOMPARE(f.ticked(), ticksFor(f.run(), p, QStringLiteral("B")));
    }
}

// The outcome of a hand-in arrives when the page already holds another test, so recording it must
// not depend on what the page shows by then.
void TestAssignPage::mockTestStartedWhileTheMarkingIsOnItsWay() {
    platform::DialogScript script;
    Fixture f;
    const store::Assignment a = f.folder.publish(QStringLiteral("交了就走"), rules(10, false), paper(2, 50));
    f.start(a);
    f.answer(QStringLiteral("A"));
    f.get<QPushButton>("MlSkinButton7")->click();
    // "模拟测试" before the marking came back (no event ran in between).
    practice::Settings settings;
    settings.testCount = QStringLiteral("3");
    settings.testMinutes = QStringLiteral("10");
    QVERIFY(f.page->startTest(settings, {}));
    // The assignment is recorded all the same; the mock test runs on.
    QTRY_COMPARE(f.resultRows(), 1);
    QCOMPARE(f.study->record().tests.size(), 1);
    QVERIFY(f.page->running());
    // The score belongs to the assignment and must not appear over the mock test.
    QVERIFY(!f.get<QLabel>("lblAssignmentScore")->isVisibleTo(f.page.get()));
    QVERIFY(script.messages.isEmpty());
}

void TestAssignPage::keyOnlyWhenTheRulesAllow_data() {
    QTest::addColumn<store::Reveal>("reveal");
    QTest::addColumn<bool>("shown");
    QTest::newRow("after the hand-in") << store::Reveal::AfterHandIn << true;
    // The assignment closes in 24 hours, so right after the hand-in the key is still held back.
    QTest::newRow("after the close") << store::Reveal::AfterClose << false;
}

void TestAssignPage::keyOnlyWhenTheRulesAllow() {
    QFETCH(store::Reveal, reveal);
    QFETCH(bool, shown);
    platform::DialogScript script;
    Fixture f;
    store::AssignmentRules r = rules(10, true);
    r.reveal = reveal;
    const store::Assignment a = f.folder.publish(QStringLiteral("答案"), r, paper(2, 50));
    f.start(a);
    f.answer(QStringLiteral("A"));
    f.get<QPushButton>("MlSkinButton7")->click();
    // The score is shown under both rules: question 1 is right and question 2 blank, so 50 of 100.
    QTRY_COMPARE(f.score(), QStringLiteral("得分: 50 / 100  不及格"));
    for (int p = 1; p <= 2; ++p) {
        f.page->AdvStringGrid1ClickCell(p, 0);
        QCOMPARE(f.get<QLabel>("lblAssignmentKey")->isVisibleTo(f.page.get()), shown);
        // Hiding the label would not be enough: when the key is held back, the run's own copy of
        // the question must have no answer in it.
        QCOMPARE(f.run().item(p).question.answer.isEmpty(), !shown);
    }
}

QTEST_MAIN(TestAssignPage)
#include "tst_assignpage.moc"
