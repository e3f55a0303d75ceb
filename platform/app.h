#pragma once

#include <QApplication>
#include <QStringList>

#include "platform/programicon.h"

namespace platform {

/// The application object of both programs: an error that escapes an event
/// handler is shown by the general error report instead of ending the program.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

/// Sets the title, loads the Chinese translation of Qt's standard buttons,
/// the CJK font and the common stylesheet, and what ties the program's
/// windows to its menu entry: the desktop file name (the entry's
/// StartupWMClass is the application name, `title`, which X11 window
/// managers see as the window class) and the program's own icon as the
/// window icon.
void initApplication(QApplication& app, const QString& title, Program program);

/// What the command line asks before any window: `code` -1 to start as
/// usual; 0 with `out` for --version and --help (-v, -h): the program's name
/// and version, the program folder, the data folder in use and why (for
/// --help also the options and how the data folder is chosen); 2 with `err`
/// (the refused option and the usage) for an option the program does not
/// know. The options of Qt itself (-style, -platform, ...) pass, as do
/// arguments that are no option. Needs the application object for --version
/// and --help.
struct CommandLineAnswer {
    int code = -1;
    QString out;
    QString err;
};
CommandLineAnswer commandLineAnswer(const QStringList& arguments, const QString& executable, Program program);

/// Answers the command line as commandLineAnswer() says, printing its texts,
/// without opening a window. Returns the exit code, or -1 when the program
/// should start as usual.
int answerCommandLine(int argc, char** argv, Program program);

/// When QBANK_SMOKE_TEST is set, the first modal window to appear (the login
/// window) is named on standard output and closed, so that an installed
/// program can be started once by a check and end by itself.
void closeFirstWindowForSmokeTest();

/// The common stylesheet of both programs.
QString styleSheet();

}  // namespace platform
