#pragma once

#include <QApplication>

namespace platform {

/// The application object of both programs: an error that escapes an event
/// handler is shown by the general error report instead of ending the program.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

/// Sets the title, loads the Chinese translation of Qt's standard buttons,
/// the CJK font and the common stylesheet.
void initApplication(QApplication& app, const QString& title);

/// Answers `--version` and `--help` (and `-v`, `-h`) without opening a
/// window: prints the program's name and version, the program folder and the
/// data folder in use. Returns the exit code, or -1 when the program should
/// start as usual.
int answerCommandLine(int argc, char** argv, const QString& name);

/// When QBANK_SMOKE_TEST is set, the first modal window to appear (the login
/// window) is named on standard output and closed, so that an installed
/// program can be started once by a check and end by itself.
void closeFirstWindowForSmokeTest();

/// The common stylesheet of both programs.
QString styleSheet();

}  // namespace platform
