#pragma once
// Program folders and banks for tests: a temporary folder laid out like a
// program folder (<folder>/data/tk.db with the delivered schema), banks
// made through the catalogue and questions inserted through the bank, the
// way the programs make and fill them. In the server run of a test
// (engine.h) the program folder's database is this process's database on
// the test server, laid out anew.

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "store/bank.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/dialect.h"
#include "store/question.h"
#include "store/sqltext.h"
#include "tests/common/engine.h"
#include "tests/common/paths.h"

namespace fixture {

/// The delivered schema: data/schema.sql.
inline QString schema() {
    QFile f((testpaths::sourceDir() + QStringLiteral("/data/schema.sql")));
    if (!f.open(QIODevice::ReadOnly)) qFatal("data/schema.sql is missing");
    return QString::fromUtf8(f.readAll());
}

/// Creates base and list in `db`.
inline void createSchema(store::Database& db) { db.exec(schema()); }

/// A question with every column filled: the stem `stem`, answer A, options
/// 甲 乙 丙 丁, chapter 默认, single choice, no analysis, no picture.
inline store::Question question(const QString& id, const QString& stem = QStringLiteral("题目")) {
    store::Question q;
    q.id = id;
    q.stem = stem;
    q.answer = QStringLiteral("A");
    q.options = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")};
    q.chapter = QStringLiteral("默认");
    q.type = QStringLiteral("单选题");
    return q;
}

/// A question whose texts carry its ID: stem "题目<id>", options "A<id>" to
/// "D<id>" (so a test can tell which column a displayed option shows),
/// analysis "分析<id>"; single choice, answer A, chapter 默认 unless given.
inline store::Question numbered(int id, const QString& type = QStringLiteral("单选题"),
                                const QString& answer = QStringLiteral("A"),
                                const QString& chapter = QStringLiteral("默认"), const QString& picture = QString()) {
    const QString n = QString::number(id);
    store::Question q;
    q.id = n;
    q.stem = QStringLiteral("题目") + n;
    q.answer = answer;
    q.options = {QStringLiteral("A") + n, QStringLiteral("B") + n, QStringLiteral("C") + n, QStringLiteral("D") + n};
    q.chapter = chapter;
    q.type = type;
    q.analysis = QStringLiteral("分析") + n;
    q.picture = picture;
    return q;
}

/// Appends `questions` to the bank stored as `bank`, in one transaction.
inline void addQuestions(store::Database& db, const QString& bank, const QList<store::Question>& questions) {
    store::BankWriter writer(store::Bank(db, bank), store::WriteMode::Append);
    for (const store::Question& q : questions) writer.add(q);
    writer.commit();
}

inline void addQuestion(store::Database& db, const QString& bank, const store::Question& q) {
    addQuestions(db, bank, {q});
}

/// Creates `bank` as the programs do and fills it with question(1..count),
/// stems "第<i>题的题目". Returns the stored name.
inline QString addBank(store::Database& db, const QString& bank, int count) {
    const QString stored = store::Catalogue(db).create(bank);
    QList<store::Question> questions;
    for (int i = 1; i <= count; ++i) questions << question(QString::number(i), QStringLiteral("第%1题的题目").arg(i));
    addQuestions(db, stored, questions);
    return stored;
}

/// `name` where a statement of the engine of `db` expects a table.
inline QString table(const store::Database& db, const QString& name) { return db.dialect().table(name); }

/// Creates an empty bank `name` the way another tool may: under exactly that
/// name, which the programs themselves might refuse ("data", "..", a name
/// with a quote or in another normal form).
inline void addForeignBank(store::Database& db, const QString& name) {
    store::Transaction transaction(db);
    if (const QString lock = db.dialect().lockCatalogue(); !lock.isEmpty()) db.exec(lock);
    store::createBankTable(db, name);
    transaction.commit();
}

/// Lays out `folder` as a program folder: data/tk.db with base and list,
/// and, when `bank` is not empty, that bank with numbered(1..count).
inline void makeProgramFolder(const QString& folder, const QString& bank = QString(), int count = 0) {
    QDir(folder).mkpath(QStringLiteral("data"));
    store::Database db(folder + QStringLiteral("/data/tk.db"));
    createSchema(db);
    if (bank.isEmpty()) return;
    QList<store::Question> questions;
    for (int i = 1; i <= count; ++i) questions << numbered(i);
    addQuestions(db, store::Catalogue(db).create(bank), questions);
}

/// A temporary program folder (makeProgramFolder()) and a connection to its
/// database for the test's own setting up and checking: the file, or in the
/// server run this process's database on the server, as its administrator.
class ProgramFolder {
public:
    ProgramFolder() {
        makeProgramFolder(dir.path());
        if (onServer()) {
            resetServerDatabase();
            db = serverConnection();
        } else {
            db = std::make_unique<store::Database>(dbPath());
        }
    }
    QString path() const { return dir.path(); }
    QString dbPath() const { return dir.path() + QStringLiteral("/data/tk.db"); }
    /// The bank stored as `name`.
    store::Bank bank(const QString& name) const { return store::Bank(*db, name); }

    QTemporaryDir dir;
    std::unique_ptr<store::Database> db;
};

}  // namespace fixture
