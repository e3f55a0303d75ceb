#include "authoring/logic/questions.h"

#include "store/database.h"
#include "store/sqltext.h"

#include <QLocale>
#include <QStringList>

namespace authoring {

namespace {

bool idTaken(store::Database& db, const QString& table, const QString& id) {
    store::Statement q = db.prepare(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE 标识=?"));
    q.bind(1, id);
    return q.step();
}

}  // namespace

qint64 nextQuestionNumber(store::Database& db, const QString& bank) {
    const QString table = store::quoted(bank);
    store::Query q = db.query(QStringLiteral("SELECT * FROM ") + table +
                              QStringLiteral(" where 标识 in (SELECT max(标识) FROM ") + table + QStringLiteral(")"));
    bool number = true;
    if (!q.eof()) q.text(QStringLiteral("标识")).toLongLong(&number);
    if (number) return q.integer(QStringLiteral("标识")) + 1;
    return db.query(QStringLiteral("SELECT max(标识) FROM ") + table + QStringLiteral(" where typeof(标识)='integer'"))
               .firstInt() +
           1;
}

SaveOutcome saveQuestion(store::Database& db, const QString& bank, const QuestionRecord& q, SaveKind kind,
                         const std::function<QString(const QString& newId)>& renumbered) {
    const QString table = store::quoted(bank);
    // The write lock is taken before the check, so no other program can take
    // the number between the check and the insert.
    store::Transaction transaction(db);
    SaveOutcome outcome{q.id};
    QString picture = q.picture;
    const bool exists = idTaken(db, table, q.id);
    if (exists && kind == SaveKind::New) {
        qint64 next = nextQuestionNumber(db, bank);
        while (idTaken(db, table, QString::number(next))) ++next;
        outcome.id = QString::number(next);
        outcome.renumbered = true;
        if (renumbered) picture = renumbered(outcome.id);
    }
    if (!exists || outcome.renumbered) {
        store::Statement insert =
            db.prepare(QStringLiteral("insert into ") + table +
                       QStringLiteral(" (标识,题目,标准答案,A,B,C,D,章节,题型,题目分析,图片) values(?,?,?,?,?,?,?,?,?,?,?)"));
        const QStringList values{outcome.id, q.stem, q.answer, q.a,    q.b,       q.c,
                                 q.d,        q.chapter, q.type, q.analysis, picture};
        for (int i = 0; i < values.size(); ++i) insert.bind(i + 1, values[i]);
        insert.run();
        outcome.inserted = true;
    } else {
        // Without a new picture the stored one stays.
        const bool withPicture = !q.picture.isEmpty();
        store::Statement update = db.prepare(
            QStringLiteral("update ") + table +
            QStringLiteral(" set 题目=?,标准答案=?,A=?,B=?,C=?,D=?,章节=?,题型=?,题目分析=?") +
            (withPicture ? QStringLiteral(",图片=?") : QString()) + QStringLiteral(" where 标识=?"));
        QStringList values{q.stem, q.answer, q.a, q.b, q.c, q.d, q.chapter, q.type, q.analysis};
        if (withPicture) values << q.picture;
        values << q.id;
        for (int i = 0; i < values.size(); ++i) update.bind(i + 1, values[i]);
        update.run();
    }
    transaction.commit();
    return outcome;
}

QString longTextPreview(const QString& text) {
    qsizetype shown = 2000;
    // Never half a surrogate pair.
    if (text.size() > shown && text.at(shown - 1).isHighSurrogate()) --shown;
    // Counted the Chinese way whatever the system's locale.
    const QString count = QLocale(QLocale::Chinese, QLocale::China).toString(text.size());
    return text.left(shown) +
           QStringLiteral("……(此项共 %1 字,过长,这里只显示开头,不能在此修改;保存时原文保持不变)").arg(count);
}

}  // namespace authoring
