#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "practice/logic/assignwriter.h"
#include "practice/logic/study.h"
#include "store/assign.h"
#include "store/results.h"

namespace practice {

/// One row of the home page's list of open assignments.
struct AssignmentRow {
    store::Assignment assignment;
    QString title;
    QString closes;  ///< "yyyy-MM-dd hh:mm"
    QString limit;   ///< "不限时" or "N 分钟"
    QString state;   ///< "未开始作答", "作答中", "已交卷 (86)"
};

/// The row of `a` for a student with `attempts` (first first): a running
/// attempt is "作答中", else the best handed-in one "已交卷 (得分)".
AssignmentRow assignmentRow(const store::Assignment& a, const QList<store::Attempt>& attempts);

/// "86 / 100".
QString scoreText(const store::Marking& marking);
/// The rating word of a marking, by the share of its points.
QString markingRating(const store::Marking& marking);

/// The option order a student sees of question `position` of `attempt`:
/// the column letter shown at each position, drawn from a seed made of the
/// attempt and the position, so that the same attempt always shows the
/// same order (a resumed one too) and other students another.
QStringList seededOptionOrder(const store::Attempt& attempt, int position, const QString& type);

/// An attempt at an assignment as the test page runs it: the frozen paper,
/// the option order of each question (shuffled per student when the
/// assignment says so, else as stored), the answers so far in displayed
/// letters, the clock by the store's time, and the saving of answers and
/// the hand-in through the background writer.
class AssignmentRun {
public:
    /// `given`: the answers stored so far (and those waiting in the
    /// journal). `storeNow` is the store's clock and `tick` the PC's tick
    /// count at the start.
    AssignmentRun(std::shared_ptr<AssignWriter> writer, store::Assignment assignment, store::Attempt attempt,
                  QList<store::PaperItem> paper, const QList<store::GivenAnswer>& given, qint64 storeNow, quint32 tick);
    ~AssignmentRun();
    AssignmentRun(const AssignmentRun&) = delete;
    AssignmentRun& operator=(const AssignmentRun&) = delete;

    const store::Assignment& assignment() const { return m_assignment; }
    const store::Attempt& attempt() const { return m_attempt; }
    int n() const { return int(m_paper.size()); }
    /// Question `position` (1-based) of the paper.
    const store::PaperItem& item(int position) const { return m_paper[position - 1]; }
    /// The column letter shown at each position of question `position`.
    const QStringList& optionOrder(int position) const { return m_orders[position - 1]; }
    /// Positions answered so far, each with its answer in displayed letters
    /// ("" for a question answered in blanks) and its blanks.
    struct Shown {
        QString letters;
        QStringList blanks;
    };
    std::optional<Shown> given(int position) const;

    /// Displayed letters of question `position` as the stored ones ("C",
    /// "A"...), in A-D order.
    QString storedLetters(int position, const QString& displayed) const;
    /// Stored letters as the ones displayed, in A-D order.
    QString displayedLetters(int position, const QString& stored) const;

    /// Keeps the answer to question `position` (displayed letters, or the
    /// blanks of a fill-in question) and queues it for the store; returns at
    /// once.
    void save(int position, const QString& displayed, const QStringList& blanks = {});

    /// Whether the attempt runs untimed (the close ends it).
    bool untimed() const { return m_assignment.rules.minutes <= 0; }
    /// Seconds left at `tick`: the store's end less the store's time at the
    /// start, counted down by the PC's ticks since; never negative.
    int secondsLeft(quint32 tick) const;
    /// Seconds the attempt had when the run began (the countdown's full bar).
    int secondsAtStart() const { return secondsLeft(m_tick); }
    /// Milliseconds since the attempt started, at `tick`.
    qint64 elapsedMs(quint32 tick) const;

    /// Hands the attempt in as made at `tick` (taken to the store's clock by
    /// the store's time at the start); `done` runs on the thread of
    /// `context` (unless it is gone by then).
    void handIn(quint32 tick, QObject* context, std::function<void(const HandInOutcome&)> done);
    /// Replaces the paper by one read with its key (after the hand-in).
    void takeKey(const QList<store::PaperItem>& paper);

    /// The answers the study record keeps of the marked attempt.
    QList<TestAnswer> testAnswers(const store::Marking& marking) const;

private:
    struct Relay {
        std::mutex mutex;
        QPointer<QObject> target;
    };

    std::shared_ptr<AssignWriter> m_writer;
    store::Assignment m_assignment;
    store::Attempt m_attempt;
    QList<store::PaperItem> m_paper;
    QList<QStringList> m_orders;
    QHash<int, Shown> m_given;
    qint64 m_storeNow = 0;
    quint32 m_tick = 0;
    std::shared_ptr<Relay> m_relay = std::make_shared<Relay>();
};

/// The result row of a marked attempt of `questions` questions, for `name`
/// on `bank`, as a mock test's: the rating, right and wrong, the time used.
store::ResultRow markedRow(const store::Marking& marking, int questions, const QString& name, const QString& bank,
                           qint64 elapsedMs);
/// The study record's answers of a marked paper (per position whether right).
QList<TestAnswer> paperAnswers(const QList<store::PaperItem>& paper, const store::Marking& marking);

/// The assignments of the logged-in student: the list of the home page, the
/// start (or resumption) of an attempt, and the background writer with its
/// journal. Reads on a store of this thread, opened when first needed and
/// again after the store was away; writes through the writer.
class Assignments {
public:
    using Opener = AssignWriter::Opener;
    Assignments(Opener open, const QString& journalPath);
    /// Those told by the writer hear no more of it (the writer itself lives
    /// on while a run holds it, and ends by keeping what is queued).
    ~Assignments();
    Assignments(const Assignments&) = delete;
    Assignments& operator=(const Assignments&) = delete;

    /// The open assignments of `bank` with the student's state. Throws
    /// store::DbError.
    QList<AssignmentRow> rows(const QString& bank, const QString& student);
    /// Reads rows() on a thread of the pool with a store of its own, so that
    /// a server that does not answer keeps no window waiting; `done` runs on
    /// the thread of `context` with the rows, or with why they could not be
    /// read, unless a later reading was asked for meanwhile (or this object
    /// is gone). `context` outlives this object.
    using RowsRead = std::function<void(const QList<AssignmentRow>& rows, const QString& problem)>;
    void readRows(const QString& bank, const QString& student, QObject* context, RowsRead done);
    /// Starts or resumes the student's attempt at `a`. Throws
    /// store::AssignError when it may not start, store::DbError.
    std::unique_ptr<AssignmentRun> begin(const store::Assignment& a, const QString& student, quint32 tick);
    /// Sends the journal if the store answers again (on its thread).
    void retry() { m_writer->retry(); }
    AssignWriter& writer() { return *m_writer; }

private:
    store::AssignmentStore& store();
    template <typename F>
    auto reading(F f) -> decltype(f(std::declval<store::AssignmentStore&>()));

    Opener m_open;
    std::unique_ptr<store::AssignmentStore> m_store;
    std::shared_ptr<AssignWriter> m_writer;
    struct Readings {
        std::mutex mutex;
        quint64 latest = 0;  ///< the reading whose rows are wanted
        bool gone = false;
    };
    std::shared_ptr<Readings> m_readings = std::make_shared<Readings>();
};

/// The rows of the open assignments of `bank` for `student` read through
/// `s`, with the hand-ins waiting in `writer`'s journal.
QList<AssignmentRow> readAssignmentRows(store::AssignmentStore& s, const AssignWriter& writer, const QString& bank,
                                        const QString& student);

}  // namespace practice
