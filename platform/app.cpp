#include "platform/app.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "platform/guard.h"
#include "platform/pictures.h"
#include "platform/programfolder.h"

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

int answerCommandLine(int argc, char** argv, const QString& name) {
    bool version = false;
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-v")) version = true;
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) help = true;
    }
    if (!version && !help) return -1;
    // The folders need the application object; no window system is touched.
    QCoreApplication core(argc, argv);
    QString text = QStringLiteral("博闻题库 %1 %2\n").arg(name, QStringLiteral(QBANK_VERSION));
    if (help) {
        text += QStringLiteral(
                    "用法: %1 [--version] [--help]\n"
                    "  --version  显示版本和所用的文件夹\n"
                    "  --help     显示本说明\n")
                    .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    }
    text += QStringLiteral("程序文件夹: %1%2\n数据文件夹: %3\n")
                .arg(QDir::toNativeSeparators(programFolder()),
                     isInstalled() ? QStringLiteral(" (安装版)") : QStringLiteral(" (便携版)"),
                     QDir::toNativeSeparators(dataFolder()));
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
    return 0;
}

void closeFirstWindowForSmokeTest() {
    if (qEnvironmentVariableIsEmpty("QBANK_SMOKE_TEST")) return;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        std::printf("window: %s\n", qPrintable(modal->objectName()));
        std::fflush(stdout);
        timer->stop();
        modal->close();
    });
    timer->start(100);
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
    closeFirstWindowForSmokeTest();
}

}  // namespace platform
