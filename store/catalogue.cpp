#include "store/catalogue.h"

#include "store/database.h"
#include "store/sqltext.h"

#include <QSet>

namespace store {

QStringList listBanks(Database& db) {
    QStringList banks;
    for (Query q = db.query(QStringLiteral("SELECT * FROM sqlite_master")); !q.eof(); q.next()) {
        const QString name = q.text(QStringLiteral("name"));
        if (name == QLatin1String("base") || name == QLatin1String("list")) continue;
        banks << name;
    }
    return banks;
}

QStringList namesToAppend(const QStringList& existing, const QStringList& banks) {
    QSet<QString> held(existing.begin(), existing.end());
    QStringList out;
    for (const QString& name : banks) {
        if (held.contains(name)) continue;
        held.insert(name);
        out << name;
    }
    return out;
}

bool bankExists(Database& db, const QString& name) {
    Query q = db.query(QStringLiteral("SELECT * FROM sqlite_master where type=") + quoted(QStringLiteral("table")) +
                       QStringLiteral(" AND name =") + quoted(name));
    return !q.eof();
}

void createBank(Database& db, const QString& name) {
    db.exec(QStringLiteral("create table ") + quoted(name) + QStringLiteral(" as select * from base where 1=0"));
}

std::optional<QString> bankNameProblem(const QString& name) {
    if (trim(name).isEmpty()) return QStringLiteral("题库名称不能为空!");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("题库名称不能是\"%1\"!").arg(name);
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c))
            return QStringLiteral("题库名称不能包含 / \\ : * ? \" < > | 或控制字符,因为它也是图片文件夹的名称!");
    }
    return std::nullopt;
}

}  // namespace store
