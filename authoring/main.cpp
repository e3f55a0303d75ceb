/*
 * Starts the authoring program in a fixed order: command line, application object, data folder,
 * database, editor window. A folder or database problem is reported and the start goes on.
 */
#include "authoring/datamodule.h"
#include "authoring/qedmain.h"
#include "platform/app.h"
#include "platform/guard.h"
#include "platform/programfolder.h"

int main(int argc, char** argv) {
    // Zero or more is an exit code, so the program ends here before a window exists.
    if (const int code = platform::answerCommandLine(argc, argv, platform::Program::Authoring); code >= 0) return code;
    platform::Application app(argc, argv);
    platform::initApplication(app, QStringLiteral("博闻题库--出题端"), platform::Program::Authoring);
    if (const QString problem = platform::prepareDataFolder(); !problem.isEmpty())
        platform::reportError(nullptr, problem);

    TDataModule12 dataModule;
    if (!dataModule.isOpen()) platform::reportError(nullptr, dataModule.openError());

    // The editor runs the bank picker while it is being created.
    Tfrmqedmain frmqedmain(dataModule);
    // An empty name means no bank was opened, so the event loop is not started.
    if (frmqedmain.idstr.isEmpty()) return 0;
    frmqedmain.showMaximized();
    return app.exec();
}
