#include "platform/app.h"

#include "platform/guard.h"
#include "platform/pictures.h"

#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    // Last line of defence, like a framework's general error report: handlers
    // connected through onSignal() catch their own errors first.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportException(nullptr, e);
    } catch (...) {
        reportError(nullptr, QStringLiteral("未知错误"));
    }
    return false;
}

void initApplication(QApplication& app, const QString& title) {
    app.setApplicationName(title);
    app.setApplicationDisplayName(QString());
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        app.installTranslator(translator);
    }
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("sans-serif")});
    font.setPointSize(10);
    app.setFont(font);
    app.setStyle(QStringLiteral("Fusion"));
    app.setStyleSheet(styleSheet());
    app.setWindowIcon(QIcon(successIcon(32)));
}

}  // namespace platform
