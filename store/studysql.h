#pragma once

// The study store's operations in SQL, once for every engine: the file
// (store/studyfile.cpp) and the classroom server (store/pgstudy.cpp) lay
// the tables out and open the connection; what their SQL spells differently
// comes from the connection's dialect. Nothing outside store/ sees this.

#include <memory>
#include <optional>

#include "store/database.h"
#include "store/study.h"

namespace store {

class StudySql : public StudyStore {
public:
    /// The store over `db`, owned (`owned`) or not.
    StudySql(Database* db, std::unique_ptr<Database> owned);
    ~StudySql() override;

    QString location() const override { return m_db->path(); }
    bool readOnly() const override { return false; }

    void record(const QList<StudyAnswer>& answers, const Rules& rules,
                const std::optional<OrderPosition>& position) override;
    void addTest(const TestEntry& test) override;
    void leaveWrongBook(const QString& bank, const QString& student, const QStringList& questions) override;
    void setFavourite(const QString& bank, const QString& student, const StudyQuestion& question, bool on,
                      qint64 at) override;
    void forget(const QString& bank, const QString& student, const QStringList& questions) override;
    void clearPosition(const QString& bank, const QString& student) override;
    void batch(const std::function<void()>& writes) override;
    void sync() override {}
    bool claimWrite(const QString&) override { return true; }

    QList<WrongEntry> wrongBook(const QString& bank, const QString& student) const override;
    QList<ReviewEntry> reviews(const QString& bank, const QString& student) const override;
    QList<FavouriteEntry> favourites(const QString& bank, const QString& student) const override;
    bool isFavourite(const QString& bank, const QString& student, const QString& question) const override;
    std::optional<OrderPosition> position(const QString& bank, const QString& student) const override;
    QList<TestEntry> tests(const StudyScope& scope) const override;
    StudyTotals totals(const StudyScope& scope) const override;
    QList<Tally> byChapter(const StudyScope& scope) const override;
    QList<Tally> byQuestion(const StudyScope& scope) const override;
    QList<Tally> byDay(const StudyScope& scope) const override;
    QStringList students(const QString& bank) const override;
    void eachAnswer(const StudyScope& scope, const std::function<void(const StudyAnswer&)>& each) const override;

    /// True when `student` has any entry in the store, on any bank.
    bool hasRecordsOf(const QString& student) const;
    /// Adds every entry of `student` in `from` to this store, in the caller's
    /// transaction (or batch): answers and tests are added, the book, the
    /// schedule, the favourites and positions replace this store's.
    void copyRecordsOf(const StudySql& from, const QString& student);

    /// The entries of the bank `from` now belong to the bank `to` (entries
    /// left under `to` by a bank of that name deleted before go); in the
    /// caller's transaction.
    void renameBank(const QString& from, const QString& to);
    /// Drops every entry of the bank `name`; in the caller's transaction.
    void dropBank(const QString& name);

    /// The tables of the store, for layouts and checks.
    static const QStringList& tableNames();

protected:
    Database& db() const { return *m_db; }
    /// Drops the statements kept for reuse (before the connection changes).
    void dropCachedStatements();

private:
    QString table(const char* name) const;
    Statement& cached(std::optional<Statement>& slot, const QString& sql);
    Statement select(const QString& sql, const QString& bank, const QString& student) const;
    void eachQuestion(const QString& sql, const QString& bank, const QString& student, const QStringList& questions);
    QList<Tally> tallies(const StudyScope& scope, const QString& column) const;
    void applyRules(const StudyAnswer& answer, const Rules& rules);
    void writeWrong(const StudyAnswer& key, const WrongState& state);
    void writeReview(const StudyAnswer& key, const ReviewState& state);
    QString upsert(const char* table, const QStringList& columns, const QStringList& key) const;

    Database* m_db;
    std::unique_ptr<Database> m_owned;
    bool m_inBatch = false;
    std::optional<Statement> m_insertAnswer, m_savePosition, m_readWrong, m_readReview, m_writeWrong, m_dropWrong,
        m_writeReview, m_dropReview;
};

}  // namespace store
