/*
 * Starts the practice program: sets up the application and data folder, opens the data module, and
 * lets the main window's constructor run the login.
 */
#include "platform/app.h"
#include "platform/guard.h"
#include "platform/programfolder.h"
#include "practice/datamodule.h"
#include "practice/prxdmain.h"

int main(int argc, char* argv[]) {
    // A code of 0 or more ends the run; a negative one starts the program.
    if (const int code = platform::answerCommandLine(argc, argv, platform::Program::Practice); code >= 0) return code;
    platform::Application app(argc, argv);
    platform::initApplication(app, QStringLiteral("博闻题库--答题端 V2.0"), platform::Program::Practice);
    if (const QString problem = platform::prepareDataFolder(); !problem.isEmpty())
        platform::reportError(nullptr, problem);
    Tdm dm;
    if (!dm.isOpen()) platform::reportError(nullptr, dm.openError());
    Tfrmprxmain frmprxmain(dm);
    if (!frmprxmain.loggedIn()) return 0;
    frmprxmain.showMaximized();
    return app.exec();
}
