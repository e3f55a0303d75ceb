// The study record: what recording one judged answer costs on the study
// store's file (the practice page records on every first "确 定"), the next
// question's wait while another program loads the disk, "交 卷" of a test of
// 10,000 questions, and how long the study-record page takes to open on
// 100,000 recorded answers.
// Prints a section of docs/benchmarks.md (bench/run appends it).

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/bankgen.h"
#include "platform/app.h"
#include "platform/dialogs.h"
#include "practice/logic/login.h"
#include "practice/logic/settings.h"
#include "practice/logic/study.h"
#include "practice/logic/studyrules.h"
#include "practice/studyrecordpage.h"
#include "practice/testpage.h"
#include "store/datamodule.h"
#include "store/study.h"

namespace {

// kRecords stays below kBankSize, so the index i in the first measurement is a valid place in the
// bank's ids. It is also the number of distinct questions the later fill draws from.
constexpr int kBankSize = 5000;
constexpr int kAnswers = 100000;
constexpr int kRecords = 500;
constexpr int kOpens = 7;
constexpr int kLoadedAnswers = 300;
constexpr int kTestSize = 10000;

// Nearest rank on a sorted copy, so the caller's order is kept. For 500 values and p = 0.95 the
// index is 0.95 * 499 + 0.5 = 474.55, cut to 474. The vector must not be empty: size() - 1 would
// wrap around.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Handling one event can post others, such as a layout that leads to a paint, hence several passes
// instead of one.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Another program loading the disk of `folder`: 4 MB written and synced
// again and again until stopped.
class DiskLoad {
public:
    // The thread starts in the constructor body, when all the members it reads through this are
    // already initialised. The object has to stay in place while the thread runs.
    explicit DiskLoad(const QString& folder) : m_path(QFile::encodeName(folder + QStringLiteral("/load.bin"))) {
        m_thread = std::thread([this] {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            // If the file can't be opened the thread ends at once and syncs() stays 0, which the
            // report then shows as its number of syncs.
            if (fd < 0) return;
            const std::vector<char> block(4 << 20, 'x');
            while (!m_stop) {
                // Writing at offset 0 each time overwrites the same 4 MB, so the load keeps the
                // disk busy without filling it.
                if (::pwrite(fd, block.data(), block.size(), 0) < 0) break;
                ::fdatasync(fd);
                ++m_syncs;
            }
            ::close(fd);
            ::unlink(m_path.constData());
        });
    }
    // The flag has to be set before the join, or the loop would go on and join() would wait
    // forever. The join also lets the thread finish its current round and remove its file before
    // the folder goes away; destroying a joinable std::thread would end the program.
    ~DiskLoad() {
        m_stop = true;
        m_thread.join();
    }
    int syncs() const { return m_syncs; }

private:
    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_syncs{0};
    std::thread m_thread;
};

// "确 定" and "下一题" of a practice as the page does them, `count` times:
// the judgement recorded by `record`, the next question read and its star
// looked up. The milliseconds of each.
std::vector<double> nextQuestions(practice::Login& login, practice::Study& study, int count,
                                  const std::function<void(const store::Question&, int)>& record) {
    std::vector<double> ms;
    // The first question is read outside the clock; each sample then covers one record, one read
    // and one star lookup.
    store::Question row = login.question(login.ids()[0]);
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        record(row, i);
        // Wraps to the first question after the last: i = 4999 gives index 0. This relies on the
        // login being open on a bank of kBankSize questions.
        row = login.question(login.ids()[(i + 1) % kBankSize]);
        (void)study.isFavourite(row.id);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        // Outside the timed span. It spaces the answers out, so a sample shows the wait of one
        // step and not the throughput of a tight loop.
        QThread::msleep(5);  // a student takes longer to read
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Made under the current directory and not in the system's temporary folder, which may be held
    // in memory, where a sync costs next to nothing.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-study-XXXXXX"));
    QDir(dir.path()).mkpath(QStringLiteral("data"));
    const QString bank = QStringLiteral("科学");
    const QString student = QStringLiteral("张三");
    {
        // The block closes this connection before the data module opens the same folder.
        store::Database db(dir.path() + QStringLiteral("/data/tk.db"));
        bench::generateBank(db, bank, kBankSize);
    }
    store::DataModule dm(dir.path());
    practice::Login login(dm);
    QString problem;
    if (!login.open(bank, student, &problem)) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    practice::Study study(login);
    study.open(dir.path());
    // Without recording the timings below would measure nothing, so the run ends here.
    if (!study.recording()) return 1;

    // 1. One answer at a time, as the practice page records it: the row is
    // already read for showing, the record is the added cost.
    std::vector<double> recordMs;
    QList<store::Question> rows;
    for (int i = 0; i < kRecords; ++i) rows << login.question(login.ids()[i % kBankSize]);
    for (int i = 0; i < kRecords; ++i) {
        QElapsedTimer t;
        t.start();
        // The judgement is false for i = 0, 3, 6 and so on, 167 of the 500, so both outcomes are
        // exercised.
        study.recordAnswer(rows[i].id, rows[i], i % 3 != 0, practice::AskedBy::Order,
                           practice::positionAfter(login.ids(), i));
        recordMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    // 2. The next question while another program writes and syncs the same
    // disk: with the study record written on its own thread, and written
    // here as before (each answer committed and synced on this thread).
    study.flush();
    std::vector<double> loadedMs, loadedDirectMs;
    int loadSyncs = 0;
    {
        // Lives to the end of the block, so both variants run under the same load. The half second
        // lets the writing get going before the first sample.
        DiskLoad load(dir.path());
        QThread::msleep(500);
        loadedMs = nextQuestions(login, study, kLoadedAnswers, [&](const store::Question& row, int i) {
            study.recordAnswer(row.id, row, i % 3 != 0, practice::AskedBy::Random);
        });
        // A second store on the same folder, used directly from this thread and so bypassing the
        // queue of study.
        auto direct = store::openStudyStore(dir.path());
        const auto rules = practice::studyRules(practice::WrongBookRule{});
        loadedDirectMs = nextQuestions(login, study, kLoadedAnswers, [&](const store::Question& row, int i) {
            // Taken once, so the milliseconds and the day come from the same moment even around
            // midnight.
            const QDateTime now = QDateTime::currentDateTime();
            direct->record({{now.toMSecsSinceEpoch(), now.date().toJulianDay(), bank, student, row.id,
                             store::stemHash(row.stem), row.chapter, i % 3 != 0, QStringLiteral("random")}},
                           rules);
        });
        // Read while the load still exists; its destructor runs at the end of this block.
        loadSyncs = load.syncs();
    }
    // By now the load's thread has been joined, so flush() no longer competes with it for the
    // disk.
    QElapsedTimer flushTimer;
    flushTimer.start();
    study.flush();
    const double flushMs = double(flushTimer.nsecsElapsed()) / 1e6;

    // 3. "交 卷" of a test of every question of a bank of 10,000, one answered.
    double submitMs = 0, recordedMs = 0;
    int recordedAnswers = 0;
    {
        const QString big = QStringLiteral("大题库");
        {
            // The second bank goes into the same tk.db, and its connection is closed before
            // bigLogin opens the bank.
            store::Database db(dir.path() + QStringLiteral("/data/tk.db"));
            bench::generateBank(db, big, kTestSize);
        }
        practice::Login bigLogin(dm);
        if (!bigLogin.open(big, student, &problem)) return 1;
        practice::Study bigStudy(bigLogin);
        bigStudy.open(dir.path());
        practice::StudySettings studySettings;
        // The page is given pointers to bigStudy and studySettings. Both are declared before it,
        // so they are destroyed after it.
        practice::TestPage page(bigLogin);
        page.setStudy(&bigStudy, &studySettings);
        practice::Settings settings;
        settings.testCount = QString::number(kTestSize);
        settings.testMinutes = QStringLiteral("600");
        platform::DialogScript script;
        if (!page.startTest(settings, {})) return 1;
        // Done before the clock starts, so its cost is not part of the click measured next.
        page.MlSkinButton6Click();
        QElapsedTimer t;
        t.start();
        page.MlSkinButton7Click();
        // The timer is not restarted, so the second figure includes the first: a click of 40 ms
        // and a flush of 100 ms are reported as 40 and 140.
        submitMs = double(t.nsecsElapsed()) / 1e6;
        bigStudy.flush();
        recordedMs = double(t.nsecsElapsed()) / 1e6;
        // Counted through a freshly opened store after the flush, so it shows what reached the
        // file and not what was queued. The report says met only if this equals kTestSize.
        recordedAnswers = store::openStudyStore(dir.path())->totals({big, student}).answers;
    }

    // 4. Fill up to 100,000 answers over a year, in batches, then open the page.
    {
        // The variable shares its name with the namespace. A name before :: is looked up only
        // among namespaces and types, so store::StudyAnswer below still means the namespace.
        auto store = store::openStudyStore(dir.path());
        const auto rules = practice::studyRules(practice::WrongBookRule{});
        // A fixed seed gives the same choice of questions and judgements on each run; only the
        // dates move with today.
        QRandomGenerator rng(7);
        const qint64 firstDay = QDate::currentDate().toJulianDay() - 365;
        // The first measurement already recorded kRecords answers, so this loop adds 99,500: 99
        // batches of 1,000 and one of 500.
        int done = kRecords;
        for (int batchNumber = 0; done < kAnswers; ++batchNumber) {
            QList<store::StudyAnswer> batch;
            for (int i = 0; i < 1000 && done < kAnswers; ++i, ++done) {
                const store::Question& q = rows[int(rng.bounded(kRecords))];
                // Spreads the answers evenly in date order. done = 50,000 gives 182 days after
                // firstDay, and the last, 99,999, gives 364, which is yesterday. The product peaks
                // at about 36.5 million and fits an int.
                const qint64 day = firstDay + done * 365 / kAnswers;
                batch << store::StudyAnswer{QDateTime(QDate::fromJulianDay(day), QTime(10, 0)).toMSecsSinceEpoch(),
                                            day,
                                            bank,
                                            student,
                                            q.id,
                                            store::stemHash(q.stem),
                                            q.chapter,
                                            rng.bounded(100) < 70,
                                            QStringLiteral("random")};
            }
            store->record(batch, rules);
            // Batches 0, 5, 10 up to 95 add a test, 20 in all. done has already moved past the
            // batch, so the first test falls on day 1500 * 365 / 100000 = 5, an hour after that
            // day's answers.
            if (batchNumber % 5 == 0) {
                store->addTest({QDateTime(QDate::fromJulianDay(firstDay + done * 365 / kAnswers), QTime(11, 0))
                                    .toMSecsSinceEpoch(),
                                bank, student, 50, 30 + int(rng.bounded(20)), 0, QStringLiteral("良好"),
                                QStringLiteral("00:30:00")});
            }
        }
    }
    practice::StudyRecordPage page(study);
    // The page is shown and settled once before timing, so the cost of the first showing stays out
    // of the samples.
    page.resize(1366, 700);
    page.show();
    settle();
    std::vector<double> openMs;
    for (int i = 0; i < kOpens; ++i) {
        QElapsedTimer t;
        t.start();
        // refresh() alone would leave the painting pending; settling inside the timed span counts
        // it as part of opening.
        page.refresh();
        settle();
        openMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::vector<double> summaryMs;
    for (int i = 0; i < kOpens; ++i) {
        QElapsedTimer t;
        t.start();
        (void)study.summary();
        summaryMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const auto& r = page.record();

    const double recordP50 = percentile(recordMs, 0.5), recordP95 = percentile(recordMs, 0.95);
    const double recordMax = *std::max_element(recordMs.begin(), recordMs.end());
    // For 300 samples the 99th percentile is index 296, the fourth slowest, so three outliers do
    // not decide the result.
    const double loadedP99 = percentile(loadedMs, 0.99), loadedDirectP99 = percentile(loadedDirectMs, 0.99);
    // With only seven samples the slowest one is held against the target, not a percentile.
    const double openP50 = percentile(openMs, 0.5), openMax = *std::max_element(openMs.begin(), openMs.end());
    std::printf("# The study record\n\n");
    std::printf(
        "`bench/bench_study` (offscreen): a bank of %d generated questions and the study store\n"
        "`data/study.db` on the same disk as the build (write-ahead log). The program queues its\n"
        "writes to a thread of its own, which commits them without waiting for the disk and\n"
        "syncs the log on a second thread; a step reads after the writes queued before it are\n"
        "committed.\n\n",
        kBankSize);
    std::printf("| what | median | 95th percentile | slowest | target | |\n|---|---:|---:|---:|---:|---|\n");
    std::printf(
        "| recording one judged answer with the book's and the schedule's rules and the order position "
        "(%d answers, queued) | %.2f ms | %.2f ms | %.2f ms | 5 ms | %s |\n",
        kRecords, recordP50, recordP95, recordMax, recordP95 < 5 ? "met" : "**not met**");
    std::printf(
        "| the next question (\"确 定\" recorded, the next question read, its star looked up) while "
        "another thread writes and syncs 4 MB on the same disk over and over (%d syncs), %d answers | "
        "%.2f ms | 99th: %.2f ms | %.2f ms | 50 ms (99th) | %s |\n",
        loadSyncs, kLoadedAnswers, percentile(loadedMs, 0.5), loadedP99,
        *std::max_element(loadedMs.begin(), loadedMs.end()), loadedP99 < 50 ? "met" : "**not met**");
    std::printf(
        "| the same with each answer committed and synced on the program's thread (as before the "
        "queue), for comparison | %.2f ms | 99th: %.2f ms | %.2f ms | | |\n",
        percentile(loadedDirectMs, 0.5), loadedDirectP99,
        *std::max_element(loadedDirectMs.begin(), loadedDirectMs.end()));
    std::printf("| everything queued on the disk after the load stopped | %.1f ms | | | 1 s | %s |\n", flushMs,
                flushMs < 1000 ? "met" : "**not met**");
    // A fast time is not enough here: the verdict also needs all 10,000 answers in the store, the
    // unanswered questions included.
    std::printf(
        "| \"交 卷\" of a test of %d questions (one answered): the click | %.1f ms | | | | |\n"
        "| the same test recorded and synced (%d answers, one transaction) | %.1f ms | | | 1 s | %s |\n",
        kTestSize, submitMs, recordedAnswers, recordedMs,
        recordedMs < 1000 && recordedAnswers == kTestSize ? "met" : "**not met**");
    std::printf(
        "| opening the study-record page on %s answers and %d tests (totals, %d chapters, both charts, "
        "painted), %d times | %.1f ms | | %.1f ms | 200 ms | %s |\n",
        "100,000", int(r.tests.size()), int(r.chapters.size()), kOpens, openP50, openMax,
        openMax < 200 ? "met" : "**not met**");
    std::printf(
        "| the home page's panel (due reviews, book, favourites checked against the bank, last test, "
        "seven days) | %.1f ms | | %.1f ms | | |\n\n",
        percentile(summaryMs, 0.5), *std::max_element(summaryMs.begin(), summaryMs.end()));
    return 0;
}
