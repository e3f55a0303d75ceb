/*
 * Turns a class list into PostgreSQL roles and a workbook with their passwords. readRoster checks
 * the whole sheet, deriving each login through loginOf, and returns students only if no row is
 * bad. addLogins then creates the missing roles inside one transaction, sending the server a
 * verifier for each fresh password, and writes the workbook from the same passwords. The order
 * matters: the workbook is in place before the commit, because the passwords exist nowhere else,
 * and it is removed again if the commit fails.
 */
#include "tools/logins.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <cstring>

#include "store/database.h"
#include "store/pglogins.h"
#include "store/serverschema.h"
#include "store/sqltext.h"
#include "workbook/workbook.h"

namespace logins {

namespace {

const QString kNumber = QStringLiteral("学号");
const QString kName = QStringLiteral("姓名");

// The process's file mode mask for the life of the object.
class Umask {
public:
    // umask() returns the previous mask, which the destructor puts back. The mask belongs to the
    // whole process, so files created by other threads are affected too while the object lives.
    explicit Umask(mode_t mask) : m_saved(::umask(mask)) {}
    ~Umask() { ::umask(m_saved); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_saved;
};

}  // namespace

// An embedded quote is doubled, so a"b becomes "a""b". CREATE ROLE takes no bound parameters,
// which is why the name has to be written into the statement text.
QString identifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString loginOf(const QString& number, QString* why) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,40}$"));
    const QString trimmed = number.trimmed();
    const auto refuse = [&](const QString& reason) {
        if (why) *why = reason;
        return QString();
    };
    if (trimmed.isEmpty()) return refuse(QStringLiteral("学号是空的"));
    if (!allowed.match(trimmed).hasMatch())
        return refuse(QStringLiteral("学号“%1”只能由英文字母、数字、“_”和“-”组成,最多 40 个字符").arg(trimmed));
    QString login = trimmed.toLower();
    // The pattern guarantees at least one character, so at(0) exists. "_a" becomes "s_a", and the
    // longest result is 41 characters, within PostgreSQL's usual limit of 63 bytes.
    if (!login.at(0).isLetter()) login.prepend(QLatin1Char('s'));
    // Tested on the finished login, after lower-casing and the prefix, so "PG_1" is refused as
    // "pg_1" while "_pg_1" passes as "s_pg_1".
    if (login.startsWith(QLatin1String("pg_")) || login.startsWith(QLatin1String("qbank_")))
        return refuse(QStringLiteral("学号“%1”得到的登录名“%2”是服务器保留的名称").arg(trimmed, login));
    return login;
}

std::vector<Student> readRoster(const QString& path) {
    if (!QFileInfo(path).isFile()) throw Problem(QStringLiteral("找不到名单文件 %1").arg(path));
    std::vector<Student> students;
    QStringList problems;
    try {
        const QStringList sheets = workbook::sheetNames(path);
        if (sheets.isEmpty()) throw Problem(QStringLiteral("名单文件 %1 中没有工作表").arg(path));
        workbook::SheetReader sheet(path, sheets.first());
        const int number = sheet.columnIndex(kNumber), name = sheet.columnIndex(kName);
        if (number < 0 || name < 0)
            throw Problem(QStringLiteral("名单文件 %1 的第一个工作表的第一行要有“学号”和“姓名”两列").arg(path));
        QSet<QString> seen;
        while (sheet.next()) {
            Student s{sheet.text(number).trimmed(), sheet.text(name).trimmed(), QString()};
            // Only a row with both cells blank is skipped; a name without a number goes on to
            // loginOf and is reported as an empty number.
            if (s.number.isEmpty() && s.name.isEmpty()) continue;
            // The row of the sheet: the header is row 1 (or the first row with a value).
            const QString where = QStringLiteral("第 %1 条").arg(sheet.recNo());
            QString why;
            s.login = loginOf(s.number, &why);
            if (s.login.isEmpty()) {
                problems << where + QStringLiteral(":") + why;
                continue;
            }
            if (s.name.isEmpty()) {
                problems << where + QStringLiteral(":学号“%1”没有姓名").arg(s.number);
                continue;
            }
            // Compares logins, not numbers, because different numbers can meet in one login: "AB1"
            // and "ab1", or "7" and "s7".
            if (seen.contains(s.login)) {
                problems << where + QStringLiteral(":登录名“%1”(学号“%2”)在名单中出现了两次").arg(s.login, s.number);
                continue;
            }
            seen.insert(s.login);
            students.push_back(s);
        }
    } catch (const workbook::Error& e) {
        throw Problem(QString::fromUtf8(e.what()));
    }
    // Thrown only after the last row, so one run reports all the bad rows together.
    if (!problems.isEmpty())
        throw Problem(QStringLiteral("名单中有错误,没有新建任何登录:\n") + problems.join(QLatin1Char('\n')));
    if (students.empty()) throw Problem(QStringLiteral("名单文件 %1 中没有学员").arg(path));
    return students;
}

QString newPassword() {
    // The 56 characters give 12-character passwords of roughly 69 bits. bounded() excludes its
    // upper limit, so the index runs from 0 to 55.
    static const QString alphabet = QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int i = 0; i < 12; ++i)
        password += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    return password;
}

QString defaultHandout(const QString& roster) {
    const QFileInfo info(roster);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-登录名和密码.xlsx"));
}

// libpq allocates the result, so it is copied into a QString and then released with PQfreemem. A
// null conn ends in a Problem just like a failed computation.
QString verifier(PGconn* conn, const QString& login, const QString& password) {
    char* made =
        conn ? PQencryptPasswordConn(conn, password.toUtf8().constData(), login.toUtf8().constData(), "scram-sha-256")
             : nullptr;
    if (!made)
        throw Problem(QStringLiteral("无法计算密码的校验值: %1")
                          .arg(QString::fromUtf8(conn ? PQerrorMessage(conn) : "no connection").trimmed()));
    const QString text = QString::fromUtf8(made);
    PQfreemem(made);
    return text;
}

Outcome addLogins(store::Database& db, PGconn* conn, const std::vector<Student>& students, const QString& handout,
                  bool bind) {
    // An early refusal before any role is created. A file can still appear after this check, so
    // the link() further down has the final say.
    if (QFileInfo::exists(handout))
        throw Problem(
            QStringLiteral("%1 已经存在:没有新建登录,不会覆盖已有的文件。请另指定一个文件(--out)。").arg(handout));
    const QString folder = QFileInfo(handout).absolutePath();
    if (!QFileInfo(folder).isDir()) throw Problem(QStringLiteral("文件夹 %1 不存在").arg(folder));

    Outcome outcome;
    store::Transaction transaction(db);
    store::Statement exists = db.prepare(QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname::text = ?"));
    QStringList passwords;
    for (const Student& s : students) {
        exists.reset();
        exists.bind(1, s.login);
        // An existing role keeps its password, which is unknown here, so the student is left out
        // of the hand-out. Running a longer list again therefore adds only the new logins.
        if (exists.step()) {
            outcome.skipped.push_back(s);
            continue;
        }
        const QString password = newPassword();
        // The verifier goes into the statement; the password never leaves
        // this process but in the hand-out.
        db.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2 IN ROLE %3")
                    .arg(identifier(s.login), store::quoted(verifier(conn, s.login, password)),
                         QLatin1String(store::server::kStudentRole)));
        if (bind) store::server::bindName(db, s.login, s.name);
        // made and passwords grow together, so the same index finds a student and the matching
        // password when the hand-out rows are written.
        outcome.made.push_back(s);
        passwords << password;
    }
    if (outcome.made.empty()) {
        transaction.commit();
        return outcome;
    }

    // The hand-out: readable by its owner alone from the first byte, written
    // beside its place and linked there only if nothing is there yet.
    const Umask privateFiles(0077);
    const QString part = QStringLiteral("%1/.%2.%3.part.xlsx")
                             .arg(folder, QFileInfo(handout).fileName())
                             .arg(QRandomGenerator::system()->generate64(), 0, 16);
    try {
        workbook::NewWorkbook book;
        book.addSheet(QStringLiteral("登录名和密码"));
        const QStringList header{kNumber, kName, QStringLiteral("登录名"), QStringLiteral("密码")};
        for (int c = 0; c < header.size(); ++c) book.setText(0, c, header[c]);
        for (size_t i = 0; i < outcome.made.size(); ++i) {
            const Student& s = outcome.made[i];
            const QStringList row{s.number, s.name, s.login, passwords[qsizetype(i)]};
            for (int c = 0; c < row.size(); ++c) book.setText(int(i) + 1, c, row[c]);
        }
        book.save(part);
    } catch (const workbook::Error& e) {
        QFile::remove(part);
        throw Problem(QStringLiteral("无法写入 %1,没有新建登录:%2").arg(handout, QString::fromUtf8(e.what())));
    }
    ::chmod(QFile::encodeName(part).constData(), 0600);
    // link() fails with EEXIST when the name is taken, where rename() would replace the file. Both
    // names must be on one file system, hence the part file in the same folder. errno is saved
    // first because removing the part file may change it.
    if (::link(QFile::encodeName(part).constData(), QFile::encodeName(handout).constData()) != 0) {
        const int error = errno;
        QFile::remove(part);
        throw Problem(QStringLiteral("无法写入 %1,没有新建登录:%2")
                          .arg(handout, error == EEXIST ? QStringLiteral("文件已经存在")
                                                        : QString::fromLocal8Bit(std::strerror(error))));
    }
    // Drops only the temporary name; the content stays reachable through the hand-out's own name.
    QFile::remove(part);
    try {
        transaction.commit();
    } catch (...) {
        // The passwords of logins that were never made help nobody.
        QFile::remove(handout);
        throw;
    }
    return outcome;
}

}  // namespace logins
