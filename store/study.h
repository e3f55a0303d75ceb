#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace store {

// The study store: what each student did with each question of a bank,
// kept apart from data/tk.db (whose every extra table would read as a
// bank): every judged answer of a practice or a finished mock test, the
// wrong-answer book, the review schedule, the favourites, the finished
// tests with their dates and where an order practice stopped. Entries are
// keyed by bank (its stored name), student (the name trimmed, as results
// store it) and question (its 标识 as text), and carry a hash of the
// question's stem so that an entry whose ID an import gave to another
// question can be told and dropped.

/// The hash of a stem that entries keep: 16 hexadecimal digits.
QString stemHash(const QString& stem);

/// The study store's file below the data folder: <folder>/data/study.db.
QString studyPath(const QString& dataFolder);

/// One judged answer.
struct StudyAnswer {
    qint64 at = 0;   ///< when, milliseconds since 1970 (UTC)
    qint64 day = 0;  ///< the local calendar day then, as a Julian day number
    QString bank;
    QString student;
    QString question;  ///< 标识 as text
    QString stemHash;
    QString chapter;
    bool right = false;
    QString mode;  ///< how the question was asked ("order", "test", ...)
};

/// A question's entry in the wrong-answer book. It stays after the question
/// left the book (inBook false), so that the times wrong go on counting.
struct WrongState {
    int wrongCount = 0;    ///< times answered wrong
    int streak = 0;        ///< right answers in a row since the last wrong one
    qint64 lastWrong = 0;  ///< when it was last answered wrong (ms since 1970)
    bool inBook = false;
    bool operator==(const WrongState&) const = default;
};

/// A question's place in the review schedule.
struct ReviewState {
    int step = 0;       ///< index into the intervals
    qint64 dueDay = 0;  ///< Julian day from which it is due
    bool operator==(const ReviewState&) const = default;
};

/// What the rules of the wrong-answer book and the review schedule change
/// when an answer comes; nothing for a question that has no entry.
struct QuestionState {
    std::optional<WrongState> wrong;
    std::optional<ReviewState> review;
};

/// Which entries a question of a listing is: the question and the stem and
/// chapter it had when the entry was made.
struct StudyQuestion {
    QString question;
    QString stemHash;
    QString chapter;
};

struct WrongEntry : StudyQuestion {
    WrongState state;
};

struct ReviewEntry : StudyQuestion {
    ReviewState state;
};

struct FavouriteEntry : StudyQuestion {
    qint64 added = 0;  ///< ms since 1970
};

/// A finished mock test as its result row was stored, with its date.
struct TestEntry {
    qint64 at = 0;  ///< ms since 1970
    QString bank;
    QString student;
    int count = 0;
    int right = 0;
    int wrong = 0;
    QString rating;
    QString elapsed;
};

/// Where an order practice stopped: the question to ask next, and its
/// 1-based position in the bank's order then.
struct OrderPosition {
    QString question;
    int position = 0;
    bool operator==(const OrderPosition&) const = default;
};

/// Answers counted together.
struct Tally {
    QString key;  ///< the chapter, the question, or the day as a number
    int answers = 0;
    int right = 0;
};

/// The answers a reading covers: one bank, one student (trimmed name) or,
/// without one, every student of the bank, from a day on.
struct StudyScope {
    QString bank;
    std::optional<QString> student;
    qint64 fromDay = 0;  ///< Julian day; 0 for all
};

/// The totals of a scope.
struct StudyTotals {
    int answers = 0;
    int right = 0;
    int questions = 0;  ///< distinct questions answered
};

/// The operations of the study store. The programs see this interface; the
/// SQLite file is one implementation (openStudyStore()), a classroom server
/// can be another. Every operation throws DbError, explained in Chinese.
/// Student names are trimmed by the store.
class StudyStore {
public:
    virtual ~StudyStore();

    /// The file or place the store lives in, for messages.
    virtual QString location() const = 0;
    /// True when the store can be read but not written (a read-only file).
    virtual bool readOnly() const = 0;

    /// How a question's entries change with an answer: called inside the
    /// recording transaction with the answer and the question's state before
    /// it, which it changes in place (an empty optional removes the entry).
    using Rules = std::function<void(const StudyAnswer&, QuestionState&)>;
    /// Records `answers` in one transaction, each with its effect on the
    /// question's entries, and, when given, the order-practice position of
    /// the answers' student and bank. All or nothing.
    virtual void record(const QList<StudyAnswer>& answers, const Rules& rules,
                        const std::optional<OrderPosition>& position = std::nullopt) = 0;
    /// Keeps a finished test with its date.
    virtual void addTest(const TestEntry& test) = 0;
    /// Takes `questions` out of the student's wrong-answer book.
    virtual void leaveWrongBook(const QString& bank, const QString& student, const QStringList& questions) = 0;
    /// Marks or unmarks a question as a favourite of the student.
    virtual void setFavourite(const QString& bank, const QString& student, const StudyQuestion& question, bool on,
                              qint64 at) = 0;
    /// Drops every entry of the student on `questions` (book, schedule,
    /// favourites): questions that are gone, or whose ID now holds another
    /// question. The answers stay.
    virtual void forget(const QString& bank, const QString& student, const QStringList& questions) = 0;
    /// Forgets where the student's order practice stopped.
    virtual void clearPosition(const QString& bank, const QString& student) = 0;

    /// Runs `writes` (calls of the operations above on this store) in one
    /// transaction: all of them, or none when one throws. Readers see them
    /// once it returns.
    virtual void batch(const std::function<void()>& writes) = 0;
    /// Makes everything committed so far survive a crash of the machine (a
    /// power cut), for a store opened with StudySync::OnSync. May run on
    /// another thread while batch() runs there.
    virtual void sync() = 0;
    /// Inside batch(): notes that the write `id` (unique, made by the writer)
    /// is being made, and returns false when it was made before, so that a
    /// write sent again, after a connection lost before its answer came, is
    /// made once. A store that never gets a write twice keeps no IDs.
    virtual bool claimWrite(const QString& id) = 0;

    // Listings break ties by 标识, shorter first, so that whole-number IDs
    // come in their numeric order.
    /// The questions in the student's wrong-answer book, last wrong first.
    virtual QList<WrongEntry> wrongBook(const QString& bank, const QString& student) const = 0;
    /// The student's review schedule, soonest due first.
    virtual QList<ReviewEntry> reviews(const QString& bank, const QString& student) const = 0;
    /// The student's favourites, newest first.
    virtual QList<FavouriteEntry> favourites(const QString& bank, const QString& student) const = 0;
    virtual bool isFavourite(const QString& bank, const QString& student, const QString& question) const = 0;
    /// Where the student's order practice on the bank stopped, if it did.
    virtual std::optional<OrderPosition> position(const QString& bank, const QString& student) const = 0;
    /// The finished tests of the scope, oldest first.
    virtual QList<TestEntry> tests(const StudyScope& scope) const = 0;

    /// Totals of the scope's answers.
    virtual StudyTotals totals(const StudyScope& scope) const = 0;
    /// The scope's answers by chapter (as recorded), in chapter order.
    virtual QList<Tally> byChapter(const StudyScope& scope) const = 0;
    /// The scope's answers by question, in 标识 text order.
    virtual QList<Tally> byQuestion(const StudyScope& scope) const = 0;
    /// The scope's answers by day (key: the Julian day), oldest first.
    virtual QList<Tally> byDay(const StudyScope& scope) const = 0;
    /// The students with answers or tests on the bank.
    virtual QStringList students(const QString& bank) const = 0;
    /// Every answer of the scope, oldest first, one at a time.
    virtual void eachAnswer(const StudyScope& scope, const std::function<void(const StudyAnswer&)>& each) const = 0;
};

/// When a write of the study store reaches the disk for good.
enum class StudySync {
    /// Each commit waits for the disk: what the programs' readers and tools use.
    EachCommit,
    /// A commit only hands its writes to the system, which keeps them when the
    /// program is killed; StudyStore::sync() waits for the disk. The writing
    /// thread of a StudyQueue, so that a commit never waits on a slow disk.
    OnSync,
};

/// Opens the study store of the data folder: the SQLite file studyPath(),
/// created with its tables when missing. A file that is read-only opens for
/// reading (readOnly()). Throws DbError naming the file when it cannot be
/// opened, is damaged or is no study store, or was made by a newer program.
std::unique_ptr<StudyStore> openStudyStore(const QString& dataFolder, StudySync sync = StudySync::EachCommit);

/// The study file beside the bank database file `bankFile` (data/tk.db).
QString studyPathBeside(const QString& bankFile);
/// On the study file at `path`, when there is one: the entries of the bank
/// `from` now belong to the bank `to` (renamed), or those of `from` are
/// dropped (`to` empty: deleted). One transaction; throws DbError.
void moveStudyBank(const QString& path, const QString& from, const QString& to);

/// True when `from` (a study file) holds entries of `student`.
bool hasStudyRecords(const StudyStore& from, const QString& student);
/// Adds every entry of `student` in `from` to `to`, in one transaction of
/// `to`: the answers and tests are added, the wrong-answer book, the
/// schedule, the favourites and the order positions replace those of `to`.
/// Throws DbError; nothing is added then.
void copyStudyRecords(const StudyStore& from, StudyStore& to, const QString& student);

/// Opens the SQLite study store at `path` (tests, tools).
std::unique_ptr<StudyStore> openStudyFile(const QString& path, StudySync sync = StudySync::EachCommit);

}  // namespace store
