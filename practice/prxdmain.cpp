/*
 * Holds the main window together: one login, one study record and a stack of pages, with handlers
 * that turn buttons and page signals into a page change or a start. Without a given bank and
 * student the constructor asks until setUpBank succeeds or the login is closed. setUpBank opens
 * the bank, then the study record, then the assignments, and fills the home page last. Practices
 * and ordinary tests first take over the edits on the settings page; assignments do not. m_started
 * changes only when a start succeeds, and decides whose count n() gives.
 */
#include "practice/prxdmain.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/programfolder.h"
#include "platform/scroll.h"
#include "platform/server.h"
#include "platform/sound.h"
#include "platform/windows.h"
#include "practice/aboutpage.h"
#include "practice/homepage.h"
#include "practice/logic/selection.h"
#include "practice/practicepage.h"
#include "practice/prxdlogin.h"
#include "practice/rankingpage.h"
#include "practice/settingspage.h"
#include "practice/studylists.h"
#include "practice/studyrecordpage.h"
#include "practice/testpage.h"
#include "store/datamodule.h"
#include "ui_prxdmain.h"

// The common part of the other two constructors; Bare only tells the overloads apart. statusLayout
// exists only after setUpWindow has called setupUi.
Tfrmprxmain::Tfrmprxmain(store::DataModule& dataModule, QWidget* parent, Bare)
    : QWidget(parent), ui(std::make_unique<Ui::Tfrmprxmain>()), m_dm(dataModule), m_login(dataModule) {
    setUpWindow();
    platform::showEngine(this, dataModule, ui->statusLayout);
}

Tfrmprxmain::Tfrmprxmain(store::DataModule& dataModule, QWidget* parent) : Tfrmprxmain(dataModule, parent, Bare{}) {
    // Returning from here without a login leaves a complete window whose loggedIn() main checks
    // before showing it.
    FormCreate();
}

Tfrmprxmain::Tfrmprxmain(store::DataModule& dataModule, const QString& bank, const QString& student, QWidget* parent)
    : Tfrmprxmain(dataModule, parent, Bare{}) {
    // The delegated constructor has finished by now, so this throw runs the destructor and the
    // members are cleaned up. setUpBank may already have shown the reason.
    if (!setUpBank(bank, student)) throw std::runtime_error("题库不存在");
    m_loggedIn = true;
}

Tfrmprxmain::~Tfrmprxmain() = default;

void Tfrmprxmain::setUpWindow() {
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("博闻题库--答题端 V2.0"));

    // The pages in the order of their indices.
    m_practicePage = new practice::PracticePage(m_login);
    m_testPage = new practice::TestPage(m_login);
    m_rankingPage = new practice::RankingPage(m_login);
    m_settingsPage = new practice::SettingsPage(m_login, m_settings, m_studySettings);
    m_homePage = new practice::HomePage;
    m_wrongBookPage = new practice::WrongBookPage(m_study);
    m_favouritesPage = new practice::FavouritesPage(m_study);
    m_studyRecordPage = new practice::StudyRecordPage(m_study);
    // The place in this list is the index showPage uses, as int(page), so the list and the Page
    // values have to be changed together.
    for (QWidget* page : std::initializer_list<QWidget*>{m_homePage, m_practicePage, m_testPage, m_rankingPage,
                                                         m_settingsPage, new practice::AboutPage, m_wrongBookPage,
                                                         m_favouritesPage, m_studyRecordPage}) {
        // On a small screen a page scrolls rather than push the window past
        // the screen's edge.
        platform::scrollWhenCramped(page);
        ui->MlSkinPageControl1->addWidget(page);
    }
    m_practicePage->setStudy(&m_study);
    m_testPage->setStudy(&m_study, &m_studySettings);
    // Set before setUpBank opens the study record, so that a problem at the first opening can
    // already be shown.
    m_study.setReporter([this](const QString& message) { platform::inform(this, message, platform::Icon::Error); });

    connect(m_practicePage, &practice::PracticePage::progressText, ui->MlSkinLabel18, &QLabel::setText);
    connect(m_testPage, &practice::TestPage::progressText, ui->MlSkinLabel18, &QLabel::setText);
    using platform::onSignal;
    // The end of a practice runs the same handler as the home button, which also refreshes the
    // home page with the new answers.
    onSignal(m_practicePage, &practice::PracticePage::finished, this, &Tfrmprxmain::mlskncbtn1Click);
    onSignal(ui->mlskncbtn1, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn1Click);
    onSignal(ui->mlskncbtn2, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn2Click);
    onSignal(ui->mlskncbtn3, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn3Click);
    onSignal(ui->mlskncbtn4, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn4Click);
    onSignal(ui->mlskncbtn5, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn5Click);
    onSignal(ui->mlskncbtn6, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn6Click);
    onSignal(ui->btnWrongBook, &QPushButton::clicked, this, &Tfrmprxmain::btnWrongBookClick);
    onSignal(ui->btnFavourites, &QPushButton::clicked, this, &Tfrmprxmain::btnFavouritesClick);
    onSignal(ui->btnStudyRecord, &QPushButton::clicked, this, &Tfrmprxmain::btnStudyRecordClick);
    using practice::HomePage;
    onSignal(m_homePage, &HomePage::reviewToday, this, &Tfrmprxmain::btnReviewTodayClick);
    onSignal(m_homePage, &HomePage::continueOrder, this, &Tfrmprxmain::btnContinueOrderClick);
    onSignal(m_homePage, &HomePage::openWrongBook, this, &Tfrmprxmain::btnWrongBookClick);
    onSignal(m_homePage, &HomePage::openFavourites, this, &Tfrmprxmain::btnFavouritesClick);
    onSignal(m_homePage, &HomePage::openRanking, this, &Tfrmprxmain::mlskncbtn4Click);
    onSignal(m_homePage, &HomePage::openStudyRecord, this, &Tfrmprxmain::btnStudyRecordClick);
    connect(m_homePage, &HomePage::startAssignment, this,
            [this](const store::Assignment& a) { platform::guarded(this, [&] { startAssignment(a); }); });
    // The lambda adds what the page does not send along: under which origin the answers are
    // recorded, and what to say when the list is empty.
    connect(m_wrongBookPage, &practice::WrongBookPage::practise, this, [this](const QStringList& ids) {
        platform::guarded(this, [&] {
            practiseList(ids, practice::AskedBy::WrongBook, QStringLiteral("错题本中没有题目,无法练习!"));
        });
    });
    connect(m_favouritesPage, &practice::FavouritesPage::practise, this, [this](const QStringList& ids) {
        platform::guarded(this, [&] {
            practiseList(ids, practice::AskedBy::Favourites, QStringLiteral("还没有收藏题目,无法练习!"));
        });
    });
    connect(m_studyRecordPage, &practice::StudyRecordPage::practiseChapter, this, [this](const QString& chapter) {
        platform::guarded(this, [&] {
            // The IDs are read from the bank at this moment, so a chapter known from earlier
            // answers can turn out empty and is then refused.
            practiseList(m_login.chapterIds(chapter), practice::AskedBy::Weakest,
                         QStringLiteral("章节“%1”在题库中已没有题目,无法练习!").arg(chapter));
        });
    });

    showPage(Page::Home);
}

void Tfrmprxmain::FormCreate() {
    QString lastBank, lastName;
    for (bool again = false;; again = true) {
        // Each round gets a new dialog, so bank() is empty again and closing the second or third
        // login still ends the loop.
        Tfrmprxlogin login(m_dm);
        // Asked again: the student corrects the bank instead of typing both anew.
        if (again) login.preset(lastBank, lastName);
        platform::runModal(login);
        if (login.bank().isEmpty()) return;  // closed without a bank: the program ends
        // Stays false both when setUpBank refuses the bank and when it is left by an exception, so
        // either way the student is asked again.
        bool ready = false;
        platform::guarded(this, [&] { ready = setUpBank(login.bank(), login.studentName()); });
        if (ready) {
            m_loggedIn = true;
            return;
        }
        // A bank that cannot be read leaves no state to practise on: ask again.
        lastBank = login.bank();
        lastName = login.studentName();
    }
}

bool Tfrmprxmain::setUpBank(const QString& bank, const QString& student) {
    QString problem;
    // A refusal comes before any label, setting or record is touched, so the next attempt starts
    // from the same state.
    if (!m_login.open(bank, student, &problem)) {
        platform::inform(this, problem, platform::Icon::Error);
        return false;
    }
    ui->MlSkinLabel10->setText(QStringLiteral("当前题库总题量: ") + QString::number(m_login.total()));
    // confload has to come before leaveAfter is passed on, or the study record would work with the
    // value from before the loading.
    m_settingsPage->confload();
    m_study.setLeaveAfter(m_studySettings.leaveAfter);
    ui->MlSkinLabel11->setText(QStringLiteral("学员姓名: ") + name());
    // The study record beside tk.db, or on the server; one that cannot be
    // used is reported once, and practice and tests go on without it.
    m_study.open(m_dm);
    if (m_dm.isServer()) {
        // offerMove gets the yes/no question as a callback, so the dialog belongs to this window.
        // Its result is shown only when there is one.
        const std::optional<QString> moved =
            m_study.offerMove(m_dm.dataFolder(), platform::userDataFolder(), m_dm.studyServerKey(),
                              [this](const QString& question) { return platform::askYesNo(this, question); });
        if (moved) platform::inform(this, *moved, platform::Icon::Information);
    }
    // This comes before refreshHome, which skips the assignments as long as m_assignments is null.
    openAssignments();
    refreshHome();
    return true;
}

void Tfrmprxmain::openAssignments() {
    // The journal of the answers that wait for the store is the user's own,
    // one per database (and login on a server).
    const QString key = m_dm.isServer() ? m_dm.studyServerKey() : QFileInfo(m_dm.path()).absoluteFilePath();
    m_assignments = std::make_unique<practice::Assignments>(
        m_dm.assignOpener(), practice::assignJournalPath(platform::userDataFolder(), key));
    practice::AssignWriter& writer = m_assignments->writer();
    // The writer tells on its own thread; the window hears it on its own.
    writer.setReplayed([this](const practice::AssignWrite& write, const practice::HandInOutcome& outcome) {
        // `write` and `outcome` are captured as copies, because the queued call runs after the
        // writer's own call has returned. With `this` as context, Qt drops calls still queued when
        // the window is destroyed.
        QMetaObject::invokeMethod(
            this, [this, write, outcome] { platform::guarded(this, [&] { handedInLater(write, outcome); }); },
            Qt::QueuedConnection);
    });
    writer.setFailed([this](const QString& why) {
        QMetaObject::invokeMethod(
            this, [this, why] { platform::inform(this, why, platform::Icon::Error); }, Qt::QueuedConnection);
    });
}

// Deals with a hand-in that waited in the journal: a refusal is told to the student, a marked one
// is recorded, and other outcomes change nothing.
void Tfrmprxmain::handedInLater(const practice::AssignWrite& write, const practice::HandInOutcome& outcome) {
    if (outcome.kind == practice::HandInOutcome::Kind::Refused) {
        platform::inform(this, QStringLiteral("一次暂存在本机的交卷未被接受:") + outcome.message,
                         platform::Icon::Error);
        return;
    }
    if (outcome.kind != practice::HandInOutcome::Kind::Marked) return;
    // Recorded as the test page records a hand-in that reached the store at once.
    const store::ResultRow row = practice::markedRow(outcome.marking, int(outcome.paper.size()), write.attempt.student,
                                                     write.bank, qint64(outcome.attempt.seconds) * 1000);
    m_login.storeResult(row);
    // The journal can hold a hand-in made under another name or for another bank. Its result is
    // stored above in any case, but it enters this study record only when both match; blanks
    // around the names do not count, while the bank must be equal exactly.
    if (write.attempt.student.trimmed() == name().trimmed() && write.bank == idstr() && m_study.recording())
        m_study.recordTest(practice::paperAnswers(outcome.paper, outcome.marking), row);
    // On other pages nothing needs redrawing, since going home refreshes anyway.
    if (ui->MlSkinPageControl1->currentIndex() == int(Page::Home)) refreshHome();
}

void Tfrmprxmain::startAssignment(const store::Assignment& assignment) {
    // Null until setUpBank has opened a bank.
    if (!m_assignments) return;
    std::unique_ptr<practice::AssignmentRun> run;
    try {
        run = m_assignments->begin(assignment, name(), platform::tickCount());
    } catch (const store::AssignError& e) {
        platform::inform(this, e.message(), platform::Icon::Error);
        refreshHome();
        return;
    }
    m_testPage->startAssignment(std::move(run), [this] { showPage(Page::Test); });
    m_started = Page::Test;
}

void Tfrmprxmain::takeSettings() {
    // What the settings page shows is what a start uses, saved or not.
    m_settingsPage->takeEdits();
    m_study.setLeaveAfter(m_studySettings.leaveAfter);
}

void Tfrmprxmain::refreshHome() {
    m_homePage->showToday(m_study.summary(), m_study.available());
    if (!m_assignments) return;
    // Answers and hand-ins kept on this computer go first, when the store
    // answers; the list is read meanwhile without keeping the window waiting.
    m_assignments->retry();
    // The figures for today are on screen at once, while the rows arrive later through this
    // callback. An empty `problem` gives an empty message.
    m_assignments->readRows(idstr(), name(), this, [this](const auto& rows, const QString& problem) {
        m_homePage->showAssignments(
            rows, problem.isEmpty() ? QString() : QStringLiteral("布置的测试暂时无法读取:") + problem);
    });
}

void Tfrmprxmain::practiseList(const QStringList& ids, practice::AskedBy by, const QString& refusal, int firstIndex) {
    takeSettings();
    // A refused list leaves m_started alone, so n() goes on counting the session that was started
    // before.
    if (m_practicePage->startList(
            ids, by, refusal, [this] { showPage(Page::Practice); }, firstIndex))
        m_started = Page::Practice;
}

void Tfrmprxmain::btnWrongBookClick() {
    showPage(Page::WrongBook);
    // The page is read anew at every opening, because practices and tests change the record
    // between two visits.
    m_wrongBookPage->refresh();
}

void Tfrmprxmain::btnFavouritesClick() {
    showPage(Page::Favourites);
    m_favouritesPage->refresh();
}

void Tfrmprxmain::btnStudyRecordClick() {
    showPage(Page::StudyRecord);
    m_studyRecordPage->refresh();
}

void Tfrmprxmain::btnReviewTodayClick() {
    QStringList ids;
    for (const practice::StudyItem& item : m_study.dueReviews()) ids << item.entry.question;
    // The questions are asked in the order in which dueReviews gives them.
    practiseList(ids, practice::AskedBy::Review, QStringLiteral("今天没有要复习的题目!"));
}

void Tfrmprxmain::btnContinueOrderClick() {
    const std::optional<int> from = m_study.continueIndex();
    // With no place to go on from, the home page is refreshed so that it shows the present state
    // of the record.
    if (!from) {
        refreshHome();
        return;
    }
    // The count below depends on these settings, so they are taken over before practiseList does
    // so again.
    takeSettings();
    // As many questions as an order practice asks, from the saved one on.
    const int count = practice::parseCount(m_settings.practiceCount).value_or(int(m_login.ids().size()));
    // mid stops at the end of the bank: from index 480 of 500 with a count of 50 it gives the last
    // 20 IDs. `*from` goes along as the bank index of the first one, so that each answer moves the
    // saved position on.
    practiseList(m_login.ids().mid(*from, count), practice::AskedBy::ContinueOrder,
                 QStringLiteral("题库中已没有题目,无法练习!"), *from);
}

// Counts the questions of the last practice or test that really started; 0 before the first one.
int Tfrmprxmain::n() const {
    if (m_started == Page::Practice) return m_practicePage->session().n();
    if (m_started == Page::Test) return m_testPage->test().n();
    return 0;
}

void Tfrmprxmain::showPage(Page page) { ui->MlSkinPageControl1->setCurrentIndex(int(page)); }

void Tfrmprxmain::mlskncbtn1Click() {
    showPage(Page::Home);
    refreshHome();
}

void Tfrmprxmain::mlskncbtn2Click() {
    takeSettings();
    const bool started = m_practicePage->start(m_settings, [this] { showPage(Page::Practice); });
    // The range mode puts its trimmed range back.
    m_settingsPage->render();
    // A refused practice leads to the home page, whereas a refused test below leaves the page as
    // it is.
    if (!started) {
        mlskncbtn1Click();
        return;
    }
    m_started = Page::Practice;
}

void Tfrmprxmain::mlskncbtn3Click() {
    takeSettings();
    if (m_testPage->startTest(m_settings, [this] { showPage(Page::Test); })) m_started = Page::Test;
}

void Tfrmprxmain::mlskncbtn4Click() {
    showPage(Page::Ranking);
    m_rankingPage->showAllStudents();
}

void Tfrmprxmain::mlskncbtn5Click() {
    showPage(Page::Settings);
    m_settingsPage->listChapters();
}

void Tfrmprxmain::mlskncbtn6Click() { showPage(Page::About); }

void Tfrmprxmain::closeEvent(QCloseEvent* event) {
    // Called directly, whichever page is open; the hide event that follows may stop the practice
    // timer again, which has no effect.
    m_practicePage->MlSkinTabSheet2Hide();
    m_testPage->MlSkinTabSheet3Hide();
    platform::stopSound();
    QWidget::closeEvent(event);
}
