#pragma once

// The classroom mode as the programs see it: the settings file server.ini in
// the data folder names the server, the password box asks for a password the
// server wants and libpq's password file does not give, and the main windows
// show which engine is in use.
//
// server.ini:
//   [server]
//   host=192.168.1.10
//   port=5432
//   database=qbank
//   user=student
//   sslmode=require          (optional: libpq's sslmode; verify-full checks the server's name)
//   sslrootcert=root.crt     (optional: the authority's certificate, relative to this file)
// No file: the database file data/tk.db, as always. Never a password.

#include <QDialog>
#include <QString>
#include <optional>

#include "store/datamodule.h"
#include "store/serversettings.h"

class QBoxLayout;
class QLabel;
class QLineEdit;

namespace platform {

/// The settings file of the classroom mode: `dataFolder`'s own server.ini; for an
/// installed program without one, /etc/qbank/server.ini when there is one
/// (beside the machine-wide settings), so one file serves a lab PC.
QString serverSettingsPath(const QString& dataFolder);

/// How a program below `dataFolder` reaches its data: no server.ini, the
/// file; a server.ini naming a server, that server, with the password box
/// for a password; a server.ini that cannot be read or names no server
/// (no host, no database, a port that is no port), its problem in Chinese.
store::Connect serverConnect(const QString& dataFolder);

/// The password box `dlgServerPassword`: the server and why it asks, a
/// password line whose text is never shown, OK and Cancel.
class ServerPasswordBox : public QDialog {
    Q_OBJECT
public:
    ServerPasswordBox(const store::ServerSettings& server, const QString& reason, QWidget* parent = nullptr);
    QString password() const;
    QLineEdit* edit() const { return m_edit; }

private:
    QLabel* m_reason;
    QLineEdit* m_edit;
};

/// Asks for the password of `server` with the password box; nothing on
/// Cancel. Tests answer it through DialogScript::inputs (the request is
/// recorded with the caption "服务器密码" and `reason` as the prompt).
std::optional<QString> askServerPassword(const store::ServerSettings& server, const QString& reason);

/// Shows the engine of `dataModule` in `window`: on a server, the title ends
/// with "(服务器: host/库名)", and the status bar shows the same (label
/// `engineLabel`, added to `statusLayout`, or else to the status bar of a
/// main window), with the results waiting in the spool, kept up to date. On
/// the file nothing changes.
void showEngine(QWidget* window, store::DataModule& dataModule, QBoxLayout* statusLayout = nullptr);

/// The same with a label the form already has (`engineLabel` of a fixed-size
/// window), shown only on a server.
void showEngine(QWidget* window, store::DataModule& dataModule, QLabel* label);

}  // namespace platform
