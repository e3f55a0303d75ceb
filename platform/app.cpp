/*
 * Answers command-line options before a window opens, sets up the look and language of the Qt
 * application, and turns exceptions that leave an event handler into an error report.
 * answerCommandLine() gathers the arguments, lets commandLineAnswer() decide without printing,
 * then prints the texts and returns an exit code or -1. It builds a QCoreApplication of its own,
 * so it has to run before the real application object exists. initApplication() needs that real
 * object and ends by arming the smoke-test timer.
 */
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

#include "platform/guard.h"
#include "platform/programfolder.h"

namespace platform {

// QApplication keeps the reference to argc, so the caller's variable and argv must outlive this
// object.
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
    // The failed event counts as not handled, and the event loop carries on with the next one.
    return false;
}

namespace {

// The options of Qt's own that the application object takes from the
// command line: those followed by a value, and switches.
const QStringList kQtValueOptions = {QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
                                     QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
                                     QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
                                     QStringLiteral("qwindowicon"),     QStringLiteral("icon"),
                                     QStringLiteral("qwindowtitle"),    QStringLiteral("title"),
                                     QStringLiteral("display"),         QStringLiteral("name"),
                                     QStringLiteral("style"),           QStringLiteral("stylesheet"),
                                     QStringLiteral("session"),         QStringLiteral("visual"),
                                     QStringLiteral("ncols"),           QStringLiteral("qmljsdebugger")};
const QStringList kQtSwitches = {QStringLiteral("reverse"),
                                 QStringLiteral("widgetcount"),
                                 QStringLiteral("nograb"),
                                 QStringLiteral("dograb"),
                                 QStringLiteral("sync"),
                                 QStringLiteral("cmap"),
                                 QStringLiteral("qwindowalwaysontop")};

QString usage(const QString& executable) {
    return QStringLiteral(
               "用法: %1 [--version] [--help]\n"
               "  -v, --version  显示版本、程序文件夹和所用的数据文件夹\n"
               "  -h, --help     显示本说明\n")
        .arg(executable);
}

}  // namespace

// Scans the arguments once and only collects flags, so --version and --help may come in either
// order and together. The first unknown option ends the scan with code 2, even after a --version.
CommandLineAnswer commandLineAnswer(const QStringList& arguments, const QString& executable, Program program) {
    bool version = false;
    bool help = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--version") || arg == QLatin1String("-v")) {
            version = true;
            continue;
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            help = true;
            continue;
        }
        // Plain arguments and a lone "-" are not options and pass without a check.
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) continue;
        // Strips one or two dashes and anything from "=" on, so "-style" and "--style=fusion" both
        // give "style".
        const QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
        if (kQtSwitches.contains(name)) continue;
        if (kQtValueOptions.contains(name)) {
            // Skipping the value keeps it from being read as an option: in "-title --version" the
            // second word is a title and prints no version. A value after "=" is part of the same
            // argument, so nothing is skipped.
            if (!arg.contains(QLatin1Char('='))) ++i;  // the value follows
            continue;
        }
        CommandLineAnswer refused;
        refused.code = 2;
        // Both texts go into a single arg() call, so a "%1" or "%2" typed by the user is not taken
        // for a placeholder.
        refused.err = QStringLiteral("%1: 不认识的选项“%2”\n").arg(executable, arg) + usage(executable);
        return refused;
    }
    // The default answer has code -1, which means start as usual; it also covers a line with only
    // Qt's own options.
    if (!version && !help) return {};
    const QString title = program == Program::Authoring ? QStringLiteral("出题端") : QStringLiteral("答题端");
    CommandLineAnswer answer;
    answer.code = 0;
    answer.out = QStringLiteral("博闻题库 %1 %2\n").arg(title, QStringLiteral(QBANK_VERSION));
    if (help) {
        answer.out += usage(executable) +
                      QStringLiteral(
                          "数据文件夹(题库、设置、学习记录、备份、图片)按以下规则选定:\n"
                          "  便携版(程序文件夹中没有 %1 文件):程序文件夹本身;\n"
                          "  安装版:%2 的 [data] folder= 指定的全体用户共用的文件夹,\n"
                          "          没有指定时,每个用户自己的 ~/.local/share/qbank。\n")
                          .arg(QLatin1String(kInstalledMarker), QDir::toNativeSeparators(systemSettingsPath()));
    }
    // Both --version and --help end with these lines. One arg() call fills all four places, so a
    // percent sign in a folder name stays as it is.
    answer.out += QStringLiteral("程序文件夹: %1%2\n数据文件夹: %3\n原因: %4\n")
                      .arg(QDir::toNativeSeparators(programFolder()),
                           isInstalled() ? QStringLiteral(" (安装版)") : QStringLiteral(" (便携版)"),
                           QDir::toNativeSeparators(dataFolder()), dataFolderReason());
    return answer;
}

int answerCommandLine(int argc, char** argv, Program program) {
    QStringList arguments;
    bool options = false;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
        options = options || argv[i][0] == '-';
    }
    // Without a dashed argument there is nothing to answer, and no application object is built for
    // it.
    if (!options) return -1;
    const QString executable = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    // The folders need the application object; no window system is touched.
    QCoreApplication core(argc, argv);
    // When this gives -1 both texts are empty and nothing is printed. `core` is destroyed on
    // return, which matters because Qt allows one application object at a time and the caller
    // builds its own next.
    const CommandLineAnswer answer = commandLineAnswer(arguments, executable, program);
    std::fputs(answer.out.toUtf8().constData(), stdout);
    std::fflush(stdout);
    std::fputs(answer.err.toUtf8().constData(), stderr);
    std::fflush(stderr);
    return answer.code;
}

void closeFirstWindowForSmokeTest() {
    if (qEnvironmentVariableIsEmpty("QBANK_SMOKE_TEST")) return;
    // Polls every 100 ms, since the modal window appears at some later time; the window's own
    // event loop keeps the timer running.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        std::printf("window: %s\n", qPrintable(modal->objectName()));
        std::fflush(stdout);
        // Stopped before closing, so that only the first modal window is closed and later ones
        // stay open.
        timer->stop();
        modal->close();
    });
    timer->start(100);
}

void initApplication(QApplication& app, const QString& title, Program program) {
    app.setApplicationName(title);
    // An empty display name keeps Qt from appending the program's name to window titles.
    app.setApplicationDisplayName(QString());
    QGuiApplication::setDesktopFileName(desktopFileName(program));
    // installTranslator() takes no ownership, so the application is made the parent and the
    // translator lives as long as it does. If the file cannot be loaded, the start goes on with
    // Qt's untranslated texts.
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
    app.setWindowIcon(programIcon(program));
    closeFirstWindowForSmokeTest();
}

}  // namespace platform
