// qbank-server: sets up and looks after the server of the classroom mode.
// scripts/server wraps it for a local trial server; on a school's own server
// it runs as it is (docs/classroom.md).
//
//   qbank-server [--host H] [--port P] [--database D] [--user U] <command> ...
//
// The password comes from libpq's password file (PGPASSFILE or ~/.pgpass),
// or is asked on the terminal; it is never taken as an argument.

#include <libpq-fe.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

#include "basics/text.h"
#include "store/catalogue.h"
#include "store/copy.h"
#include "store/database.h"
#include "store/pglogins.h"
#include "store/results.h"
#include "store/serverschema.h"
#include "store/serversettings.h"
#include "store/sqltext.h"
#include "tools/logins.h"

namespace {

// The text holds UTF-8 bytes, so each use goes through QString::fromUtf8. The command words here
// are tied to the comparisons in main only by hand: a command added or renamed has to change in
// both places.
const char kUsage[] =
    "用法: qbank-server [--host 主机] [--port 端口] [--database 库名] [--user 角色] 命令 ...\n"
    "\n"
    "命令:\n"
    "  create-database              以管理员身份新建库(UTF-8),只允许题库的两个角色连接\n"
    "  setup                        在库中建好题库的结构和两个角色(qbank_teacher、qbank_student)\n"
    "  add-login 名称 teacher|student  新建一个登录角色,密码从标准输入读一行\n"
    "  add-logins 名单.xlsx [--out 文件.xlsx] [--bind-names]\n"
    "                               按名单(“学号”“姓名”两列)为每名学员新建学员登录角色和随机密码,\n"
    "                               登录名和密码写进一个新的工作簿(权限 0600,默认在名单旁边,\n"
    "                               名为“<名单>-登录名和密码.xlsx”,已有时不覆盖);已有的登录跳过;\n"
    "                               --bind-names 同时把姓名绑定到新登录\n"
    "  bind-name 登录名 姓名        绑定姓名:答题端填好这个姓名且不能改,服务器拒绝其他姓名的成绩\n"
    "  unbind-name 登录名           取消绑定\n"
    "  copy-in 文件.db              把题库文件中的每个题库和全部成绩复制到服务器\n"
    "  copy-out 新文件.db           把服务器上的每个题库和全部成绩复制到一个新的题库文件\n"
    "  clear-results 学员姓名       清空一个学员在所有题库的成绩(教师角色)\n"
    "  results                      列出所有成绩的条数和学员姓名\n"
    "\n"
    "密码取自 libpq 的密码文件(PGPASSFILE 或 ~/.pgpass),没有时在终端上询问。\n";

// The longest name the server keeps whole, in bytes of UTF-8.
constexpr int kMaxRoleBytes = 63;

// Qt::endl flushes, so the progress line of each bank copied appears at once even when the output
// goes to a pipe.
void say(const QString& text) {
    QTextStream out(stdout);
    out << text << Qt::endl;
}

// Code 1 stands for an operation that did not work, code 2 for a wrong call or unacceptable input.
// std::exit does not unwind the stack, so destructors of the callers' local objects do not run and
// code after a call to fail is not reached.
[[noreturn]] void fail(const QString& text, int code = 1) {
    QTextStream err(stderr);
    err << text << Qt::endl;
    std::exit(code);
}

// A line from standard input, not echoed when it is a terminal.
QString readSecret(const char* prompt) {
    // The prompt and the echo handling apply only to a terminal; a line piped in by a script is
    // read without either.
    const bool tty = isatty(STDIN_FILENO);
    termios saved{};
    if (tty) {
        // The prompt goes to stderr, which keeps stdout to the results a script may want to read.
        std::fputs(prompt, stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only ECHO is cleared. Line editing by the terminal stays on, so backspace still works
        // and the read ends at Enter.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    // The line end is dropped. At the end of input the line stays empty, which addLogin refuses by
    // its length check.
    std::getline(std::cin, line);
    if (tty) {
        // The saved mode comes back before the function returns, or the shell would be left
        // without echo. The Enter typed was not echoed, hence the line break written by hand.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    return QString::fromStdString(line);
}

// The pictures a copy carried, and the files it left out.
void sayPictures(const store::CopyReport& report) {
    say(QStringLiteral("图片 %1 张。").arg(report.pictures));
    for (const QString& skipped : report.skippedPictures) say(QStringLiteral("未复制的图片: ") + skipped);
}

// The first attempt brings no typed password, which leaves libpq free to find one in its password
// file. Only a refusal over the password, with a person at the terminal, leads to a second
// attempt; other failures go up to main.
store::Database connect(const store::ServerSettings& settings) {
    try {
        return store::Database(settings, QString());
    } catch (const store::DbError& e) {
        // The terminal check also protects piped input: the line waiting there may be the new
        // login's password for add-login, and asking here would use it up.
        if (e.failure() != store::Failure::Password || !isatty(STDIN_FILENO)) throw;
        return store::Database(settings, readSecret("密码: "));
    }
}

// The settings are taken by value because the database in them is changed: one that does not exist
// yet cannot be connected to, so the command runs from the "postgres" database and the caller's
// settings keep the new name.
void createDatabase(store::ServerSettings settings) {
    const QString name = settings.database;
    settings.database = QStringLiteral("postgres");
    store::Database db = connect(settings);
    // An identifier cannot be bound as a parameter, so it is quoted here and a double quote inside
    // it is doubled: a"b becomes "a""b".
    QString quotedName = name;
    quotedName.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    // PostgreSQL accepts an encoding or locale that differs from the template's only with
    // template0. It also refuses CREATE DATABASE inside a transaction, so unlike setup this runs
    // without one.
    db.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' "
                           "LC_CTYPE 'C.UTF-8'")
                .arg(quotedName));
    say(QStringLiteral("已新建库“%1”。").arg(name));
}

// The five lists run in this fixed order inside one transaction. PostgreSQL treats roles and
// tables alike as transactional, so they all appear together at the commit, and a statement that
// throws keeps the commit from being reached.
void setup(store::Database& db) {
    store::Transaction transaction(db);
    for (const QString& statement : store::server::roleStatements()) db.exec(statement);
    for (const QString& statement : store::server::setupStatements()) db.exec(statement);
    for (const QString& statement : store::server::loginRoleStatements()) db.exec(statement);
    for (const QString& statement : store::server::loginStatements()) db.exec(statement);
    for (const QString& statement : store::server::bankOrderStatements()) db.exec(statement);
    transaction.commit();
    say(QStringLiteral("已在 %1 建好题库的结构和角色 %2、%3。")
            .arg(db.path(), QLatin1String(store::server::kTeacherRole), QLatin1String(store::server::kStudentRole)));
}

// The checks on kind, length and existing roles come before the password is asked for, so nobody
// types one for a name that would be refused. `conn` serves only to compute the verifier; the role
// itself is created through `db`.
void addLogin(store::Database& db, PGconn* conn, const QString& name, const QString& kind) {
    const char* group = kind == u"teacher"   ? store::server::kTeacherRole
                        : kind == u"student" ? store::server::kStudentRole
                                             : nullptr;
    if (!group) fail(QStringLiteral("角色类型只能是 teacher 或 student"), 2);
    // The server would cut a longer name short without a word.
    if (name.trimmed().isEmpty()) fail(QStringLiteral("登录角色的名称不能为空"), 2);
    // The limit counts bytes, not characters: 21 Chinese characters of three bytes each make 63
    // and pass, 22 make 66 and are refused.
    if (name.toUtf8().size() > kMaxRoleBytes)
        fail(QStringLiteral("登录角色的名称“%1”太长:服务器最多只能保存 %2 个字节(约 21 个汉字),"
                            "这个名称有 %3 个字节。请换一个短一些的名称。")
                 .arg(name)
                 .arg(kMaxRoleBytes)
                 .arg(name.toUtf8().size()),
             2);
    if (name.contains(QChar(0))) fail(QStringLiteral("登录角色的名称不能包含空字符"), 2);
    // A query can take the name as a bound value. CREATE ROLE further down takes no parameters, so
    // there the name and the verifier have to be quoted into the text.
    store::Statement exists = db.prepare(QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = ?"));
    exists.bind(1, name);
    if (exists.step()) fail(QStringLiteral("服务器上已经有登录角色“%1”,没有新建。请换一个名称。").arg(name));
    const QString password = readSecret("新角色的密码: ");
    // size() counts UTF-16 units, so eight Chinese characters are as long as eight letters here.
    if (password.size() < 8) fail(QStringLiteral("密码至少要有 8 个字符"), 2);
    // The server is sent the password's SCRAM verifier, never the password.
    const QString sql =
        QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2 IN ROLE %3")
            .arg(logins::identifier(name), store::quoted(logins::verifier(conn, name, password)), QLatin1String(group));
    // The look-up above and CREATE ROLE are separate steps, and another session can take the name
    // between them. Instead of interpreting the error, the handler resets the query and runs it
    // again: if the name is now there, that is the reason given, otherwise the original error goes
    // on to main.
    try {
        db.exec(sql);
    } catch (const store::DbError&) {
        // Made meanwhile by someone else.
        exists.reset();
        exists.bind(1, name);
        if (exists.step()) fail(QStringLiteral("服务器上已经有登录角色“%1”,没有新建。请换一个名称。").arg(name));
        throw;
    }
    say(QStringLiteral("已新建登录角色“%1”(%2)。").arg(name, QLatin1String(group)));
}

// A connection of libpq's own for the passwords' verifiers.
PGconn* verifierConnection(const store::ServerSettings& settings) {
    // These byte arrays must live until the connect call returns, since `values` only points into
    // them.
    const QByteArray host = settings.host.toUtf8(), port = QByteArray::number(settings.port),
                     db = settings.database.toUtf8(), user = settings.user.toUtf8();
    // libpq stops at the first null key. With no user given the list therefore ends after "dbname"
    // and libpq picks its default user; this works only while "user" stays the last entry.
    const char* keys[] = {"host", "port", "dbname", user.isEmpty() ? nullptr : "user", nullptr};
    const char* values[] = {host.constData(), port.constData(), db.constData(), user.constData(), nullptr};
    // The final 0 makes libpq take the database name literally instead of expanding it as a
    // connection string. The caller owns the connection and releases it with PQfinish.
    return PQconnectdbParams(keys, values, 0);
}

void addLogins(store::Database& server, const store::ServerSettings& settings, QStringList args) {
    QString roster, out;
    bool bind = false;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        // An --out that is the last word has no value, matches none of the branches and ends in
        // the usage text, as does a second roster.
        if (arg == u"--out" && !args.isEmpty())
            out = args.takeFirst();
        else if (arg == u"--bind-names")
            bind = true;
        else if (roster.isEmpty() && !arg.startsWith(QLatin1String("--")))
            roster = arg;
        else
            fail(QString::fromUtf8(kUsage), 2);
    }
    if (roster.isEmpty()) fail(QString::fromUtf8(kUsage), 2);
    if (out.isEmpty()) out = logins::defaultHandout(roster);
    try {
        const std::vector<logins::Student> students = logins::readRoster(roster);
        PGconn* conn = verifierConnection(settings);
        logins::Outcome outcome;
        // The connection is a plain C handle with no destructor, so it is closed by hand on both
        // ways out. The rethrown exception then reaches the outer handler if it is a Problem, or
        // main if it is a DbError.
        try {
            outcome = logins::addLogins(server, conn, students, out, bind);
        } catch (...) {
            PQfinish(conn);
            throw;
        }
        PQfinish(conn);
        for (const logins::Student& s : outcome.skipped)
            say(QStringLiteral("已有登录角色“%1”(学号 %2,%3),跳过,密码没有改变。").arg(s.login, s.number, s.name));
        if (outcome.made.empty()) {
            say(QStringLiteral("没有新建登录角色(名单中的 %1 名学员都已有登录)。").arg(outcome.skipped.size()));
            return;
        }
        // The path is filled in last: a "%1" inside a file name would otherwise be taken as a
        // marker by a later arg().
        say(QStringLiteral("已新建 %1 个学员登录角色%2,跳过 %3 个已有的。登录名和密码在 %4(只有你能读,"
                           "请打印或分发后妥善保管,服务器上不保存密码)。")
                .arg(outcome.made.size())
                .arg(bind ? QStringLiteral("并绑定了姓名") : QString())
                .arg(outcome.skipped.size())
                .arg(out));
    } catch (const logins::Problem& e) {
        fail(e.message());
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    store::ServerSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.database = QStringLiteral("qbank");
    // Each turn takes two words, an option and its value, so at least two must be left. Options
    // are recognised only before the command; the words after it belong to the command.
    while (args.size() >= 2 && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        const QString value = args.takeFirst();
        if (option == u"--host")
            settings.host = value;
        else if (option == u"--port")
            settings.port = value.toInt();
        else if (option == u"--database")
            settings.database = value;
        else if (option == u"--user")
            settings.user = value;
        else
            fail(QString::fromUtf8(kUsage), 2);
    }
    if (args.isEmpty()) fail(QString::fromUtf8(kUsage), 2);
    const QString command = args.takeFirst();
    try {
        // This command is handled before the common connection below, which would fail because the
        // database named in the settings is not there yet.
        if (command == u"create-database" && args.isEmpty()) {
            createDatabase(settings);
            return 0;
        }
        store::Database server = connect(settings);
        if (command == u"setup" && args.isEmpty()) {
            setup(server);
        } else if (command == u"add-login" && args.size() == 2) {
            PGconn* conn = verifierConnection(settings);
            addLogin(server, conn, args[0], args[1]);
            PQfinish(conn);
        } else if (command == u"add-logins" && !args.isEmpty()) {
            addLogins(server, settings, args);
        } else if (command == u"bind-name" && args.size() == 2) {
            if (basics::trim(args[1]).isEmpty()) fail(QStringLiteral("姓名不能为空"), 2);
            if (!store::server::bindName(server, args[0], args[1]))
                fail(QStringLiteral("服务器上没有登录角色“%1”").arg(args[0]));
            say(QStringLiteral("已把姓名“%1”绑定到登录角色“%2”。").arg(basics::trim(args[1]), args[0]));
        } else if (command == u"unbind-name" && args.size() == 1) {
            // Having nothing to unbind is reported but is not an error, so the command can be
            // repeated and still exits with 0.
            if (store::server::unbindName(server, args[0]))
                say(QStringLiteral("已取消登录角色“%1”的姓名绑定。").arg(args[0]));
            else
                say(QStringLiteral("登录角色“%1”没有绑定姓名。").arg(args[0]));
        } else if (command == u"copy-in" && args.size() == 1) {
            // The same constructor creates a new file in copy-out, so a mistyped path has to be
            // caught before it is opened.
            if (!QFileInfo(args[0]).isFile()) fail(QStringLiteral("找不到题库文件 %1").arg(args[0]));
            store::Database file(args[0]);
            // The last argument names the picture folders of source and target. Only the file's
            // side has one, so copy-in fills the first and copy-out the second.
            const store::CopyReport report = store::copyDatabase(
                file, server, [](const QString& bank) { say(QStringLiteral("复制题库“%1”……").arg(bank)); },
                {store::pictureFolderOf(args[0]), {}});
            say(QStringLiteral("已把 %1 个题库(共 %2 道题)和 %3 条成绩从 %4 复制到服务器 %5。")
                    .arg(report.banks)
                    .arg(report.questions)
                    .arg(report.results)
                    .arg(args[0], server.path()));
            sayPictures(report);
        } else if (command == u"copy-out" && args.size() == 1) {
            if (QFileInfo::exists(args[0]))
                fail(QStringLiteral("%1 已经存在:请指定一个新文件,不会覆盖已有的文件。").arg(args[0]));
            QFile schema(QStringLiteral(":/schema.sql"));
            schema.open(QIODevice::ReadOnly);
            // The copy is built under a ".part" name and renamed once complete, so the name asked
            // for never shows a half-filled file.
            const QString partial = args[0] + QStringLiteral(".part");
            // A remnant of an interrupted run must go first, or the schema would be run on tables
            // that already exist.
            QFile::remove(partial);
            store::CopyReport report;
            try {
                store::Database file(partial);
                file.exec(QString::fromUtf8(schema.readAll()));
                report = store::copyDatabase(
                    server, file, [](const QString& bank) { say(QStringLiteral("复制题库“%1”……").arg(bank)); },
                    {{}, store::pictureFolderOf(args[0])});
            } catch (const store::DbError&) {
                // `file` was destroyed when the try block was left, so the partial file is no
                // longer open when it is removed. The rename after a successful copy relies on the
                // same scope.
                QFile::remove(partial);
                throw;
            }
            // QFile::rename does not overwrite, so a file that appeared under this name during the
            // copy is kept and the command fails.
            if (!QFile::rename(partial, args[0])) fail(QStringLiteral("无法建立文件 %1").arg(args[0]));
            say(QStringLiteral("已把 %1 个题库(共 %2 道题)和 %3 条成绩从服务器 %4 复制到 %5。")
                    .arg(report.banks)
                    .arg(report.questions)
                    .arg(report.results)
                    .arg(server.path(), args[0]));
            sayPictures(report);
        } else if (command == u"clear-results" && args.size() == 1) {
            const store::Results results(server);
            // Counted before the clearing, since afterwards there would be nothing left to count
            // for the message.
            const int before = results.ranking(store::RankingView::CurrentStudent, args[0], 1 << 30).size();
            results.clear(args[0]);
            say(QStringLiteral("已清空学员“%1”的 %2 条成绩。").arg(basics::trim(args[0])).arg(before));
        } else if (command == u"results" && args.isEmpty()) {
            const store::Results results(server);
            const auto rows = results.ranking(store::RankingView::AllStudents, QString(), 1 << 30);
            say(QStringLiteral("共 %1 条成绩。学员: %2")
                    .arg(rows.size())
                    .arg(results.names().join(QStringLiteral("、"))));
        } else {
            fail(QString::fromUtf8(kUsage), 2);
        }
    } catch (const store::DbError& e) {
        // Database errors of the commands and of the connection itself end here as a message on
        // stderr and exit code 1.
        fail(e.message());
    } catch (const logins::Problem& e) {
        fail(e.message());
    }
    return 0;
}
