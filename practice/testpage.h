#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "practice/blankfields.h"
#include "practice/logic/mocktest.h"
#include "practice/logic/study.h"
#include "practice/questioncontrols.h"

class QTimer;

namespace Ui {
class TestPage;
}

namespace practice {

class AssignmentRun;
class Login;
class TestGridModel;
struct HandInOutcome;
struct Settings;
struct StudySettings;

/// The mock-test page (MlSkinTabSheet3): a timed or untimed test over questions drawn
/// at random, the grid of the questions with their state, revisiting by a
/// grid click, and the two endings (submission and time-out) that grade the
/// test and store its result row. It shows what its MockTest holds and
/// forwards the student's actions to it.
class TestPage : public QWidget {
    Q_OBJECT

public:
    explicit TestPage(const Login& login, QWidget* parent = nullptr);
    ~TestPage() override;

    /// Starts a test by the test count and time of `settings`. A start that
    /// cannot run is refused with a message before `showPage` is called or
    /// anything changes; returns whether the test started.
    bool startTest(const Settings& settings, const std::function<void()>& showPage);

    /// Runs an assignment's attempt over its frozen paper: its questions in
    /// their order, the option order of `run`, the answers given so far, the
    /// time by the store's clock (untimed: no countdown, the close still
    /// ends it) and its points. "交 卷" and the end of the time hand it in.
    void startAssignment(std::unique_ptr<AssignmentRun> run, const std::function<void()>& showPage);
    /// The assignment on the page, if the page runs (or ran) one.
    const AssignmentRun* assignment() const { return m_run.get(); }

    /// Shows the test's current question.
    void loadks();
    void MlSkinButton6Click();  ///< "确 定": records the answer on screen
    void MlSkinButton5Click();  ///< "下一题"
    void MlSkinButton7Click();  ///< "交 卷": manual ending
    /// A click on grid row `row` (0 is the header, question k is row k).
    void AdvStringGrid1ClickCell(int row, int column);
    void tmr2Timer();  ///< countdown; ends the test at zero
    void tmr3Timer();  ///< clock
    /// The page is left: the countdown and the clock stop.
    void MlSkinTabSheet3Hide();
    /// Marks the grid row of every answer record: "√" right, "X" wrong.
    void jjxs();
    /// Where finished tests are recorded, and the settings of the reminders
    /// and of the unanswered check; none: neither.
    void setStudy(Study* study, const StudySettings* settings) {
        m_study = study;
        m_studySettings = settings;
    }
    /// The star: after the ending, marks or unmarks the question on screen.
    void btnFavouriteClick();

    const MockTest& test() const { return m_test; }
    /// True from a start until the test's result row is stored; the answers
    /// are locked otherwise.
    bool running() const { return m_test.running(); }

signals:
    /// The status-bar text of the test's progress.
    void progressText(const QString& text);
    /// An assignment was handed in (marked, or kept on this computer).
    void assignmentHandedIn();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void endTest(bool timedOut);
    void endAssignment(bool timedOut);
    void assignmentMarked(AssignmentRun* run, const HandInOutcome& outcome, bool timedOut, qint64 elapsedMs);
    void recordAssignment(const AssignmentRun& run, const HandInOutcome& outcome, qint64 elapsedMs);
    /// Another test takes the page.
    void leaveAssignment();
    /// Shows the right answer and analysis of the question on screen where
    /// the assignment's marking allows it.
    void showAssignmentKey();
    void lockAnswers(bool locked);
    void placeNumberInGap();
    void showFavourite();
    /// The bank's ID of the question on screen.
    QString questionId() const;
    /// Records the ended test in the study record; `serverAway`: its result
    /// was just spooled, so nothing more is read from the server.
    void recordTest(const store::ResultRow& row, bool serverAway);

    std::unique_ptr<Ui::TestPage> ui;
    BlankFields* m_blanks;
    QuestionControls m_question;
    const Login& m_login;
    MockTest m_test;
    TestGridModel* m_grid;
    QTimer* tmr2;
    QTimer* tmr3;
    Study* m_study = nullptr;
    const StudySettings* m_studySettings = nullptr;
    /// The test's length in seconds as started (negative: untimed).
    int m_testLength = 0;
    /// The question on screen as read from the bank.
    store::Question m_row;
    /// The assignment's attempt the page runs; none in a mock test.
    std::unique_ptr<AssignmentRun> m_run;
    bool m_handingIn = false;  ///< m_run's marking is on its way
    /// Runs handed in whose marking is on its way while another test runs.
    std::vector<std::unique_ptr<AssignmentRun>> m_waiting;
    bool m_keyShown = false;
};

}  // namespace practice
