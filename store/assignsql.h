#pragma once

#include <memory>

#include "store/assign.h"
#include "store/database.h"

namespace store {

/// The assignments over a Database, in the SQL both engines take: on the
/// file (data/assign.db) the whole store, the rules kept by this class; on a
/// server the teacher's part, the student's part being the server's own
/// functions (PgAssign, store/pgassign.cpp), which keep the rules there.
class AssignSql : public AssignmentStore {
public:
    explicit AssignSql(std::unique_ptr<Database> db);
    ~AssignSql() override;

    /// The file at `path`, its tables made when it is new. Throws DbError
    /// naming the file when it cannot be used.
    static Database openFile(const QString& path);

    qint64 now() override;

    qint64 publish(const Assignment& a, const QList<PaperItem>& paper) override;
    QList<Assignment> assignments() override;
    void setClose(qint64 id, qint64 closesAt) override;
    QList<AssignmentCounts> counts() override;
    int settleOverdue() override;
    QList<StudentSummary> students(qint64 id) override;
    QList<QuestionSummary> questions(qint64 id) override;

    QList<Assignment> openAssignments(const QString& bank) override;
    QList<Attempt> attempts(qint64 id, const QString& student) override;
    Attempt start(qint64 id, const QString& student) override;
    QList<PaperItem> paper(qint64 id, const QString& student) override;
    QList<GivenAnswer> answers(const Attempt& attempt) override;
    void saveAnswer(const Attempt& attempt, const GivenAnswer& answer) override;
    Marking handIn(const Attempt& attempt, qint64 handedInAt) override;

    /// Why a student's step was refused: the codes the server's functions
    /// return, and the file's checks.
    enum class Refusal {
        None = 0,
        NotOpen = 1,
        Closed = 2,
        HandedInOnce = 3,
        NoAssignment = 4,
        NoAttempt = 5,
        AttemptHandedIn = 6,
        TimeOver = 7,
        NoSuchQuestion = 8,
    };

protected:
    Database& db() { return *m_db; }
    /// Throws the AssignError of `why` (nothing for Refusal::None).
    void refuse(Refusal why, qint64 assignment, int position = 0);
    /// The table `name` as a statement names it.
    QString table(const char* name) const;
    /// The columns of an attempt as attemptFrom() reads them, of `attempts`
    /// joined as "t" with its assignment as "a".
    static QString attemptColumns();
    static Attempt attemptFrom(const Statement& st);
    /// The columns of a paper row as itemFrom() reads them.
    static QString itemColumns();
    static PaperItem itemFrom(const Statement& st);
    /// The marking of a handed-in attempt, as stored.
    Marking storedMarking(const Attempt& attempt, bool keyShown);

private:
    std::optional<Attempt> attemptAt(qint64 id, const QString& student, int number);
    /// Marks the running attempt `t` as handed in at `counted`, reaching the
    /// store at `at`, inside the caller's transaction.
    Marking markAttempt(const Attempt& t, qint64 counted, qint64 at, bool keyShown);
    Assignment assignment(qint64 id);

    std::unique_ptr<Database> m_db;
    QString m_prefix;
};

}  // namespace store
