#include "practice/logic/login.h"

#include "basics/text.h"
#include "store/catalogue.h"
#include "store/datamodule.h"
#include "store/pglogins.h"

namespace practice {

bool Login::open(const QString& bank, const QString& student, QString* problem) {
    // The typed name may differ from the bank in letter case; SQLite would
    // read that table anyway, so the run (and its results) take the name
    // under which the bank is stored.
    const std::optional<store::Bank> stored = m_dataModule.catalogue().open(bank);
    if (!stored) {
        if (problem) *problem = QStringLiteral("题库“") + bank + QStringLiteral("”不存在,请重新选择!");
        return false;
    }
    // A name bound to the login is the only one the server takes results
    // under.
    if (const std::optional<QString> bound = boundStudent(m_dataModule); bound && basics::trim(student) != *bound) {
        if (problem) *problem = QStringLiteral("这台电脑的登录只能以“") + *bound + QStringLiteral("”的姓名练习。");
        return false;
    }
    store::BankIndex index = stored->index();
    m_bank = stored->name();
    m_student = student;
    m_index = std::move(index);
    return true;
}

std::optional<QString> boundStudent(store::DataModule& dataModule) {
    if (!dataModule.isServer() || !dataModule.isOpen()) return std::nullopt;
    return store::server::boundName(dataModule.db());
}

std::optional<qint64> rowidOf(const store::BankIndex& index, const QString& id) {
    bool whole = false;
    const qint64 value = id.toLongLong(&whole);
    if (!whole) return std::nullopt;
    const auto found = index.rowids.constFind(value);
    if (found == index.rowids.cend()) return std::nullopt;
    return *found;
}

store::Question Login::question(const QString& id) const {
    return m_dataModule.bank(m_bank).read(id, rowidOf(m_index, id)).value_or(store::Question{});
}

QList<std::optional<store::StudyQuestion>> Login::studyKeys(const QStringList& ids) const {
    QList<std::optional<store::StudyQuestion>> keys(ids.size());
    const auto keyOf = [](const QString& id, const QString& stem, const QString& chapter) {
        return store::StudyQuestion{id, store::stemHash(stem), chapter};
    };
    // A question read by itself costs a statement; one pass over the bank
    // costs a row per question. Many questions of the bank: the pass, and
    // one by one only those it did not find (an ID whose text differs).
    QList<qsizetype> left;
    if (ids.size() > 64 && ids.size() * 8 > m_index.total) {
        QHash<QString, qsizetype> wanted;
        wanted.reserve(ids.size());
        for (qsizetype i = ids.size() - 1; i >= 0; --i) wanted.insert(ids[i], i);
        try {
            store::BankReader rows(m_dataModule.bank(m_bank));
            while (!wanted.isEmpty() && rows.next()) {
                const auto found = wanted.constFind(rows.text(store::Column::Id));
                if (found == wanted.cend()) continue;
                keys[*found] = keyOf(found.key(), rows.text(store::Column::Stem), rows.text(store::Column::Chapter));
                wanted.erase(found);
            }
        } catch (const store::DbError& e) {
            // A bank without all its columns is read one question at a time.
            if (e.failure() == store::Failure::Connection) throw;
        }
        for (qsizetype i = 0; i < ids.size(); ++i)
            if (!keys[i]) left << i;
    } else {
        for (qsizetype i = 0; i < ids.size(); ++i) left << i;
    }
    for (const qsizetype i : std::as_const(left)) {
        const store::Question q = question(ids[i]);
        if (!q.id.isEmpty()) keys[i] = keyOf(ids[i], q.stem, q.chapter);
    }
    return keys;
}

bool Login::bankExists() const { return m_dataModule.catalogue().find(m_bank).has_value(); }

QStringList Login::chapters() const { return m_dataModule.bank(m_bank).chapters(); }

QStringList Login::chapterIds(const QString& chapter) const { return m_dataModule.bank(m_bank).chapterIds(chapter); }

QString spooledMessage() {
    return QStringLiteral(
        "暂时连不上服务器,本次测试的成绩已保存在这台电脑上,"
        "服务器恢复后会自动存入服务器,请不要删除程序的数据文件夹。");
}

store::ResultSaved Login::storeResult(const store::ResultRow& row) const { return m_dataModule.storeResult(row); }

store::RankingRows Login::results(store::RankingView view, int limit) const {
    return m_dataModule.results().ranking(view, m_student, limit);
}

void Login::clearResults() const { m_dataModule.results().clear(m_student); }

bool Login::teacherClearsResults() const { return m_dataModule.isServer(); }

}  // namespace practice
