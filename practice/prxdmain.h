#pragma once

#include <QWidget>
#include <memory>

#include "practice/logic/assignmentrun.h"
#include "practice/logic/login.h"
#include "practice/logic/settings.h"
#include "practice/logic/study.h"

namespace Ui {
class Tfrmprxmain;
}
namespace store {
class DataModule;
}
namespace practice {
class FavouritesPage;
class HomePage;
class StudyRecordPage;
class WrongBookPage;
class PracticePage;
class RankingPage;
class SettingsPage;
class TestPage;
}  // namespace practice

/// The main window of prxd, the frame of its pages (the six of the title
/// buttons mlskncbtn1..6 and the study pages after them): the title buttons
/// that switch between them, the status bar, and what the pages share (the
/// login's bank, student and IDs, and the settings). Each page is a class of
/// its own; the frame starts a practice or a test on its page when its
/// title button is pressed.
class Tfrmprxmain : public QWidget {
    Q_OBJECT

public:
    /// The pages of MlSkinPageControl1, by index.
    enum class Page {
        Home = 0,
        Practice = 1,
        Test = 2,
        Ranking = 3,
        Settings = 4,
        About = 5,
        WrongBook = 6,
        Favourites = 7,
        StudyRecord = 8,
    };

    /// Runs the login first (FormCreate). When the login is closed without a
    /// bank, loggedIn() is false and the program ends at once.
    explicit Tfrmprxmain(store::DataModule& dataModule, QWidget* parent = nullptr);
    /// Sets up on `bank` for `student` without a login (tests). Throws
    /// store::DbError when the bank cannot be read, std::runtime_error when
    /// it is no bank.
    Tfrmprxmain(store::DataModule& dataModule, const QString& bank, const QString& student, QWidget* parent = nullptr);
    ~Tfrmprxmain() override;

    bool loggedIn() const { return m_loggedIn; }
    /// The bank chosen at the login, under the name it is stored by.
    const QString& idstr() const { return m_login.bank(); }
    /// The student name as typed at the login.
    const QString& name() const { return m_login.student(); }
    /// Questions of the running practice or test, whichever started last.
    int n() const;
    const practice::Login& login() const { return m_login; }

    void FormCreate();
    void mlskncbtn1Click();      ///< "首 页"
    void mlskncbtn2Click();      ///< "答题练习": a new practice
    void mlskncbtn3Click();      ///< "模拟测试": a new test
    void mlskncbtn4Click();      ///< "成绩排行"
    void mlskncbtn5Click();      ///< "设 置"
    void mlskncbtn6Click();      ///< "关 于"
    void btnWrongBookClick();    ///< "错题本"
    void btnFavouritesClick();   ///< "收 藏"
    void btnStudyRecordClick();  ///< "学习记录"
    /// "今日复习": practises the questions due today, oldest due first.
    void btnReviewTodayClick();
    /// "继续顺序练习": an order practice from where the student stopped.
    void btnContinueOrderClick();
    /// "开始" of the home page's assignments: starts or resumes the
    /// student's attempt at `assignment` on the test page; one that may not
    /// start is refused with the store's message.
    void startAssignment(const store::Assignment& assignment);

    void showPage(Page page);

    practice::PracticePage* practicePage() const { return m_practicePage; }
    practice::TestPage* testPage() const { return m_testPage; }
    practice::RankingPage* rankingPage() const { return m_rankingPage; }
    practice::SettingsPage* settingsPage() const { return m_settingsPage; }
    practice::HomePage* homePage() const { return m_homePage; }
    practice::WrongBookPage* wrongBookPage() const { return m_wrongBookPage; }
    practice::FavouritesPage* favouritesPage() const { return m_favouritesPage; }
    practice::StudyRecordPage* studyRecordPage() const { return m_studyRecordPage; }
    practice::Study& study() { return m_study; }
    /// The assignments of the run (after the set-up).
    practice::Assignments* assignments() const { return m_assignments.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Bare {};
    /// The window and its pages, before any bank is set up.
    Tfrmprxmain(store::DataModule& dataModule, QWidget* parent, Bare);

    void setUpWindow();
    /// Opens the bank for the student and loads the settings. A bank that is
    /// not in the catalogue is reported and gives false. Throws
    /// store::DbError.
    bool setUpBank(const QString& bank, const QString& student);
    /// The settings page's edits, as a start uses them.
    void takeSettings();
    /// Starts a practice over a study list (see PracticePage::startList).
    void practiseList(const QStringList& ids, practice::AskedBy by, const QString& refusal, int firstIndex = -1);
    void refreshHome();
    /// Opens the assignments of the data and their journal.
    void openAssignments();
    /// A hand-in that waited on this computer reached the store.
    void handedInLater(const practice::AssignWrite& write, const practice::HandInOutcome& outcome);

    std::unique_ptr<Ui::Tfrmprxmain> ui;
    store::DataModule& m_dm;
    practice::Login m_login;
    practice::Settings m_settings;
    practice::StudySettings m_studySettings;
    practice::Study m_study{m_login};
    bool m_loggedIn = false;
    /// The page of the practice or test started last (Home: none yet).
    Page m_started = Page::Home;
    practice::PracticePage* m_practicePage = nullptr;
    practice::TestPage* m_testPage = nullptr;
    practice::RankingPage* m_rankingPage = nullptr;
    practice::SettingsPage* m_settingsPage = nullptr;
    practice::HomePage* m_homePage = nullptr;
    practice::WrongBookPage* m_wrongBookPage = nullptr;
    practice::FavouritesPage* m_favouritesPage = nullptr;
    practice::StudyRecordPage* m_studyRecordPage = nullptr;
    /// Last: its writer's thread ends before anything it reports to goes.
    std::unique_ptr<practice::Assignments> m_assignments;
};
