#include "practice/logic/login.h"

#include "store/catalogue.h"
#include "store/datamodule.h"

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
    store::BankIndex index = stored->index();
    m_bank = stored->name();
    m_student = student;
    m_index = std::move(index);
    return true;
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
