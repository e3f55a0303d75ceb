#include "practice/prxdmain.h"

#include "ui_prxdmain.h"

#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/sound.h"
#include "practice/aboutpage.h"
#include "practice/homepage.h"
#include "practice/practicepage.h"
#include "practice/prxdlogin.h"
#include "practice/rankingpage.h"
#include "practice/settingspage.h"
#include "practice/testpage.h"
#include "store/datamodule.h"

#include <QCloseEvent>

#include <stdexcept>

Tfrmprxmain::Tfrmprxmain(store::DataModule& dataModule, QWidget* parent, Bare)
    : QWidget(parent), ui(std::make_unique<Ui::Tfrmprxmain>()), m_dm(dataModule), m_login(dataModule) {
    setUpWindow();
}

Tfrmprxmain::Tfrmprxmain(store::DataModule& dataModule, QWidget* parent) : Tfrmprxmain(dataModule, parent, Bare{}) {
    FormCreate();
}

Tfrmprxmain::Tfrmprxmain(store::DataModule& dataModule, const QString& bank, const QString& student,
                         QWidget* parent)
    : Tfrmprxmain(dataModule, parent, Bare{}) {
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
    for (QWidget* page : std::initializer_list<QWidget*>{new practice::HomePage, m_practicePage, m_testPage,
                                                         m_rankingPage, m_settingsPage, new practice::AboutPage})
        ui->MlSkinPageControl1->addWidget(page);

    connect(m_practicePage, &practice::PracticePage::progressText, ui->MlSkinLabel18, &QLabel::setText);
    connect(m_testPage, &practice::TestPage::progressText, ui->MlSkinLabel18, &QLabel::setText);
    using platform::onSignal;
    onSignal(m_practicePage, &practice::PracticePage::finished, this, &Tfrmprxmain::mlskncbtn1Click);
    onSignal(ui->mlskncbtn1, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn1Click);
    onSignal(ui->mlskncbtn2, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn2Click);
    onSignal(ui->mlskncbtn3, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn3Click);
    onSignal(ui->mlskncbtn4, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn4Click);
    onSignal(ui->mlskncbtn5, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn5Click);
    onSignal(ui->mlskncbtn6, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn6Click);

    showPage(Page::Home);
}

void Tfrmprxmain::FormCreate() {
    QString lastBank, lastName;
    for (bool again = false;; again = true) {
        Tfrmprxlogin login(m_dm);
        // Asked again: the student corrects the bank instead of typing both anew.
        if (again) login.preset(lastBank, lastName);
        login.exec();
        if (login.bank().isEmpty()) return;  // closed without a bank: the program ends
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
    if (!m_login.open(bank, student, &problem)) {
        platform::inform(this, problem, platform::Icon::Error);
        return false;
    }
    ui->MlSkinLabel10->setText(QStringLiteral("当前题库总题量: ") + QString::number(m_login.total()));
    m_settingsPage->confload();
    ui->MlSkinLabel11->setText(QStringLiteral("学员姓名: ") + name());
    return true;
}

int Tfrmprxmain::n() const {
    if (m_started == Page::Practice) return m_practicePage->session().n();
    if (m_started == Page::Test) return m_testPage->test().n();
    return 0;
}

void Tfrmprxmain::showPage(Page page) { ui->MlSkinPageControl1->setCurrentIndex(int(page)); }

void Tfrmprxmain::mlskncbtn1Click() { showPage(Page::Home); }

void Tfrmprxmain::mlskncbtn2Click() {
    // What the settings page shows is what a start uses, saved or not.
    m_settingsPage->takeEdits();
    const bool started = m_practicePage->start(m_settings, [this] { showPage(Page::Practice); });
    // The range mode puts its trimmed range back.
    m_settingsPage->render();
    if (!started) {
        mlskncbtn1Click();
        return;
    }
    m_started = Page::Practice;
}

void Tfrmprxmain::mlskncbtn3Click() {
    m_settingsPage->takeEdits();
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
    m_practicePage->MlSkinTabSheet2Hide();
    m_testPage->MlSkinTabSheet3Hide();
    platform::stopSound();
    QWidget::closeEvent(event);
}
