#pragma once

// Assignments: a paper the teacher publishes to the class, with its
// questions frozen as they were then, taken by each student within its open
// time. Kept apart from data/tk.db (whose every extra table would read as a
// bank): data/assign.db beside it on the file, a schema of its own on the
// server, where the rules (who may start, when a hand-in is accepted, the
// marking, when the key may be read) are the server's, so that no student
// can bend them.
//
// Times are milliseconds since 1970 (UTC). Student names are trimmed by the
// store, as results store them.

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <optional>

#include "basics/error.h"
#include "store/question.h"

namespace store {

class Database;

/// When a student may read the right answers and analyses of a paper.
enum class Reveal {
    AfterHandIn,  ///< once the student's attempt is handed in
    AfterClose,   ///< once the assignment is closed
};

/// How an assignment runs.
struct AssignmentRules {
    qint64 opensAt = 0;
    qint64 closesAt = 0;
    int minutes = 0;  ///< the time of one attempt; 0: untimed (the close ends it)
    bool shuffleOptions = false;
    Reveal reveal = Reveal::AfterHandIn;
    bool severalAttempts = false;  ///< the best attempt counts
    bool operator==(const AssignmentRules&) const = default;
};

/// An assignment as published.
struct Assignment {
    qint64 id = 0;
    QString title;
    QString bank;  ///< the bank its questions came from (as stored)
    AssignmentRules rules;
    qint64 createdAt = 0;
    int questions = 0;
    int totalPoints = 0;
};

enum class AssignmentState { NotOpen, Open, Closed };
/// The state of `a` at `now`.
AssignmentState assignmentState(const Assignment& a, qint64 now);
/// "未开始", "进行中", "已结束".
QString assignmentStateText(AssignmentState state);

/// One frozen question of a paper, 1-based position.
struct PaperItem {
    int position = 0;
    Question question;  ///< 标准答案 and 解析 empty while the key is withheld
    int points = 0;
};

/// The time a hand-in may reach the store after its attempt's time (or the
/// close) ran out and still count, when it was made in time on the
/// student's PC (a link lost at the end): 10 minutes.
inline constexpr qint64 kHandInGraceMs = 10 * 60 * 1000;

/// One attempt of a student.
struct Attempt {
    qint64 assignment = 0;
    QString student;
    int number = 1;        ///< 1, 2, ... with several attempts
    qint64 startedAt = 0;  ///< by the store's clock
    /// The end of its time by the store's clock: the start plus the time
    /// limit, or the close, whichever is earlier.
    qint64 endsAt = 0;
    bool handedIn = false;
    qint64 handedInAt = 0;  ///< as handIn() took it, by the store's clock
    int score = 0;
    int right = 0;
    int wrong = 0;
    int seconds = 0;  ///< time used, up to the hand-in
};

/// An answer as stored: for a choice, the stored letters ticked (the
/// question's own A-D, whatever order they were shown in), in A-D order;
/// for a fill-in question, one text per blank.
struct GivenAnswer {
    int position = 0;
    QStringList given;
    bool operator==(const GivenAnswer&) const = default;
};

/// The marking of a handed-in attempt.
struct Marking {
    int score = 0;
    int total = 0;
    int right = 0;
    int wrong = 0;
    /// Per position (index position - 1): answered right.
    QList<bool> correct;
    /// Whether the key may be shown now (PaperItem's answers are filled).
    bool keyShown = false;
};

/// The counts of an assignment for the teacher's window.
struct AssignmentCounts {
    qint64 assignment = 0;
    int started = 0;   ///< students with an attempt
    int handedIn = 0;  ///< students with a handed-in attempt
    double average = 0;
    double median = 0;  ///< of each student's best handed-in score
};

/// A student's row of an assignment: the best handed-in attempt, or the
/// running one.
struct StudentSummary {
    QString student;
    int attempts = 0;
    bool handedIn = false;
    int score = 0;
    int seconds = 0;
    qint64 handedInAt = 0;
};

/// A question's row of an assignment, over every handed-in attempt.
struct QuestionSummary {
    int position = 0;
    QString id;  ///< its 标识 in the bank then
    QString type;
    int answered = 0;
    int right = 0;
    /// The wrong answer given most often (letters, or blanks joined by "|").
    QString commonWrong;
};

/// A rule of the assignments refused (not open, handed in already, ...),
/// with the message for the user.
class AssignError : public basics::Error {
public:
    using basics::Error::Error;
};

/// The assignments. Every operation throws DbError, explained in Chinese,
/// and AssignError where a rule refuses.
class AssignmentStore {
public:
    virtual ~AssignmentStore();

    /// The store's clock: the server's where there is one.
    virtual qint64 now() = 0;

    // ---- The teacher
    /// Stores the assignment with its paper (positions 1..n in order) in one
    /// transaction; returns its ID.
    virtual qint64 publish(const Assignment& a, const QList<PaperItem>& paper) = 0;
    /// Every assignment, newest first.
    virtual QList<Assignment> assignments() = 0;
    /// Moves the close ("提前结束": now; "延长": later).
    virtual void setClose(qint64 id, qint64 closesAt) = 0;
    virtual QList<AssignmentCounts> counts() = 0;
    /// Hands in, as at their end, the attempts whose time and grace ran out
    /// without a hand-in (the program was closed before the end and not
    /// started again), marked with the answers stored by then. Returns how
    /// many. The teacher's window does so before it reads.
    virtual int settleOverdue() = 0;
    virtual QList<StudentSummary> students(qint64 id) = 0;
    virtual QList<QuestionSummary> questions(qint64 id) = 0;

    // ---- The student
    /// The assignments of `bank` open now.
    virtual QList<Assignment> openAssignments(const QString& bank) = 0;
    /// The student's attempts at `id`, first first.
    virtual QList<Attempt> attempts(qint64 id, const QString& student) = 0;
    /// The running attempt of the student, or a new one. Throws AssignError
    /// when the assignment is not open, or handed in with one attempt only.
    virtual Attempt start(qint64 id, const QString& student) = 0;
    /// The paper, its key filled in only where the rules allow it to the
    /// reader now: to `student` once its attempt is handed in (Reveal::
    /// AfterHandIn) or once the assignment is closed. `student` empty: the
    /// teacher's reading, the whole key (on a server, for a teacher only).
    virtual QList<PaperItem> paper(qint64 id, const QString& student) = 0;
    /// The answers of a running or handed-in attempt.
    virtual QList<GivenAnswer> answers(const Attempt& attempt) = 0;
    /// Stores (or replaces) one answer of a running attempt; storing the same
    /// answer again changes nothing. Throws AssignError once the attempt is
    /// handed in, or its time (plus the grace) ran out.
    virtual void saveAnswer(const Attempt& attempt, const GivenAnswer& answer) = 0;
    /// Hands the attempt in, as made at `handedInAt` (the student's PC's
    /// time of the hand-in, brought to the store's clock by the difference
    /// the program saw between the two when the attempt started), marks it and returns the marking. A hand-in made
    /// after the attempt's end, or reaching the store more than kHandInGraceMs after it, counts at the end, with the
    /// answers stored by then. Handing in again returns the marking made the first time.
    virtual Marking handIn(const Attempt& attempt, qint64 handedInAt) = 0;
};

/// The assignments on the file beside `dataFolder`'s tk.db (data/assign.db),
/// made when missing with tk.db's group and mode.
std::unique_ptr<AssignmentStore> openAssignFile(const QString& dataFolder);
/// data/assign.db below `dataFolder`.
QString assignPath(const QString& dataFolder);
/// A bank renamed from `from` to `to` takes its assignments with it, in the
/// assignments file at `path` when there is one (on a server the function
/// that renames a bank does so). A deleted bank's assignments stay: their
/// papers are copies, and their results the teacher's.
void moveAssignBank(const QString& path, const QString& from, const QString& to);

/// A GivenAnswer's texts as one stored text, and back.
QString joinGiven(const QStringList& given);
QStringList splitGiven(const QString& stored);

/// How a question's answer is marked, on both engines: `given` (as stored,
/// GivenAnswer::given) against 标准答案 `key` of a question of type
/// `type`: a choice by its letters in A-D order, a fill-in by
/// store::judgeBlanks().
bool markAnswer(const QString& type, const QStringList& given, const QString& key);

}  // namespace store
