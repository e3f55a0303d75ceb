#include "practice/datamodule.h"
#include "practice/prxdmain.h"
#include "platform/app.h"
#include "platform/guard.h"

int main(int argc, char* argv[]) {
    platform::Application app(argc, argv);
    platform::initApplication(app, QStringLiteral("博闻题库--答题端 V2.0"));
    Tdm dm;
    if (!dm.isOpen()) platform::reportError(nullptr, dm.openError());
    Tfrmprxmain frmprxmain(dm);
    if (!frmprxmain.loggedIn()) return 0;
    frmprxmain.showMaximized();
    return app.exec();
}
