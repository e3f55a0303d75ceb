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

/// The common stylesheet of both programs.
QString styleSheet();

}  // namespace platform
