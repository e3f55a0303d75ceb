#include "store/catalogue.h"

#include <QFileInfo>
#include <QSet>

#include "basics/text.h"
#include "store/assign.h"
#include "store/database.h"
#include "store/dialect.h"
#include "store/pictures.h"
#include "store/study.h"

namespace store {

namespace {

QString composed(const QString& name) { return name.normalized(QString::NormalizationForm_C); }

// SQLite's own comparison of names: A-Z and a-z are the same letter,
// every other character (accented and full-width letters too) only itself.
QString foldAscii(QString name) {
    for (QChar& c : name) {
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + ('a' - 'A'));
    }
    return name;
}

// Two names a user cannot tell apart beyond what SQLite already takes as
// one: the same composed text, A-Z without case.
QString lookKey(const QString& name) { return foldAscii(composed(name)); }

// The reserved name `name` stands for ("base", "list" or "sqlite_"), or an
// empty text.
QString reservedAs(const QString& name) {
    for (const QString& form : {name, composed(name)}) {
        const QString folded = foldAscii(form);
        if (folded == u"base" || folded == u"list") return folded;
        if (folded.startsWith(u"sqlite_")) return QStringLiteral("sqlite_");
    }
    return {};
}

QString controlProblem() {
    return QStringLiteral("题库名称不能包含 / \\ : * ? \" < > | 或控制字符,因为它也是图片文件夹的名称!");
}

}  // namespace

bool isReservedName(const QString& name) { return !reservedAs(name).isEmpty(); }

namespace {

// Runs a statement of the dialect about banks, with the names bound where it
// takes them so.
void runOnBanks(Database& db, const QString& sql, const QStringList& names) {
    Statement st = db.prepare(sql);
    if (db.dialect().bindsNames()) {
        for (int i = 0; i < names.size(); ++i) st.bind(i + 1, names[i]);
    }
    st.run();
}

}  // namespace

void createBankTable(Database& db, const QString& name) { runOnBanks(db, db.dialect().createBank(name), {name}); }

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

std::optional<QString> bankNameProblem(const QString& name) {
    if (basics::trim(name).isEmpty()) return QStringLiteral("题库名称不能为空!");
    if (name == u"." || name == u"..") return QStringLiteral("题库名称不能是\"%1\"!").arg(name);
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c)) return controlProblem();
    }
    return std::nullopt;
}

std::optional<QString> newBankNameProblem(const QString& name) {
    if (auto problem = bankNameProblem(name)) return problem;
    bool control = false;
    bool unpaired = false;
    bool format = false;
    bool visible = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, name.at(++i));
        } else if (c.isSurrogate()) {
            unpaired = true;
            continue;
        }
        const QChar::Category category = QChar::category(code);
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            control = true;
        if (category == QChar::Other_Format)
            format = true;
        else if (!QChar::isSpace(code))
            visible = true;
    }
    // A name of ideographic or no-break spaces or zero-width characters
    // looks empty, and one with such characters inside looks like another.
    if (!visible && !unpaired) return QStringLiteral("题库名称不能为空!");
    if (control) return controlProblem();
    if (unpaired) return QStringLiteral("题库名称含有无效的字符!");
    if (format)
        return QStringLiteral(
            "题库名称不能包含看不见的格式字符(如零宽空格、字节顺序标记、文字方向控制符),"
            "否则两个题库看起来一样却不同名!");
    const QString reserved = reservedAs(name);
    if (reserved == u"sqlite_") return QStringLiteral("以“sqlite_”开头的名称由数据库自己使用,不能作为题库名称!");
    if (reserved == name) return QStringLiteral("“%1”是题库数据库自用的表,不能作为题库名称!").arg(name);
    if (!reserved.isEmpty())
        return QStringLiteral("“%1”就是题库数据库自用的表“%2”(英文字母不分大小写),不能作为题库名称!")
            .arg(name, reserved);
    return std::nullopt;
}

// ---------------------------------------------------------------- Catalogue

QList<Catalogue::Entry> Catalogue::entries() const {
    QList<Entry> entries;
    Statement st = m_db.prepare(m_db.dialect().catalogueQuery());
    while (st.step()) entries.append({st.text(0), st.text(1)});
    return entries;
}

QStringList Catalogue::banks() const {
    QStringList banks;
    for (const Entry& entry : entries()) {
        if (entry.type == u"table" && !isReservedName(entry.name)) banks << entry.name;
    }
    return banks;
}

std::optional<QString> Catalogue::find(const QString& name) const {
    if (isReservedName(name)) return std::nullopt;
    const QStringList all = banks();
    if (all.contains(name)) return name;
    // At most one bank matches by SQLite's rule: SQLite allows no second.
    const QString folded = foldAscii(name);
    for (const QString& bank : all) {
        if (foldAscii(bank) == folded) return bank;
    }
    const QString key = lookKey(name);
    for (const QString& bank : all) {
        if (lookKey(bank) == key) return bank;
    }
    return std::nullopt;
}

bool Catalogue::exists(const QString& name) const { return find(name).has_value(); }

std::optional<Bank> Catalogue::open(const QString& name) const {
    const auto stored = find(name);
    if (!stored) return std::nullopt;
    return Bank(m_db, *stored);
}

std::optional<QString> Catalogue::newBankProblem(const QString& name) const {
    if (auto problem = newBankNameProblem(name)) return problem;
    const QString stored = composed(name);
    // A server cuts longer names short without a word: a second bank could
    // then meet the first under the cut name.
    const int limit = m_db.dialect().maxNameBytes();
    if (limit > 0 && stored.toUtf8().size() > limit)
        return QStringLiteral(
                   "题库名称太长:服务器最多只能保存 %1 个字节的名称(约 %2 个汉字),“%3”有 %4 个字节。"
                   "请换一个短一些的名称!")
            .arg(limit)
            .arg(limit / 3)
            .arg(stored)
            .arg(stored.toUtf8().size());
    const QString key = lookKey(stored);
    for (const Entry& entry : entries()) {
        // Triggers have names of their own: a table may share one.
        if (entry.type == u"trigger" || lookKey(entry.name) != key) continue;
        if (entry.type == u"table" && entry.name == stored) return QStringLiteral("题库“%1”已经存在!").arg(stored);
        if (entry.type == u"table")
            return QStringLiteral("已有题库“%1”,“%2”与它只差英文字母的大小写或字符的写法,不能再建!")
                .arg(entry.name, name);
        const QString kind = entry.type == u"index"      ? QStringLiteral("索引")
                             : entry.type == u"view"     ? QStringLiteral("视图")
                             : entry.type == u"sequence" ? QStringLiteral("序列")
                                                         : QStringLiteral("对象");
        return QStringLiteral("数据库中已有名为“%1”的%2,不能再用作题库名称!").arg(entry.name, kind);
    }
    return std::nullopt;
}

QString Catalogue::create(const QString& name) const {
    // The name is checked and taken in one transaction that keeps other
    // programs from making banks meanwhile, so that no two banks differ only
    // in letter case, also on a server (whose names are case-sensitive).
    Transaction transaction(m_db);
    const Dialect& dialect = m_db.dialect();
    if (const QString lock = dialect.lockCatalogue(); !lock.isEmpty()) m_db.exec(lock);
    if (const auto problem = newBankProblem(name)) throw DbError(*problem);
    const QString stored = composed(name);
    createBankTable(m_db, stored);
    transaction.commit();
    return stored;
}

namespace {

DbError noBank(const QString& name) { return DbError(QStringLiteral("题库“%1”不存在!").arg(name)); }

}  // namespace

QString Catalogue::rename(const QString& from, const QString& to, const std::function<void()>& beforeCommit) const {
    if (!banks().contains(from)) throw noBank(from);
    if (const auto problem = newBankProblem(to)) throw DbError(*problem);
    const QString stored = composed(to);
    const Dialect& dialect = m_db.dialect();
    Transaction transaction(m_db);
    if (const QString lock = dialect.lockCatalogue(); !lock.isEmpty()) m_db.exec(lock);
    runOnBanks(m_db, dialect.renameBank(from, stored), {from, stored});
    // SQLite counts characters in substr(), not UTF-16 units.
    const qint64 prefixLength = from.toUcs4().size() + 1;
    Statement pictures =
        m_db.prepare(QStringLiteral("UPDATE ") + dialect.table(stored) +
                     QStringLiteral(" SET 图片 = ? || substr(图片, ?) WHERE substr(图片, 1, ?) IN (?, ?)"));
    pictures.bind(1, stored + QLatin1Char('\\'));
    pictures.bind(2, prefixLength + 1);
    pictures.bind(3, prefixLength);
    pictures.bind(4, from + QLatin1Char('\\'));
    pictures.bind(5, from + QLatin1Char('/'));
    pictures.run();
    Statement results = m_db.prepare(QStringLiteral("UPDATE ") + dialect.ownTable(QStringLiteral("list")) +
                                     QStringLiteral(" SET 题库 = ? WHERE 题库 = ?"));
    results.bind(1, stored);
    results.bind(2, from);
    results.run();
    // On a server the bank's pictures follow it.
    if (dialect.isServer() && ServerPictures(m_db).present()) ServerPictures(m_db).renameBank(from, stored);
    if (beforeCommit) beforeCommit();
    // The study entries go with the bank: on a server the function that
    // renamed it moved them; on the file they are in the study file beside.
    if (!dialect.isServer()) moveStudyBank(studyPathBeside(m_db.path()), from, stored);
    // So do its assignments (in the file beside, or by the same function).
    if (!dialect.isServer())
        moveAssignBank(QFileInfo(m_db.path()).absolutePath() + QStringLiteral("/assign.db"), from, stored);
    transaction.commit();
    return stored;
}

void Catalogue::remove(const QString& name) const {
    if (!banks().contains(name)) throw noBank(name);
    // The bank's pictures (their contents stay on the server) or, on the
    // file, its study entries in the study file beside go with it.
    Transaction transaction(m_db);
    runOnBanks(m_db, m_db.dialect().dropBank(name), {name});
    if (!m_db.dialect().isServer())
        moveStudyBank(studyPathBeside(m_db.path()), name, QString());
    else if (ServerPictures(m_db).present())
        ServerPictures(m_db).dropBank(name);
    transaction.commit();
}

}  // namespace store
