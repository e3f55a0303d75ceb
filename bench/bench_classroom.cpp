// The classroom under load, on one engine: 40 students (or --students N), each with a
// connection of its own running the programs' store code (the login reads
// the ID list, a 30-question test reads its questions one by one, one result
// row is inserted, the ranking is read), while a teacher imports a
// 10,000-question bank with "先清空再导入" into the same bank; then the import
// and the export of 100,000 questions on their own.
//
//   bench_classroom [--students N] [--think-ms MS] [--no-bulk] file <folder>   a shared data/tk.db
//   bench_classroom [--students N] [--no-bulk] server <host> <port> <database> logins teacher and
//                                                                               student (PGPASSFILE)
//
// Prints one JSON object.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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
#include "store/bank.h"
#include "store/catalogue.h"
#include "store/dialect.h"
#include "store/results.h"
#include "store/serversettings.h"

namespace {

int kStudents = 40;
// The pause between two questions of a student.
int kThinkMs = 20;
constexpr int kQuestions = 30;
constexpr int kOldBank = 5000;
constexpr int kImport = 10000;
constexpr int kBig = 100000;
const QString kBank = QStringLiteral("机房题库");

struct Engine {
    bool server = false;
    QString file;
    store::ServerSettings settings;

    std::unique_ptr<store::Database> open(const QString& user) const {
        if (!server) return std::make_unique<store::Database>(file);
        store::ServerSettings s = settings;
        s.user = user;
        return std::make_unique<store::Database>(s, QString());
    }
};

struct Latencies {
    std::mutex lock;
    std::vector<double> next, insert, ranking;
    void add(std::vector<double>& into, double ms) {
        std::lock_guard guard(lock);
        into.push_back(ms);
    }
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

QJsonObject summary(const std::vector<double>& values) {
    return {{"p50_ms", percentile(values, 0.5)},
            {"p95_ms", percentile(values, 0.95)},
            {"max_ms", percentile(values, 1.0)},
            {"count", int(values.size())}};
}

// The 10,000 questions of the teacher's workbook, as the import adds them.
std::vector<store::Question> importRows(int count) {
    QTemporaryDir dir;
    store::Database scratch(dir.filePath(QStringLiteral("gen.db")));
    bench::generateBank(scratch, QStringLiteral("g"), count);
    std::vector<store::Question> rows;
    store::BankReader reader{store::Bank(scratch, QStringLiteral("g"))};
    while (reader.next()) {
        store::Question q;
        for (const store::Column column : store::kColumns) q.setValue(column, reader.text(column));
        rows.push_back(q);
    }
    return rows;
}

QJsonObject classroom(const Engine& engine) {
    {
        auto admin = engine.open(QStringLiteral("teacher"));
        store::Catalogue catalogue(*admin);
        if (!catalogue.exists(kBank)) bench::generateBank(*admin, kBank, kOldBank);
        admin->exec(QStringLiteral("DELETE FROM ") + admin->dialect().ownTable(QStringLiteral("list")));
    }
    const std::vector<store::Question> rows = importRows(kImport);

    Latencies latencies;
    std::atomic<int> failures{0}, stored{0}, halfSeen{0}, ready{0};
    std::atomic<bool> go{false};
    std::mutex errorsLock;
    QStringList errors;
    const auto failed = [&](const QString& what) {
        ++failures;
        std::lock_guard guard(errorsLock);
        if (errors.size() < 5) errors << what;
    };
    double importMs = 0;
    QString importError;

    std::vector<std::thread> threads;
    for (int s = 0; s < kStudents; ++s) {
        threads.emplace_back([&, s] {
            std::unique_ptr<store::Database> db;
            try {
                db = engine.open(QStringLiteral("student"));
            } catch (const store::DbError& e) {
                failed(e.message());
                ++ready;
                ready.notify_one();
                return;
            }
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
            try {
                store::Bank bank(*db, kBank);
                const QStringList ids = bank.ids();
                const auto whole = [&] {
                    const int count = bank.count();
                    if (count != kOldBank && count != kImport) ++halfSeen;
                };
                whole();
                QRandomGenerator rng(quint32(s + 1));
                int right = 0;
                for (int i = 0; i < kQuestions; ++i) {
                    const QString id = ids[int(rng.bounded(qint64(std::min<qsizetype>(ids.size(), kOldBank))))];
                    QElapsedTimer t;
                    t.start();
                    try {
                        if (bank.read(id)) ++right;
                    } catch (const store::DbError& e) {
                        failed(e.message());
                    }
                    latencies.add(latencies.next, double(t.nsecsElapsed()) / 1e6);
                    std::this_thread::sleep_for(std::chrono::milliseconds(kThinkMs));
                }
                whole();
                QElapsedTimer t;
                t.start();
                store::Results(*db).add({QStringLiteral("学员%1").arg(s), kBank, kQuestions, QStringLiteral("及格"),
                                         right, kQuestions - right, QStringLiteral("00:10:00")});
                latencies.add(latencies.insert, double(t.nsecsElapsed()) / 1e6);
                ++stored;
                t.restart();
                store::Results(*db).ranking(store::RankingView::AllStudents, QString(), 10);
                latencies.add(latencies.ranking, double(t.nsecsElapsed()) / 1e6);
            } catch (const store::DbError& e) {
                failed(e.message());
            }
        });
    }
    std::thread teacher([&] {
        try {
            auto db = engine.open(QStringLiteral("teacher"));
            for (int now = ready; now < kStudents; now = ready) ready.wait(now);
            go = true;
            go.notify_all();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            QElapsedTimer t;
            t.start();
            store::BankWriter writer(store::Bank(*db, kBank), store::WriteMode::EmptyFirst);
            for (const store::Question& q : rows) writer.add(q);
            writer.commit();
            importMs = double(t.nsecsElapsed()) / 1e6;
        } catch (const store::DbError& e) {
            go = true;
            go.notify_all();
            importError = e.message();
        }
    });
    teacher.join();
    for (auto& thread : threads) thread.join();

    auto check = engine.open(QStringLiteral("teacher"));
    const int inList =
        int(check->query(QStringLiteral("SELECT count(*) FROM ") + check->dialect().ownTable(QStringLiteral("list")))
                .firstInt());
    return {
        {"students", kStudents},
        {"think_ms", kThinkMs},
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
        {"ranking", summary(latencies.ranking)},
    };
}

QJsonObject bulk(const Engine& engine) {
    const std::vector<store::Question> rows = importRows(kBig);
    auto db = engine.open(QStringLiteral("teacher"));
    const QString name = QStringLiteral("十万题");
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
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == u"--students" && !args.isEmpty())
            kStudents = std::max(1, args.takeFirst().toInt());
        else if (option == u"--think-ms" && !args.isEmpty())
            kThinkMs = std::max(0, args.takeFirst().toInt());
        else if (option == u"--no-bulk")
            withBulk = false;
        else
            args.clear();
    }
    Engine engine;
    if (args.size() == 2 && args[0] == u"file") {
        engine.file = args[1] + QStringLiteral("/data/tk.db");
        QDir().mkpath(args[1] + QStringLiteral("/data"));
        store::Database db(engine.file);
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
    try {
        QJsonObject out{{"engine", engine.server ? "server" : "file"}, {"classroom", classroom(engine)}};
        if (withBulk) out.insert(QStringLiteral("bulk"), bulk(engine));
        std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Indented).constData());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
