#include "practice/datam.h"
#include "practice/prxdmain.h"
#include "platform/app.h"

int main(int argc, char* argv[]) {
    platform::Application app(argc, argv);
    platform::initApplication(app, QStringLiteral("博闻题库--答题端 V2.0"));
    Tdm dm;
    dm.reportOpenError(nullptr);
    Tfrmprxmain frmprxmain(dm);
    if (!frmprxmain.loggedIn()) return 0;
    frmprxmain.showMaximized();
    return app.exec();
}
