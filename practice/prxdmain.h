#pragma once

#include "practice/logic/state.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QTimer;

namespace Ui {
class Tfrmprxmain;
}
namespace store {
class DataModule;
}
namespace practice {
class TestPage;
class RankingPage;
}

/// The main window of prxd: six pages behind the title-area buttons (home,
/// practice, mock test, ranking, settings, About), the status bar, and the
/// state that the pages share. The practice page and the settings page are
/// run here; the test and ranking pages are page widgets of their own.
class Tfrmprxmain : public QWidget {
    Q_OBJECT

public:
    /// Runs the login first (FormCreate). When the login is closed without a
    /// bank, loggedIn() is false and the program ends at once.
    explicit Tfrmprxmain(store::DataModule& dataModule, QWidget* parent = nullptr);
    /// Sets up on `bank` for `student` without a login (tests). Throws
    /// store::DbError when the bank cannot be read.
    Tfrmprxmain(store::DataModule& dataModule, const QString& bank, const QString& student,
                QWidget* parent = nullptr);
    ~Tfrmprxmain() override;

    bool loggedIn() const { return m_loggedIn; }
    practice::PracticeState& state() { return m_state; }

    // The public fields of the window, kept in the shared state.
    QString& idstr;
    QString& name;
    int& n;

    /// `dataFolder()/config.ini`.
    static QString settingsPath();

    // Frame.
    void FormCreate();
    void mlskncbtn1Click();
    void mlskncbtn2Click();
    void mlskncbtn3Click();
    void mlskncbtn4Click();
    void mlskncbtn5Click();
    void mlskncbtn6Click();
    void MlSkinToolButton1Click();
    void MlSkinImageButton4Click();

    // Settings.
    void confload();
    void MlSkinButton1Click();
    /// The mode of the checked radio box, 0 when none is checked.
    int checkedMode() const;

    // Practice.
    void load();
    void MlSkinCheckBox1Click();
    void MlSkinCheckBox2Click();
    void MlSkinCheckBox3Click();
    void MlSkinCheckBox4Click();
    void MlSkinButton4Click();
    void MlSkinButton2Click();
    void MlSkinButton3Click();
    void MlSkinImageButton1Click();
    void tmr1Timer();
    void MlSkinTabSheet2Hide();
    void play_ok(int flag);
    void play_err(int flag);
    /// Keyboard answering on the practice page: A–D and 1–4 click the boxes,
    /// Enter confirms, Right or N goes on when "下一题" is enabled. Returns
    /// true when the key was used.
    bool practiceKey(int key);

    QTimer* practiceTimer() const { return tmr1; }
    practice::TestPage* testPage() const { return m_testPage; }
    practice::RankingPage* rankingPage() const { return m_rankingPage; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Bare {};
    /// The window and its pages, before any bank is set up.
    Tfrmprxmain(store::DataModule& dataModule, QWidget* parent, Bare);

    void setUpWindow();
    /// Counts the bank, reads its IDs and loads the settings. A bank that is
    /// not in the catalogue is reported and gives false. Throws store::DbError.
    bool setUpBank();
    /// Writes the six settings; a file that cannot be written is reported
    /// and gives false.
    bool writeSettings(int mode);
    void pageChanged(int index);
    void boxClicked(int box);
    void placeMarks();
    QCheckBox* box(int i) const;

    std::unique_ptr<Ui::Tfrmprxmain> ui;
    store::DataModule& m_dm;
    practice::PracticeState m_state;
    bool m_loggedIn = false;
    QTimer* tmr1;
    practice::TestPage* m_testPage = nullptr;
    practice::RankingPage* m_rankingPage = nullptr;
    int m_page = 0;
    /// The type label of the question on the practice page, whole (its label
    /// may show it cut); the form's own caption before the first question.
    QString m_typeLabel = QStringLiteral("(单选题)");
    /// The shown question has been judged once: later presses of "确 定"
    /// show the mark and play the sound but are not counted again.
    bool m_judged = false;
};
