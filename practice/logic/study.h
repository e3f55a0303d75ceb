#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "practice/logic/studyrules.h"
#include "practice/logic/studystats.h"
#include "store/datamodule.h"
#include "store/question.h"
#include "store/results.h"
#include "store/study.h"
#include "store/studyqueue.h"

namespace practice {

class Login;

/// How a question was asked, as the study record keeps it.
enum class AskedBy { Order, Random, Chapter, Range, WrongBook, Favourites, Review, Weakest, ContinueOrder, Test };

/// The code an answer is kept with ("order", "test", ...).
QString askedByCode(AskedBy by);
/// What a kept code means, for the student ("顺序练习", "模拟测试", ...).
QString askedByName(const QString& code);

/// A question of a study list (the wrong-answer book, the favourites, the
/// due reviews) with what the pages show of it from the bank.
struct StudyItem {
    store::StudyQuestion entry;
    QString type;  ///< 题型
    QString stem;  ///< 题目
    int wrongCount = 0;
    qint64 lastWrong = 0;  ///< ms since 1970
    qint64 added = 0;      ///< ms since 1970 (favourites)
    qint64 dueDay = 0;     ///< Julian day (reviews)
};

/// What the study-record page shows.
struct StudyRecord {
    store::StudyTotals totals;
    QList<ChapterAccuracy> chapters;  ///< weakest first
    QList<TestPoint> tests;           ///< oldest first
    std::optional<QString> weakest;   ///< the chapter "练习最弱章节" practises
};

/// What the home page's panel shows.
struct TodaySummary {
    int due = 0;
    int wrongBook = 0;
    int favourites = 0;
    std::optional<store::TestEntry> lastTest;
    store::StudyTotals lastSevenDays;
    std::optional<int> continueAt;  ///< 0-based index into the bank's IDs
};

/// A question of a finished test as the study record keeps it, and whether
/// its final answer was right.
struct TestAnswer {
    store::StudyQuestion question;
    bool right = false;
};

/// The study record of the logged-in student on the logged-in bank: the
/// rules that recording applies, the lists of the study pages checked
/// against the bank, the figures of the record page and the home page.
///
/// Writes go through a store::StudyQueue: a step of the student never waits
/// for them. Reads stay on a store of this thread and first wait until the
/// writes queued before them that change what they read are committed (not
/// synced): a reader sees what it was just told was recorded, waits for no
/// disk sync, and waits for no write it does not read (the star of the next
/// question waits for no answer, the page after "交 卷" for no test).
///
/// A store that cannot be opened, read or written is reported once through
/// the reporter; from then on the study features are off for the run (or,
/// for a store that can be read but not written, recording is), and
/// practice and tests go on without them. Nothing here throws for the
/// store's sake; reading the bank may throw store::DbError as everywhere.
class Study {
public:
    explicit Study(const Login& login);
    ~Study();

    /// The bank and student the entries belong to.
    const Login& login() const { return m_login; }

    /// Opens the study store of `dataFolder` (store::openStudyStore()).
    void open(const QString& dataFolder);
    /// Opens the study store of the data module: the file, or the server
    /// (writes that cannot reach it wait in its study spool).
    void open(store::DataModule& dataModule);
    /// Opens a store through `opener` (another engine): called here for
    /// reading and on the writing thread for the writes.
    using Opener = std::function<std::unique_ptr<store::StudyStore>(store::StudySync)>;
    void open(const Opener& opener);
    /// Waits until everything recorded so far is on the disk (the program
    /// ends, tests).
    void flush();
    /// Where the one message about an unusable store goes.
    void setReporter(std::function<void(const QString&)> report) { m_report = std::move(report); }

    /// The first time the student reaches a server while the study file of
    /// `dataFolder` holds records of the student: asks once (per student and
    /// server, remembered in `rememberIn`) whether to move them to the
    /// server, and if so copies the file aside (study-<time>.db beside it)
    /// and adds the records to the server in one transaction. `serverKey`
    /// names the server and login (no secrets); `ask` gets the question.
    /// Returns what to tell the student, if anything.
    std::optional<QString> offerMove(const QString& dataFolder, const QString& rememberIn, const QString& serverKey,
                                     const std::function<bool(const QString&)>& ask);

    /// The store can be read.
    bool available() const { return m_store && m_available; }
    /// Answers are recorded.
    bool recording() const { return available() && m_recording; }

    void setLeaveAfter(int n) { m_rule.leaveAfter = n; }
    const WrongBookRule& rule() const { return m_rule; }

    /// Today as a Julian day (platform::now()).
    static qint64 today();

    /// Records the judgement of `row` (the question's ID as listed in
    /// `id`); in an order practice with the position to go on from.
    void recordAnswer(const QString& id, const store::Question& row, bool right, AskedBy by,
                      const std::optional<store::OrderPosition>& next = std::nullopt);
    /// Records a finished test: each question by its final answer, and the
    /// test with its date, in one transaction.
    void recordTest(QList<TestAnswer> answers, const store::ResultRow& result);
    void setFavourite(const QString& id, const store::Question& row, bool on);
    bool isFavourite(const QString& id);
    void removeFavourites(const QStringList& ids);
    void leaveWrongBook(const QStringList& ids);
    void clearPosition();

    /// The wrong-answer book, last wrong first.
    QList<StudyItem> wrongBook();
    /// The favourites, newest first.
    QList<StudyItem> favourites();
    /// The questions due for review today, oldest due first.
    QList<StudyItem> dueReviews();
    /// Where an order practice goes on, if the student stopped in one.
    std::optional<int> continueIndex();
    TodaySummary summary();
    StudyRecord record();
    /// Writes the student's record to an xlsx workbook: a sheet of the
    /// answers and one of the tests. Throws workbook::Error.
    void exportRecord(const QString& path);

private:
    store::StudyScope scope() const;
    /// What a write changes and a read reads: a set of Part.
    enum Part : unsigned {
        Answers = 1,
        Book = 2,
        Reviews = 4,
        Favourites = 8,
        Tests = 16,
        Position = 32,
    };
    /// Runs the reading `f` on the store once the writes queued before that
    /// change `reads` are committed. A failure is reported once and turns
    /// the store off. False when it did not run or failed.
    bool read(unsigned reads, const std::function<void(store::StudyStore&)>& f);
    /// Queues `write`, which changes `changes`, while recording.
    void queue(unsigned changes, store::StudyQueue::Write write);
    /// Reports a failure of the writing thread, if there was one.
    void takeFailure();
    void report(const QString& why, bool reading);
    /// The entries whose questions the bank still holds with the stem they
    /// had; the others are forgotten. Nothing when the bank is gone.
    template <typename Entry>
    QList<StudyItem> checked(const QList<Entry>& entries, const std::function<void(StudyItem&, const Entry&)>& fill);

    const Login& m_login;
    std::unique_ptr<store::StudyStore> m_store;
    std::unique_ptr<store::StudyQueue> m_queue;
    /// The number of the last write queued that changes each Part.
    std::array<quint64, 6> m_lastWrite{};
    /// The first failure of the writing thread, taken by the next step.
    std::shared_ptr<std::pair<std::mutex, QString>> m_failure;
    std::function<void(const QString&)> m_report;
    WrongBookRule m_rule;
    bool m_available = true;
    bool m_recording = true;
    bool m_reported = false;
};

}  // namespace practice
