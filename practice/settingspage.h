#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class SettingsPage;
}

namespace practice {

class Login;
struct Settings;

/// The settings page (MlSkinTabSheet5): the practice mode with its chapter
/// and range, the practice count, the test time and count, and "保 存".
/// It shows the settings of the main window and takes what the student
/// edited into them when a practice or a test starts or the student saves.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    SettingsPage(const Login& login, Settings& settings, QWidget* parent = nullptr);
    ~SettingsPage() override;

    /// Loads config.ini into the settings and shows them; a missing file is
    /// created with the defaults.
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
};

}  // namespace practice
