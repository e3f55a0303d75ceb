#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "practice/logic/grading.h"
#include "practice/logic/question.h"
#include "practice/logic/ranking.h"
#include "practice/logic/selection.h"
#include "store/bank.h"
#include "store/datamodule.h"
#include "store/results.h"
#include "store/study.h"

namespace practice {

/// Where question `id` was stored when `index` was read, if known: the row
/// that store::Bank::read() reads directly while it still holds the ID.
std::optional<qint64> rowidOf(const store::BankIndex& index, const QString& id);

/// The student name the teacher bound to this login on the server: the
/// login window fills it in and the run takes no other. None on a file, and
/// on a server without a binding for the login. Throws store::DbError when
/// the server cannot be reached.
std::optional<QString> boundStudent(store::DataModule& dataModule);

/// What the student is told when a finished test's result could not reach
/// the server and waits on this computer.
QString spooledMessage();

/// Who practises on which bank: the bank and the student name taken at the
/// login, fixed for the rest of the run, and the bank's IDs read then. Every
/// page reads and writes the database through it.
class Login {
public:
    explicit Login(store::DataModule& dataModule) : m_dataModule(dataModule) {}

    /// Opens `bank` (as typed) for `student` (kept as typed): the bank is
    /// taken under the name it is stored by, and its IDs are read. A name
    /// that is no bank leaves the login as it was and gives false with the
    /// message in `problem`; so does a name other than the one bound to the
    /// login (boundStudent()). Throws store::DbError.
    bool open(const QString& bank, const QString& student, QString* problem);

    /// The bank's name as stored (`idstr` of the main window).
    const QString& bank() const { return m_bank; }
    /// The student's name as typed at the login, not trimmed (`name`).
    const QString& student() const { return m_student; }
    /// Questions in the bank when it was opened.
    int total() const { return m_index.total; }
    /// Every 标识 of the bank as text, in ascending order.
    const QStringList& ids() const { return m_index.ids; }

    /// True while the catalogue still holds the bank (another program may
    /// have renamed or deleted it since the login). Throws store::DbError.
    bool bankExists() const;
    /// The question with the ID `id`; empty texts when the bank no longer
    /// holds it. Throws store::DbError.
    store::Question question(const QString& id) const;
    /// What the study record keeps of each question of `ids` (its stem's hash
    /// and its chapter), in the order of `ids`; nothing for a question the
    /// bank no longer holds. In time linear in the count, or in the bank's
    /// size when that is less. Throws store::DbError.
    QList<std::optional<store::StudyQuestion>> studyKeys(const QStringList& ids) const;
    /// The bank's distinct chapters. Throws store::DbError.
    QStringList chapters() const;
    /// The IDs of the questions of `chapter`. Throws store::DbError.
    QStringList chapterIds(const QString& chapter) const;
    /// Stores a test result; on a server that cannot be reached it waits in
    /// the spool of the data folder (store::ResultSaved::Spooled). Throws
    /// store::DbError.
    store::ResultSaved storeResult(const store::ResultRow& row) const;
    /// The rows of a ranking view for this student. Throws store::DbError.
    store::RankingRows results(store::RankingView view, int limit) const;
    /// Deletes every result of this student. Throws store::DbError.
    void clearResults() const;
    /// True where results are cleared by the teacher only (on a server): the
    /// student's "清空成绩" deletes nothing.
    bool teacherClearsResults() const;

private:
    store::DataModule& m_dataModule;
    QString m_bank;
    QString m_student;
    store::BankIndex m_index;
};

}  // namespace practice
