#pragma once

#include "tests/common/testdb.h"

#include "store/catalogue.h"
#include "store/database.h"
#include "store/sqltext.h"

#include <QDir>
#include <QString>

namespace practicetest {

// The delivered schema, and banks made the way the programs make them.
using testdb::createSchema;

using store::createBank;

struct Q {
    explicit Q(int i) : id(i) {}
    int id;
    QString type = QStringLiteral("单选题");
    QString answer = QStringLiteral("A");
    QString chapter = QStringLiteral("默认");
    QString picture;
};

/// A question whose option texts name their column ("A<id>", "B<id>", ...),
/// so a test can tell which column a displayed option shows.
inline void addQuestion(store::Database& db, const QString& bank, const Q& q) {
    store::Statement st = db.prepare(
        QStringLiteral("INSERT INTO ") + store::quoted(bank) +
        QStringLiteral(" (标识, 题目, 标准答案, A, B, C, D, 章节, 题型, 题目分析, 图片)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"));
    const QString id = QString::number(q.id);
    st.bind(1, static_cast<qint64>(q.id));
    st.bind(2, QStringLiteral("题目") + id);
    st.bind(3, q.answer);
    st.bind(4, QStringLiteral("A") + id);
    st.bind(5, QStringLiteral("B") + id);
    st.bind(6, QStringLiteral("C") + id);
    st.bind(7, QStringLiteral("D") + id);
    st.bind(8, q.chapter);
    st.bind(9, q.type);
    st.bind(10, QStringLiteral("分析") + id);
    st.bind(11, q.picture);
    st.run();
}

/// A program folder with data/tk.db holding the schema and a bank of
/// questions 1..count (single choice, answer A, chapter 默认).
inline void makeProgramFolder(const QString& folder, const QString& bank, int count) {
    QDir(folder).mkpath(QStringLiteral("data"));
    store::Database db(folder + QStringLiteral("/data/tk.db"));
    createSchema(db);
    if (bank.isEmpty()) return;
    createBank(db, bank);
    for (int i = 1; i <= count; ++i) addQuestion(db, bank, Q{i});
}

}  // namespace practicetest
