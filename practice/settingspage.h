#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class SettingsPage;
}

namespace practice {

class Login;
struct Settings;
struct StudySettings;

/// The settings page (MlSkinTabSheet5): the practice mode with its chapter
/// and range, the practice count, the test time and count, and "保 存".
/// It shows the settings of the main window and takes what the student
/// edited into them when a practice or a test starts or the student saves.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    /// Shows `settings` and `study` (the study section of config.ini).
    SettingsPage(const Login& login, Settings& settings, StudySettings& study, QWidget* parent = nullptr);
    ~SettingsPage() override;

    /// Loads config.ini into the settings and shows them; a missing file is
    /// created with the defaults (the six keys; the study section only once
    /// one of its values is changed).
    void confload();
    /// "保 存": writes the settings as edited.
    void MlSkinButton1Click();
    /// Opening the page: the chapter list of the bank after the fixed
    /// "默认", which is selected.
    void listChapters();

    /// The mode of the checked radio box, 0 when none is checked.
    int checkedMode() const;
    /// Takes the edits of the page into the settings.
    void takeEdits();
    /// Shows the settings.
    void render();

private:
    std::unique_ptr<Ui::SettingsPage> ui;
    const Login& m_login;
    Settings& m_settings;
    StudySettings& m_study;
    /// The study settings as config.ini holds them: only what differs is written.
    std::unique_ptr<StudySettings> m_storedStudy;
};

}  // namespace practice
