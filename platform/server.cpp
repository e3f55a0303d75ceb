/*
 * Settles whether a program works on a server or on its own data file, and shows the result on
 * screen. serverConnect() turns the settings file chosen by serverSettingsPath() into a
 * store::Connect that carries no setting, a problem text, or a server with a callback for its
 * password. That callback leads to askServerPassword(), which answers from the current
 * DialogScript if there is one and from a ServerPasswordBox otherwise. showEngine() comes in once
 * a data module exists and hooks into its spoolChanged callback, so that window title and label
 * follow the module.
 */
#include "platform/server.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "platform/ini.h"
#include "platform/programfolder.h"

namespace platform {

namespace {

const QString kSection = QStringLiteral("server");

}  // namespace

// The data folder's own file wins over the machine-wide one. If neither exists, the path of the
// missing own file comes back, which serverConnect() reads as "no server".
QString serverSettingsPath(const QString& dataFolder) {
    const QString own = dataFolder + QStringLiteral("/server.ini");
    if (QFileInfo::exists(own) || !isInstalled()) return own;
    // An installed program may take one server for every user of the PC
    // from beside the machine-wide settings.
    const QString machine = QFileInfo(systemSettingsPath()).absolutePath() + QStringLiteral("/server.ini");
    return QFileInfo::exists(machine) ? machine : own;
}

store::Connect serverConnect(const QString& dataFolder) {
    store::Connect how;
    const IniFile ini(serverSettingsPath(dataFolder));
    if (!ini.existed()) return how;
    // Puts the file's path and the reason into how.problem and returns a copy of `how`, so each
    // check can end the function in one statement. No server has been stored by then, because
    // how.server is set after the last check.
    const auto problem = [&](const QString& what) {
        how.problem = QStringLiteral(
                          "服务器设置文件 %1 %2,无法连接服务器。请改正这个文件,"
                          "或者删除它以使用本机的题库文件。")
                          .arg(ini.path(), what);
        return how;
    };
    if (!ini.readError().isEmpty()) return problem(QStringLiteral("无法读取(%1)").arg(ini.readError()));
    store::ServerSettings server;
    server.host = ini.readString(kSection, QStringLiteral("host"), QString()).trimmed();
    server.database = ini.readString(kSection, QStringLiteral("database"), QString()).trimmed();
    server.user = ini.readString(kSection, QStringLiteral("user"), QString()).trimmed();
    const QString port = ini.readString(kSection, QStringLiteral("port"), QString()).trimmed();
    if (server.host.isEmpty()) return problem(QStringLiteral("中没有写服务器地址(host=)"));
    if (server.database.isEmpty()) return problem(QStringLiteral("中没有写数据库名(database=)"));
    // A missing port leaves the default of ServerSettings in place. Text such as "54x" fails
    // through `ok`, while "70000" converts well and is caught by the range check.
    if (!port.isEmpty()) {
        bool ok = false;
        server.port = port.toInt(&ok);
        if (!ok || server.port < 1 || server.port > 65535)
            return problem(QStringLiteral("中的端口“%1”不是 1 到 65535 之间的数").arg(port));
    }
    const QString timeout = ini.readString(kSection, QStringLiteral("timeout"), QString()).trimmed();
    // Same pattern as the port: without the key the default stays, and a value outside the limits
    // is refused rather than clamped.
    if (!timeout.isEmpty()) {
        bool ok = false;
        server.timeoutSeconds = timeout.toInt(&ok);
        if (!ok || server.timeoutSeconds < store::ServerSettings::kMinTimeoutSeconds ||
            server.timeoutSeconds > store::ServerSettings::kMaxTimeoutSeconds)
            return problem(QStringLiteral("中的等待秒数 timeout=%1 不是 %2 到 %3 之间的整数")
                               .arg(timeout)
                               .arg(store::ServerSettings::kMinTimeoutSeconds)
                               .arg(store::ServerSettings::kMaxTimeoutSeconds));
    }
    // Encryption on the wire: passed to libpq as its own parameters.
    server.sslMode = ini.readString(kSection, QStringLiteral("sslmode"), QString()).trimmed();
    // The comparison is case-sensitive, so "Require" is refused with the list of accepted words.
    // An empty value passes and is stored empty.
    static const QStringList sslModes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                      QStringLiteral("prefer"),    QStringLiteral("require"),
                                      QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    if (!server.sslMode.isEmpty() && !sslModes.contains(server.sslMode))
        return problem(QStringLiteral("中的加密方式 sslmode=“%1”不是 %2 之一")
                           .arg(server.sslMode, sslModes.join(QStringLiteral("、"))));
    const QString rootCert = ini.readString(kSection, QStringLiteral("sslrootcert"), QString()).trimmed();
    if (!rootCert.isEmpty()) {
        // A relative path is taken from the folder of server.ini.
        server.sslRootCert = QFileInfo(QFileInfo(ini.path()).absoluteDir(), rootCert).absoluteFilePath();
        // isFile() refuses a folder as well as a missing path. The message shows the resolved
        // absolute path, which tells the user where a relative name was looked for.
        if (!QFileInfo(server.sslRootCert).isFile())
            return problem(QStringLiteral("中的证书文件 sslrootcert=“%1”不存在").arg(server.sslRootCert));
    }
    how.server = server;
    how.userFolder = userDataFolder();
    // Captures nothing, so the callback can be kept and called long after this function has
    // returned.
    how.askPassword = [](const store::ServerSettings& settings, const QString& reason) {
        return askServerPassword(settings, reason);
    };
    return how;
}

ServerPasswordBox::ServerPasswordBox(const store::ServerSettings& server, const QString& reason, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("dlgServerPassword"));
    setWindowTitle(QStringLiteral("服务器密码"));
    auto* layout = new QVBoxLayout(this);
    m_reason = new QLabel(reason, this);
    m_reason->setObjectName(QStringLiteral("lblServerPasswordReason"));
    m_reason->setWordWrap(true);
    layout->addWidget(m_reason);
    // With no user in the settings, the prompt names the login from the environment variable USER.
    auto* prompt = new QLabel(
        QStringLiteral("服务器 %1 上登录角色“%2”的密码:")
            .arg(server.label(), server.user.isEmpty() ? QString::fromLocal8Bit(qgetenv("USER")) : server.user),
        this);
    layout->addWidget(prompt);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edtServerPassword"));
    m_edit->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(420);
    m_edit->setFocus();
}

QString ServerPasswordBox::password() const { return m_edit->text(); }

// An empty optional means that no password was given, which differs from an empty password
// confirmed with OK. Under a script the request is recorded even when no answer is queued; that
// case counts as Cancel. Answers are used up from the front, one for each request.
std::optional<QString> askServerPassword(const store::ServerSettings& server, const QString& reason) {
    if (DialogScript* script = DialogScript::current()) {
        script->inputRequests.append({QStringLiteral("服务器密码"), reason});
        std::optional<QString> answer;
        if (!script->inputs.empty()) {
            answer = script->inputs.front();
            script->inputs.pop_front();
        }
        return answer;
    }
    ServerPasswordBox box(server, reason);
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return box.password();
}

// Returns before touching anything on the file engine, since QMainWindow::statusBar() creates a
// status bar when the window has none. A window that is no main window and comes without a layout
// gets no label, but its title is still updated.
void showEngine(QWidget* window, store::DataModule& dataModule, QBoxLayout* statusLayout) {
    if (!dataModule.isServer()) return;
    QLabel* label = nullptr;
    if (statusLayout) {
        label = new QLabel(window);
        statusLayout->addWidget(label);
    } else if (auto* main = qobject_cast<QMainWindow*>(window)) {
        label = new QLabel(main->statusBar());
        main->statusBar()->addPermanentWidget(label);
    }
    if (label) label->setObjectName(QStringLiteral("engineLabel"));
    showEngine(window, dataModule, label);
}

void showEngine(QWidget* window, store::DataModule& dataModule, QLabel* label) {
    if (label) label->setVisible(dataModule.isServer());
    if (!dataModule.isServer()) return;
    // Taken once, before the first update, so that each update builds on the bare title instead of
    // adding another suffix to the last one.
    const QString title = window->windowTitle();
    // The callback stored below lives in the data module and may outlast the window or the label.
    // The QPointers turn null when those are deleted, and the update then skips them.
    QPointer<QWidget> guard(window);
    QPointer<QLabel> shown(label);
    const auto update = [guard, shown, title, &dataModule] {
        if (!guard) return;
        if (shown) shown->setText(dataModule.engineText());
        guard->setWindowTitle(QStringLiteral("%1(%2)").arg(title, dataModule.engineText()));
    };
    update();
    // Every window that shows the engine stays up to date (the login and the
    // main window of a run share the data module).
    dataModule.spoolChanged = [update, earlier = dataModule.spoolChanged] {
        update();
        if (earlier) earlier();
    };
}

}  // namespace platform
