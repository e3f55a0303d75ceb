#pragma once
// Real database files for tests: the delivered schema in a temporary folder
// laid out like a program folder (<folder>/data/tk.db).

#include "store/database.h"
#include "store/sqltext.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testdb {

inline QString readSchema() {
    QFile f(QStringLiteral(QBANK_SOURCE_DIR "/data/schema.sql"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

/// Creates base and list in `db`.
inline void createSchema(store::Database& db) { db.exec(readSchema()); }

/// A question row for `bank`; every value written as text like the editor does.
struct Question {
    QString id, stem = QStringLiteral("题目"), answer = QStringLiteral("A"), a = QStringLiteral("甲"),
                 b = QStringLiteral("乙"), c = QStringLiteral("丙"), d = QStringLiteral("丁"),
                 chapter = QStringLiteral("默认"), type = QStringLiteral("单选题"), analysis = QString(),
                 picture = QString();
};

inline void addQuestion(store::Database& db, const QString& bank, const Question& q) {
    using store::quoted;
    db.exec(QStringLiteral("insert into ") + quoted(bank) +
            QStringLiteral(" (标识,题目,标准答案,A,B,C,D,章节,题型,题目分析,图片) values(") + quoted(q.id) + "," +
            quoted(q.stem) + "," + quoted(q.answer) + "," + quoted(q.a) + "," + quoted(q.b) + "," + quoted(q.c) +
            "," + quoted(q.d) + "," + quoted(q.chapter) + "," + quoted(q.type) + "," + quoted(q.analysis) + "," +
            quoted(q.picture) + ")");
}

/// Creates `bank` and fills it with questions 1..count.
inline void addBank(store::Database& db, const QString& bank, int count) {
    db.exec(QStringLiteral("create table ") + store::quoted(bank) + QStringLiteral(" as select * from base where 1=0"));
    for (int i = 1; i <= count; ++i) {
        Question q;
        q.id = QString::number(i);
        q.stem = QStringLiteral("第%1题的题目").arg(i);
        addQuestion(db, bank, q);
    }
}

/// A temporary program folder with data/tk.db holding base and list.
class ProgramFolder {
public:
    ProgramFolder() {
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        db = std::make_unique<store::Database>(dbPath());
        createSchema(*db);
    }
    QString path() const { return dir.path(); }
    QString dbPath() const { return dir.path() + QStringLiteral("/data/tk.db"); }

    QTemporaryDir dir;
    std::unique_ptr<store::Database> db;
};

}  // namespace testdb
