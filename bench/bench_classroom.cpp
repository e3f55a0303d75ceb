// The classroom under load, on one engine: 40 students (or --students N), each with a
// connection of its own running the programs' store code (the login reads
// the ID list, a 30-question test reads its questions one by one and records
// each answer in the study store through the practice program's queue, one
// result row is inserted, the ranking is read), while a teacher imports a
// 10,000-question bank with "先清空再导入" into the same bank; then the import
// and the export of 100,000 questions on their own.
//
//   bench_classroom [--students N] [--think-ms MS] [--no-bulk] file <folder>   a shared data/tk.db
//   bench_classroom --assignment [--students N] file|server ...   the class takes one assignment
//   bench_classroom [--students N] [--no-bulk] server <host> <port> <database> logins teacher and
//                                                                               student (PGPASSFILE)
//
// Prints one JSON object.

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/bankgen.h"
#include "practice/logic/studyrules.h"
#include "store/assign.h"
#include "store/bank.h"
#include "store/catalogue.h"
#include "store/dialect.h"
#include "store/pgassign.h"
#include "store/pgstudy.h"
#include "store/results.h"
#include "store/serversettings.h"
#include "store/study.h"
#include "store/studyqueue.h"
#include "store/studyspool.h"

namespace {

// This and the pause below are set from the options in main before a thread starts, and only read
// afterwards, so they need no lock.
int kStudents = 40;
// The pause between two questions of a student.
int kThinkMs = 20;
// Used by both scenarios: the questions of one student's test and the length of the assignment's
// paper.
constexpr int kQuestions = 30;
// Must differ from kImport: a student tells the old bank from the imported one by its count, 5,000
// or 10,000, and any other count means a half-written bank was seen.
constexpr int kOldBank = 5000;
constexpr int kImport = 10000;
constexpr int kBig = 100000;
const QString kBank = QStringLiteral("机房题库");

// Hides from the scenarios whether they run on a file or on a server. The methods only read the
// members, so the student threads share one Engine, while open() gives each caller a connection of
// its own.
struct Engine {
    bool server = false;
    QString file;
    store::ServerSettings settings;

    std::unique_ptr<store::Database> open(const QString& user) const {
        // The file has no logins, so the user is ignored here.
        if (!server) return std::make_unique<store::Database>(file);
        // A copy, so that setting the login does not touch the settings the other threads read.
        store::ServerSettings s = settings;
        s.user = user;
        return std::make_unique<store::Database>(s, QString());
    }

    // The study store's writing side as the practice program opens it: on
    // the server through a spool of the student's own, on the file with a
    // sync apart from the commits.
    store::StudyQueue::Opener studyWriter(const QString& user, const QString& spool) const {
        if (!server) {
            // Goes up two levels, from <folder>/data/tk.db over <folder>/data to <folder>.
            const QString folder = QFileInfo(QFileInfo(file).absolutePath()).absolutePath();
            // Captures by value, because the queue calls the opener after this method has
            // returned.
            return [folder] { return store::openStudyStore(folder, store::StudySync::OnSync); };
        }
        store::ServerSettings s = settings;
        s.user = user;
        // Both lambdas hold copies of the settings for the same reason: neither may refer to the
        // local variable, which is gone by the time they run.
        return [s, spool] {
            return store::openSpooledStudy([s] { return store::openStudyServer(s, QString()); }, spool,
                                           practice::studyRulesNamed);
        };
    }
    // The same choice for the assignments: the folder above data/ for the file, a copy of the
    // settings with the given login for the server.
    std::unique_ptr<store::AssignmentStore> assignments(const QString& user) const {
        if (!server) return store::openAssignFile(QFileInfo(QFileInfo(file).absolutePath()).absolutePath());
        store::ServerSettings s = settings;
        s.user = user;
        return store::openAssignServer(s, QString());
    }
    // On the server the caller's connection is used for reading; on the file the study store is
    // opened by its folder and `db` is not used.
    std::unique_ptr<store::StudyStore> studyReader(store::Database& db) const {
        if (!server) return store::openStudyStore(QFileInfo(QFileInfo(file).absolutePath()).absolutePath());
        return store::openStudyServer(db);
    }
};

// One lock covers all five lists. They are read without it only after the threads have been
// joined.
struct Latencies {
    std::mutex lock;
    std::vector<double> next, insert, ranking, record, recorded;
    // `into` has to be a list of this same object, as the lock protects no other.
    void add(std::vector<double>& into, double ms) {
        std::lock_guard guard(lock);
        into.push_back(ms);
    }
};

// Takes a copy because it sorts. The rank is rounded to the nearest entry: with 40 values and p =
// 0.95, 0.95 * 39 + 0.5 = 37.55 gives index 37, the 38th smallest. p = 1 gives the largest, and an
// empty list gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// The CPU time this process (the simulated students and the teacher) used.
double processCpuSeconds() {
    rusage usage{};
    // RUSAGE_SELF adds up all threads of the process, so the difference of two calls covers
    // students and teacher together. User and system time are both counted.
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// An empty list gives zeros with a count of 0, so the count tells a missing measurement from a
// fast one.
QJsonObject summary(const std::vector<double>& values) {
    return {{"p50_ms", percentile(values, 0.5)},
            {"p95_ms", percentile(values, 0.95)},
            {"max_ms", percentile(values, 1.0)},
            {"count", int(values.size())}};
}

// The 10,000 questions of the teacher's workbook, as the import adds them.
std::vector<store::Question> importRows(int count) {
    // The folder is declared before the database, so the database is closed before the folder is
    // removed.
    QTemporaryDir dir;
    // The rows come from a scratch file whichever engine is measured, so that generating them puts
    // no load on that engine.
    store::Database scratch(dir.filePath(QStringLiteral("gen.db")));
    bench::generateBank(scratch, QStringLiteral("g"), count);
    std::vector<store::Question> rows;
    store::BankReader reader{store::Bank(scratch, QStringLiteral("g"))};
    while (reader.next()) {
        store::Question q;
        // Copies the question column by column, so the rows live on in memory after the scratch
        // file is gone.
        for (const store::Column column : store::kColumns) q.setValue(column, reader.text(column));
        rows.push_back(q);
    }
    return rows;
}

// The setup comes first, then the threads connect and wait at a gate, the teacher opens the gate
// and later imports, and the counts are read back once all threads have ended.
QJsonObject classroom(const Engine& engine) {
    {
        // The scope closes this connection before the students connect.
        auto admin = engine.open(QStringLiteral("teacher"));
        store::Catalogue catalogue(*admin);
        // A bank left by an earlier run is used as it is, which may then hold the 10,000 imported
        // questions already.
        if (!catalogue.exists(kBank)) bench::generateBank(*admin, kBank, kOldBank);
        // Emptied so that the rows counted at the end are those of this run alone.
        admin->exec(QStringLiteral("DELETE FROM ") + admin->dialect().ownTable(QStringLiteral("list")));
    }
    // Prepared before the clock starts, so the generation counts neither as wall time nor as CPU
    // time of the run.
    const std::vector<store::Question> rows = importRows(kImport);

    Latencies latencies;
    QTemporaryDir spools;
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = processCpuSeconds();
    // `ready` counts the students past their connection attempt, successful or not; `started`
    // counts those that have begun to work. The teacher waits for both.
    std::atomic<int> failures{0}, stored{0}, halfSeen{0}, ready{0}, started{0};
    std::atomic<bool> go{false};
    std::mutex errorsLock;
    QStringList errors;
    // Called from several threads: the number is atomic, the list needs the lock. Only the first
    // five messages are kept, while each failure is counted.
    const auto failed = [&](const QString& what) {
        ++failures;
        std::lock_guard guard(errorsLock);
        if (errors.size() < 5) errors << what;
    };
    // Plain variables, as only the teacher's thread writes them and they are read after it has
    // been joined.
    double importMs = 0;
    QString importError;

    std::vector<std::thread> threads;
    for (int s = 0; s < kStudents; ++s) {
        // The student's number is captured by value because the loop goes on changing it. The rest
        // is captured by reference and lives until the threads are joined below.
        threads.emplace_back([&, s] {
            std::unique_ptr<store::Database> db;
            try {
                db = engine.open(QStringLiteral("student"));
            } catch (const store::DbError& e) {
                failed(e.message());
                // A student who could not connect has to count as ready too, or the teacher would
                // wait for the full number forever and the gate would stay shut.
                ++ready;
                ready.notify_one();
                return;
            }
            // Connecting happens before the gate, so its cost is in none of the latencies.
            ++ready;
            ready.notify_one();
            // Waiting without spinning: a thousand spinning threads would
            // take the cores the server measures on.
            go.wait(false);
            // The students start one after another over the time one of them
            // takes (at least 0.4 s, within the import), so that as many are
            // answering at any moment whatever their number.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(qint64(s) * std::max(400, kThinkMs * kQuestions) / kStudents));
            // Counted after the staggered wait. With the defaults the starts spread over 20 ms *
            // 30 = 600 ms, so student 10 gets here 150 ms after the gate opens.
            ++started;
            started.notify_one();
            try {
                store::Bank bank(*db, kBank);
                // Read once and kept, although the teacher may replace the bank while the student
                // is still answering.
                const QStringList ids = bank.ids();
                const auto whole = [&] {
                    // Taken at the start and at the end of the student's work. Either complete
                    // bank is right, since the import may have finished in between.
                    const int count = bank.count();
                    if (count != kOldBank && count != kImport) ++halfSeen;
                };
                whole();
                const QString student = QStringLiteral("学员%1").arg(s);
                // Each student has a queue and a spool file name of their own. The queue reports
                // errors through the callback, which adds them to the common failures.
                store::StudyQueue study(
                    engine.studyWriter(QStringLiteral("student"), spools.filePath(student + QStringLiteral(".jsonl"))),
                    [&](const QString& why) { failed(why); });
                const auto rules = practice::studyRulesNamed(QStringLiteral("2"));
                // Seeded with the student's number, so repeated runs draw the same random numbers.
                QRandomGenerator rng(quint32(s + 1));
                int right = 0;
                for (int i = 0; i < kQuestions; ++i) {
                    // The draw stays within the first 5,000 entries, so a student who begins after
                    // the import chooses from no more questions than one who began before it.
                    const QString id = ids[int(rng.bounded(qint64(std::min<qsizetype>(ids.size(), kOldBank))))];
                    QElapsedTimer t;
                    t.start();
                    std::optional<store::Question> question;
                    // A failed read is counted, but the loop goes on: its time is still added to
                    // the latencies and an answer is still recorded, with an empty stem and
                    // chapter.
                    try {
                        question = bank.read(id);
                        // Counts the questions that were found. The result row stored at the end
                        // uses this number and the rest up to 30.
                        if (question) ++right;
                    } catch (const store::DbError& e) {
                        failed(e.message());
                    }
                    latencies.add(latencies.next, double(t.nsecsElapsed()) / 1e6);
                    // Recording the answer: what the student waits for is the
                    // push; the time until it is committed is measured apart.
                    const qint64 now = QDateTime::currentMSecsSinceEpoch();
                    // The flag in the last line but one is false for i = 0, 3, ... 27, that is for
                    // 10 of the 30 answers.
                    const store::StudyAnswer answer{now,
                                                    QDate::currentDate().toJulianDay(),
                                                    kBank,
                                                    student,
                                                    id,
                                                    store::stemHash(question ? question->stem : QString()),
                                                    question ? question->chapter : QString(),
                                                    i % 3 != 0,
                                                    QStringLiteral("test")};
                    t.restart();
                    // The lambda holds copies of the answer and the rules, as it can run after
                    // this turn of the loop has ended. The returned number identifies this entry
                    // for the wait below.
                    const quint64 number =
                        study.push([answer, rules](store::StudyStore& to) { to.record({answer}, rules); });
                    latencies.add(latencies.record, double(t.nsecsElapsed()) / 1e6);
                    // The clock is not restarted, so the committed time includes the push measured
                    // just before.
                    study.waitWritten(number);
                    latencies.add(latencies.recorded, double(t.nsecsElapsed()) / 1e6);
                    std::this_thread::sleep_for(std::chrono::milliseconds(kThinkMs));
                }
                // Waits outside the timed parts, before the last look at the bank and the result
                // row.
                study.waitDurable();
                whole();
                QElapsedTimer t;
                t.start();
                store::Results(*db).add({QStringLiteral("学员%1").arg(s), kBank, kQuestions, QStringLiteral("及格"),
                                         right, kQuestions - right, QStringLiteral("00:10:00")});
                latencies.add(latencies.insert, double(t.nsecsElapsed()) / 1e6);
                // Reached only when the insert did not throw. Printed next to the rows really
                // found in the table, it shows whether a reported success was lost.
                ++stored;
                t.restart();
                store::Results(*db).ranking(store::RankingView::AllStudents, QString(), 10);
                latencies.add(latencies.ranking, double(t.nsecsElapsed()) / 1e6);
            } catch (const store::DbError& e) {
                // An error outside the reading of a question ends this student's work, so the
                // remaining answers and the result row are missing from the counts.
                failed(e.message());
            }
        });
    }
    std::thread teacher([&] {
        try {
            auto db = engine.open(QStringLiteral("teacher"));
            // wait(now) blocks only while the value still equals `now`, so an increase between the
            // test and the wait is not missed. The loop reads the number again after each wake-up.
            for (int now = ready; now < kStudents; now = ready) ready.wait(now);
            // Set before the notification, because the woken threads check the value and would go
            // back to waiting on false.
            go = true;
            go.notify_all();
            // The import runs while the class is at work: once half of the
            // students have begun, whatever the pause between questions.
            for (int now = started; now < (kStudents + 1) / 2; now = started) started.wait(now);
            // Starts after the waiting, so the time covers emptying the bank, adding the rows and
            // the commit.
            QElapsedTimer t;
            t.start();
            store::BankWriter writer(store::Bank(*db, kBank), store::WriteMode::EmptyFirst);
            for (const store::Question& q : rows) writer.add(q);
            writer.commit();
            importMs = double(t.nsecsElapsed()) / 1e6;
        } catch (const store::DbError& e) {
            // Opens the gate after a failure too. Students still waiting there would otherwise
            // never end, and the join below would hang.
            go = true;
            go.notify_all();
            importError = e.message();
        }
    });
    // Every thread has to be joined before the lists, the errors and the import time are read
    // without a lock.
    teacher.join();
    for (auto& thread : threads) thread.join();

    // The students are simulated on the same cores as the server: what
    // they took themselves, against the whole time of the run.
    const double clientCpu = processCpuSeconds() - cpuBefore;
    // Taken right after the joins, so the checks below do not add to the measured time.
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    // A new connection, opened after the threads have ended, so the counts show what the others
    // left stored.
    auto check = engine.open(QStringLiteral("teacher"));
    const int inList =
        int(check->query(QStringLiteral("SELECT count(*) FROM ") + check->dialect().ownTable(QStringLiteral("list")))
                .firstInt());
    const int answers = engine.studyReader(*check)->totals(store::StudyScope{kBank, std::nullopt, 0}).answers;
    // Expected and stored numbers stand side by side for comparison: 40 students with 30 questions
    // each make 1,200 answers and 40 results.
    return {
        {"students", kStudents},
        {"study_answers_expected", kStudents * kQuestions},
        {"study_answers_stored", answers},
        {"think_ms", kThinkMs},
        {"wall_s", wallSeconds},
        {"bench_cpu_s", clientCpu},
        {"results_expected", kStudents},
        {"results_stored", inList},
        {"results_inserted_without_error", int(stored)},
        {"failures", int(failures)},
        {"first_errors", QJsonArray::fromStringList(errors)},
        {"half_imported_bank_seen", int(halfSeen)},
        {"bank_after", int(store::Bank(*check, kBank).count())},
        {"import_ms", importMs},
        {"import_error", importError},
        {"next_question", summary(latencies.next)},
        {"result_insert", summary(latencies.insert)},
        {"answer_record_push", summary(latencies.record)},
        {"answer_record_committed", summary(latencies.recorded)},
        {"ranking", summary(latencies.ranking)},
    };
}

// An assignment of the whole class: the teacher publishes a 30-question
// paper of the bank; the students start it within 10 seconds, answer every
// question (each answer stored as the program's writer stores it, timed)
// and hand in within the same minute, while the teacher's window reads its
// live counts every 3 seconds (timed).
QJsonObject assignment(const Engine& engine) {
    // Student s begins after s * 10000 / kStudents ms, which is 250 ms apart for 40. The pause
    // comes to (60000 - 10000 - 5000) / 30 = 1500 ms, so 30 answers take 45 s and 5 s of the
    // minute are left for the storing.
    constexpr int kStartWithinMs = 10000;
    constexpr int kRefreshMs = 3000;
    // 30 answers within the 50 seconds left of the minute.
    const int pauseMs = (60000 - kStartWithinMs - 5000) / kQuestions;
    QList<store::PaperItem> paper;
    {
        auto admin = engine.open(QStringLiteral("teacher"));
        store::Catalogue catalogue(*admin);
        if (!catalogue.exists(kBank)) bench::generateBank(*admin, kBank, kOldBank);
        store::Bank bank(*admin, kBank);
        const QStringList ids = bank.ids();
        // Picks the questions evenly over the bank: with 5,000 IDs the indices run 0, 166, 333 and
        // so on up to 4833. The last value of each item cycles through 2, 3 and 4.
        for (int i = 0; i < kQuestions; ++i)
            paper << store::PaperItem{0, *bank.read(ids[i * ids.size() / kQuestions]), 2 + i % 3};
    }
    auto teacher = engine.assignments(QStringLiteral("teacher"));
    store::Assignment a;
    a.title = QStringLiteral("单元测验");
    a.bank = kBank;
    // Uses the store's own now(), not this machine's clock. Opening one second in the past lets
    // the first student start at once.
    a.rules.opensAt = teacher->now() - 1000;
    a.rules.closesAt = teacher->now() + 3600 * 1000;
    // Far longer than the minute the run is planned for, so the limit does not cut off an answer.
    a.rules.minutes = 20;
    const qint64 id = teacher->publish(a, paper);

    Latencies latencies;
    // `starts` and `handIns` are filled by the student threads under `lock`; `refreshes` belongs
    // to the main thread alone.
    std::vector<double> refreshes, starts, handIns;
    std::mutex lock;
    // `done` counts the threads that have finished in any way, `handedIn` only those whose paper
    // was handed in without an error.
    std::atomic<int> failures{0}, handedIn{0}, done{0};
    QStringList errors;
    const auto failed = [&](const QString& what) {
        ++failures;
        std::lock_guard guard(lock);
        if (errors.size() < 5) errors << what;
    };
    std::vector<std::thread> threads;
    for (int s = 0; s < kStudents; ++s) {
        threads.emplace_back([&, s] {
            std::this_thread::sleep_for(std::chrono::milliseconds(qint64(s) * kStartWithinMs / kStudents));
            try {
                auto store = engine.assignments(QStringLiteral("student"));
                const QString student = QStringLiteral("学员%1").arg(s);
                QElapsedTimer t;
                // Starts after the store has been opened, so the start time covers beginning the
                // attempt and fetching the paper, but not connecting.
                t.start();
                const store::Attempt attempt = store->start(id, student);
                const QList<store::PaperItem> items = store->paper(id, student);
                {
                    std::lock_guard guard(lock);
                    starts.push_back(double(t.nsecsElapsed()) / 1e6);
                }
                QRandomGenerator rng(quint32(s + 1));
                for (const store::PaperItem& item : items) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                    const QString letter = QString(QChar(u'A' + int(rng.bounded(4))));
                    t.restart();
                    // A failed answer is counted and timed, and the student goes on to the next
                    // question.
                    try {
                        store->saveAnswer(attempt, store::GivenAnswer{item.position, {letter}});
                    } catch (const std::exception& e) {
                        failed(QString::fromUtf8(e.what()));
                    }
                    latencies.add(latencies.record, double(t.nsecsElapsed()) / 1e6);
                }
                t.restart();
                store->handIn(attempt, store->now());
                {
                    std::lock_guard guard(lock);
                    handIns.push_back(double(t.nsecsElapsed()) / 1e6);
                }
                ++handedIn;
            } catch (const std::exception& e) {
                failed(QString::fromUtf8(e.what()));
            }
            // Stands outside the try block so that a failed student counts as well; the teacher's
            // loop below ends only when all have been counted.
            ++done;
        });
    }
    // The teacher's window: the counts of every assignment, and the two
    // views of this one.
    int lastStarted = 0, lastHandedIn = 0;
    // Runs on the main thread while the students work, with the store that published the
    // assignment.
    while (done < kStudents) {
        QElapsedTimer t;
        t.start();
        try {
            // counts() covers all assignments, so earlier runs in the same store appear too; only
            // this one's numbers are kept.
            for (const store::AssignmentCounts& c : teacher->counts())
                if (c.assignment == id) {
                    lastStarted = c.started;
                    lastHandedIn = c.handedIn;
                }
            teacher->students(id);
            teacher->questions(id);
        } catch (const std::exception& e) {
            failed(QString::fromUtf8(e.what()));
        }
        // One refresh is the sum of the three reads. A failed one is included with the time it
        // took.
        refreshes.push_back(double(t.nsecsElapsed()) / 1e6);
        // Sleeps in steps of 100 ms, so the loop ends soon after the last student instead of up to
        // 3 s later.
        for (int waited = 0; waited < kRefreshMs && done < kStudents; waited += 100)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (auto& thread : threads) thread.join();
    int answered = 0;
    // Adds up the answers from the teacher's view, as a second number beside the direct count of
    // the table below.
    for (const store::QuestionSummary& q : teacher->questions(id)) answered += q.answered;
    // On a server the answers are reached through the main database; on the file engine they are
    // in a separate file, found from the folder two levels above tk.db.
    const auto check = engine.server ? engine.open(QStringLiteral("teacher"))
                                     : std::make_unique<store::Database>(store::assignPath(
                                           QFileInfo(QFileInfo(engine.file).absolutePath()).absolutePath()));
    // The first placeholder becomes the schema prefix on a server and stays empty for the file.
    const int answers = int(check
                                ->query(QStringLiteral("SELECT count(*) FROM %1answers WHERE assignment=%2")
                                            .arg(engine.server ? QStringLiteral("qbank_assign.") : QString())
                                            .arg(id))
                                .firstInt());
    // The live counts come from the last refresh, which may have run before the last students
    // finished, so they can be lower than handed_in.
    return {
        {"students", kStudents},
        {"answers_expected", kStudents * kQuestions},
        {"answers_stored", answers},
        {"handed_in", int(handedIn)},
        {"answered_per_question_sum", answered},
        {"failures", int(failures)},
        {"first_errors", QJsonArray::fromStringList(errors)},
        {"pause_ms", pauseMs},
        {"live_counts_seen_last", QStringLiteral("%1 started, %2 handed in").arg(lastStarted).arg(lastHandedIn)},
        {"start", summary(starts)},
        {"save_answer", summary(latencies.record)},
        {"hand_in", summary(handIns)},
        {"teacher_refresh", summary(refreshes)},
    };
}

// Measures one import and one full read with no one else at work. The rows are generated before
// the timer starts.
QJsonObject bulk(const Engine& engine) {
    const std::vector<store::Question> rows = importRows(kBig);
    auto db = engine.open(QStringLiteral("teacher"));
    const QString name = QStringLiteral("十万题");
    // The bank may exist from an earlier run; EmptyFirst below replaces its questions, so the size
    // stays the same.
    if (!store::Catalogue(*db).exists(name)) store::Catalogue(*db).create(name);
    QElapsedTimer t;
    t.start();
    {
        store::BankWriter writer(store::Bank(*db, name), store::WriteMode::EmptyFirst);
        for (const store::Question& q : rows) writer.add(q);
        writer.commit();
    }
    const double importMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    // Adds up QString sizes, which are UTF-16 units and not bytes; the result is printed as
    // "chars". The sum makes the loop fetch the text of each column, as an export would.
    qint64 bytes = 0;
    {
        store::BankReader reader{store::Bank(*db, name)};
        while (reader.next())
            for (const store::Column column : store::kColumns) bytes += reader.text(column).size();
    }
    const double exportMs = double(t.nsecsElapsed()) / 1e6;
    return {{"questions", kBig}, {"import_ms", importMs}, {"export_read_ms", exportMs}, {"chars", bytes}};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool withBulk = true;
    bool assignmentOnly = false;
    // Options are taken only from the front, so they have to stand before the engine's name.
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        // A value that is not a number reads as 0, which max() turns into 1 student or leaves as a
        // pause of 0. An unknown option, or one without its value, clears the list, which leads to
        // the usage text below.
        if (option == u"--students" && !args.isEmpty())
            kStudents = std::max(1, args.takeFirst().toInt());
        else if (option == u"--think-ms" && !args.isEmpty())
            kThinkMs = std::max(0, args.takeFirst().toInt());
        else if (option == u"--no-bulk")
            withBulk = false;
        else if (option == u"--assignment")
            assignmentOnly = true;
        else
            args.clear();
    }
    Engine engine;
    if (args.size() == 2 && args[0] == u"file") {
        // The path has to keep this form, because Engine finds the study and assignment stores by
        // going up two levels from it.
        engine.file = args[1] + QStringLiteral("/data/tk.db");
        QDir().mkpath(args[1] + QStringLiteral("/data"));
        store::Database db(engine.file);
        // The tables are created once here, before several connections open the file.
        bench::ensureSchema(db);
    } else if (args.size() == 4 && args[0] == u"server") {
        engine.server = true;
        engine.settings.host = args[1];
        engine.settings.port = args[2].toInt();
        engine.settings.database = args[3];
        engine.settings.timeoutSeconds = 30;
    } else {
        std::fprintf(stderr, "usage: bench_classroom file <folder> | server <host> <port> <database>\n");
        return 2;
    }
    // Errors from the setup or the final checks, outside the threads' own handlers, end up here
    // with exit code 1. The JSON is printed only after every chosen part has finished.
    try {
        QJsonObject out{{"engine", engine.server ? "server" : "file"}};
        if (assignmentOnly) {
            out.insert(QStringLiteral("assignment"), assignment(engine));
        } else {
            out.insert(QStringLiteral("classroom"), classroom(engine));
            if (withBulk) out.insert(QStringLiteral("bulk"), bulk(engine));
        }
        std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Indented).constData());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
