/*
 * Carries the settings between config.ini, the shared settings objects and the widgets. confload()
 * fills the shared objects from the file and render() puts them on the page; takeEdits() goes the
 * other way and runs before a save. Both settings objects are references held from outside, so an
 * edit stays in the widgets until takeEdits() runs. m_storedStudy is the baseline that a save
 * compares the study values against, so it has to follow each successful read or write.
 */
#include "practice/settingspage.h"

#include "platform/dialogs.h"
#include "platform/guard.h"
#include "practice/logic/login.h"
#include "practice/logic/settings.h"
#include "ui_settingspage.h"

namespace practice {

namespace {

const QString kDefaultChapter = QStringLiteral("默认");

}  // namespace

// The login and both settings objects are kept by reference and must outlive the page.
// m_storedStudy is allocated here because confload() and the save dereference it without a check.
SettingsPage::SettingsPage(const Login& login, Settings& settings, StudySettings& study, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::SettingsPage>()),
      m_login(login),
      m_settings(settings),
      m_study(study),
      m_storedStudy(std::make_unique<StudySettings>()) {
    ui->setupUi(this);
    platform::onSignal(ui->MlSkinButton1, &QPushButton::clicked, this, &SettingsPage::MlSkinButton1Click);
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
SettingsPage::~SettingsPage() = default;

int SettingsPage::checkedMode() const {
    int mode = 0;
    if (ui->mlsknrdbx1->isChecked()) mode = 1;
    if (ui->mlsknrdbx2->isChecked()) mode = 2;
    if (ui->mlsknrdbx3->isChecked()) mode = 3;
    if (ui->mlsknrdbx4->isChecked()) mode = 4;
    return mode;
}

void SettingsPage::takeEdits() {
    // With no box checked this stores Mode(0); the save checks a box first to avoid that.
    m_settings.mode = Mode(checkedMode());
    m_settings.practiceCount = ui->MlSkinEdit2->text();
    m_settings.chapter = ui->MlSkinComboBox1->currentText();
    m_settings.range = ui->MlSkinEdit1->text();
    m_settings.testMinutes = ui->MlSkinEdit4->text();
    m_settings.testCount = ui->MlSkinEdit5->text();
    m_study.leaveAfter = ui->spnLeaveAfter->value();
    m_study.testReminder = ui->chkTestReminder->isChecked();
    m_study.confirmUnanswered = ui->chkConfirmUnanswered->isChecked();
}

void SettingsPage::render() {
    QRadioButton* const modes[] = {ui->mlsknrdbx1, ui->mlsknrdbx2, ui->mlsknrdbx3, ui->mlsknrdbx4};
    for (int i = 0; i < 4; ++i) {
        QRadioButton* box = modes[i];
        // Modes count from 1 and the array from 0: mode 3 checks modes[2], and a mode outside 1..4
        // leaves all four unchecked.
        const bool checked = int(m_settings.mode) == i + 1;
        if (box->isChecked() == checked) continue;
        // The boxes exclude each other: unchecking the checked one (no mode)
        // needs the group let go of it for a moment.
        box->setAutoExclusive(false);
        box->setChecked(checked);
        box->setAutoExclusive(true);
    }
    ui->MlSkinEdit2->setText(m_settings.practiceCount);
    ui->MlSkinComboBox1->setEditText(m_settings.chapter);
    ui->MlSkinEdit1->setText(m_settings.range);
    ui->MlSkinEdit4->setText(m_settings.testMinutes);
    ui->MlSkinEdit5->setText(m_settings.testCount);
    ui->spnLeaveAfter->setValue(m_study.leaveAfter);
    ui->chkTestReminder->setChecked(m_study.testReminder);
    ui->chkConfirmUnanswered->setChecked(m_study.confirmUnanswered);
}

void SettingsPage::confload() {
    const QString path = Settings::path();
    const Settings::Read read = Settings::read(path);
    *m_storedStudy = StudySettings::read(path);
    // Copied before the branch below, since both paths call render(), which shows the study values
    // too.
    m_study = *m_storedStudy;
    if (!read.existed) {
        // The first start: the defaults, written at once.
        m_settings = Settings{};
        render();
        QString problem;
        // A failed write is only reported; the defaults stay in force and on screen.
        if (!m_settings.write(path, &problem)) platform::inform(this, problem, platform::Icon::Error);
        return;
    }
    if (!read.problem.isEmpty()) platform::inform(this, read.problem, platform::Icon::Error);
    m_settings = read.settings;
    render();
}

void SettingsPage::listChapters() {
    const QStringList chapters = m_login.chapters();
    ui->MlSkinComboBox1->clear();
    ui->MlSkinComboBox1->addItem(kDefaultChapter);
    ui->MlSkinComboBox1->addItems(chapters);
    // This replaces the chapter shown before; the one in m_settings returns only with the next
    // render().
    ui->MlSkinComboBox1->setCurrentIndex(0);
}

void SettingsPage::MlSkinButton1Click() {
    // Only an `order` outside 1..4 in the file leaves every mode unchecked;
    // the random mode is the program's default then, and the page shows it.
    if (checkedMode() == 0) ui->mlsknrdbx2->setChecked(true);
    takeEdits();
    // Confirm only what was written: a failed save says so itself.
    QString problem;
    // The study values are written only after the first write succeeds. If the second fails,
    // m_storedStudy keeps the old baseline, so the next save still sees the differences.
    if (!m_settings.write(Settings::path(), &problem) ||
        !m_study.writeChanges(Settings::path(), *m_storedStudy, &problem)) {
        platform::inform(this, problem, platform::Icon::Error);
        return;
    }
    *m_storedStudy = m_study;
    // The tip's area starts 150 pixels left of the button and is 100 wide, so it ends 50 pixels
    // before the button.
    const QPoint topLeft = ui->MlSkinButton1->mapToGlobal(QPoint(-150, 0));
    platform::showTip(this, QRect(topLeft, QSize(100, ui->MlSkinButton1->height())), QStringLiteral("保存完成!"), 3000);
}

}  // namespace practice
