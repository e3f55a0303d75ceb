// The study record: what recording one judged answer costs on the study
// store's file (the practice page records on every first "确 定"), and how
// long the study-record page takes to open on 100,000 recorded answers.
// Prints a section of docs/benchmarks.md (bench/run appends it).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/bankgen.h"
#include "platform/app.h"
#include "practice/logic/login.h"
#include "practice/logic/study.h"
#include "practice/logic/studyrules.h"
#include "practice/studyrecordpage.h"
#include "store/datamodule.h"
#include "store/study.h"

namespace {

constexpr int kBankSize = 5000;
constexpr int kAnswers = 100000;
constexpr int kRecords = 500;
constexpr int kOpens = 7;

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-study-XXXXXX"));
    QDir(dir.path()).mkpath(QStringLiteral("data"));
    const QString bank = QStringLiteral("科学");
    const QString student = QStringLiteral("张三");
    {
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
    if (!study.recording()) return 1;

    // 1. One answer at a time, as the practice page records it: the row is
    // already read for showing, the record is the added cost.
    std::vector<double> recordMs;
    QList<store::Question> rows;
    for (int i = 0; i < kRecords; ++i) rows << login.question(login.ids()[i % kBankSize]);
    for (int i = 0; i < kRecords; ++i) {
        QElapsedTimer t;
        t.start();
        study.recordAnswer(rows[i].id, rows[i], i % 3 != 0, practice::AskedBy::Order,
                           practice::positionAfter(login.ids(), i));
        recordMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    // 2. Fill up to 100,000 answers over a year, in batches, then open the page.
    {
        auto store = store::openStudyStore(dir.path());
        const auto rules = practice::studyRules(practice::WrongBookRule{});
        QRandomGenerator rng(7);
        const qint64 firstDay = QDate::currentDate().toJulianDay() - 365;
        int done = kRecords;
        for (int batchNumber = 0; done < kAnswers; ++batchNumber) {
            QList<store::StudyAnswer> batch;
            for (int i = 0; i < 1000 && done < kAnswers; ++i, ++done) {
                const store::Question& q = rows[int(rng.bounded(kRecords))];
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
            if (batchNumber % 5 == 0) {
                store->addTest({QDateTime(QDate::fromJulianDay(firstDay + done * 365 / kAnswers), QTime(11, 0))
                                    .toMSecsSinceEpoch(),
                                bank, student, 50, 30 + int(rng.bounded(20)), 0, QStringLiteral("良好"),
                                QStringLiteral("00:30:00")});
            }
        }
    }
    practice::StudyRecordPage page(study);
    page.resize(1366, 700);
    page.show();
    settle();
    std::vector<double> openMs;
    for (int i = 0; i < kOpens; ++i) {
        QElapsedTimer t;
        t.start();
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
    const double openP50 = percentile(openMs, 0.5), openMax = *std::max_element(openMs.begin(), openMs.end());
    std::printf("# The study record\n\n");
    std::printf(
        "`bench/bench_study` (offscreen): a bank of %d generated questions and the study store\n"
        "`data/study.db` on the same disk as the build (write-ahead log, `synchronous=FULL`: one\n"
        "fsync per recorded answer).\n\n",
        kBankSize);
    std::printf("| what | median | 95th percentile | slowest | target | |\n|---|---:|---:|---:|---:|---|\n");
    std::printf(
        "| recording one judged answer with the book's and the schedule's rules and the order position "
        "(%d answers) | %.2f ms | %.2f ms | %.2f ms | 5 ms | %s |\n",
        kRecords, recordP50, recordP95, recordMax, recordP95 < 5 ? "met" : "**not met**");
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
