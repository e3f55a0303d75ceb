#include "practice/logic/login.h"

#include "store/catalogue.h"
#include "store/datamodule.h"

namespace practice {

bool Login::open(const QString& bank, const QString& student, QString* problem) {
    store::Database& db = m_dataModule.db();
    // The typed name may differ from the bank in letter case; SQLite would
    // read that table anyway, so the run (and its results) take the name
    // under which the bank is stored.
    const auto stored = store::findBank(db, bank);
    if (!stored) {
        if (problem) *problem = QStringLiteral("题库“") + bank + QStringLiteral("”不存在,请重新选择!");
        return false;
    }
    BankIndex index = readBankIndex(db, *stored);
    m_bank = *stored;
    m_student = student;
    m_index = std::move(index);
    return true;
}

std::optional<qint64> rowidOf(const BankIndex& index, const QString& id) {
    bool whole = false;
    const qint64 value = id.toLongLong(&whole);
    if (!whole) return std::nullopt;
    const auto found = index.rowids.constFind(value);
    if (found == index.rowids.cend()) return std::nullopt;
    return *found;
}

QuestionRow Login::question(const QString& id) const {
    return readQuestion(m_dataModule.db(), m_bank, id, rowidOf(m_index, id));
}

QStringList Login::chapters() const { return readChapters(m_dataModule.db(), m_bank); }

QStringList Login::chapterIds(const QString& chapter) const {
    return readChapterIds(m_dataModule.db(), m_bank, chapter);
}

void Login::storeResult(const ResultRow& row) const { practice::storeResult(m_dataModule.db(), row); }

QList<QStringList> Login::results(RankingView view, int limit) const {
    return rankingRows(m_dataModule.db(), view, m_student, limit);
}

void Login::clearResults() const { practice::clearResults(m_dataModule.db(), m_student); }

}  // namespace practice
