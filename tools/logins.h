#pragma once

// Logins from a class list: one student login per row of a roster workbook
// (columns 学号 and 姓名), each with a new random password that only the
// hand-out workbook written for the teacher holds. The server gets the
// password's SCRAM verifier, never the password.

#include <libpq-fe.h>

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace store {
class Database;
}

namespace logins {

/// A problem with the roster, the hand-out or a name, in Chinese.
class Problem : public std::runtime_error {
public:
    explicit Problem(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

struct Student {
    QString number;  ///< 学号, trimmed
    QString name;    ///< 姓名, trimmed
    QString login;   ///< the login derived from the number
};

/// The login of a student number: letters, digits, "_" and "-" only (1 to
/// 40 characters), letters in lower case, with "s" before a number that does
/// not begin with a letter ("2024001" → "s2024001"). Never a name the
/// server or the layout reserves (pg_…, qbank_…). Empty, with the reason in
/// `why`, for a number that cannot make a login.
QString loginOf(const QString& number, QString* why = nullptr);

/// The rows of the first worksheet of the roster at `path`, read by the
/// project's workbook reader; rows without a number and a name are skipped.
/// Throws Problem naming every bad row (a missing column, a number that
/// makes no login, a login twice) before anything is made.
std::vector<Student> readRoster(const QString& path);

/// A new password: 12 characters from an alphabet without look-alikes
/// (no 0/O, 1/l/I), drawn from the system's secure random source.
QString newPassword();

/// Where the hand-out of `roster` goes when no path is given: beside it,
/// "<roster>-登录名和密码.xlsx".
QString defaultHandout(const QString& roster);

/// What add-logins did.
struct Outcome {
    std::vector<Student> made;     ///< new logins (their passwords are in the hand-out only)
    std::vector<Student> skipped;  ///< logins already on the server, left as they were
};

/// Makes a student login for every row of `students` not yet on the server
/// and writes the hand-out (学号, 姓名, 登录名, 密码) to `handout`: mode 0600
/// from its first byte, never replacing a file (Problem when one exists).
/// All logins are made in one transaction, committed only once the hand-out
/// is complete: a failure leaves neither. With `bind`, each new login gets
/// its student's name bound. `conn` is a libpq connection to the same
/// server, for the verifiers. Throws Problem or store::DbError.
Outcome addLogins(store::Database& db, PGconn* conn, const std::vector<Student>& students, const QString& handout,
                  bool bind);

/// The SCRAM-SHA-256 verifier of `password` for `login`. Throws Problem.
QString verifier(PGconn* conn, const QString& login, const QString& password);

/// `name` as a quoted SQL identifier.
QString identifier(const QString& name);

}  // namespace logins
