// Drives the export and the import of qed headless, the same code the
// windows run, and reports time and peak memory as one JSON line:
//
//   bench_excel generate <db> <bank> <count> [seed]   a bank of realistic questions
//   bench_excel export   <db> <bank> <xlsx>           exportBank()
//   bench_excel import   <db> <bank> <xlsx> <sheet>   importSheet(), emptying first
//
// Each operation runs in a process of its own so that the peak resident
// size belongs to that operation alone.

#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>

#include "authoring/logic/excel.h"
#include "bench/bankgen.h"
#include "store/bank.h"
#include "store/catalogue.h"
#include "store/database.h"

namespace {

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

int usage() {
    std::fputs(
        "usage: bench_excel generate <db> <bank> <count> [seed]\n"
        "       bench_excel export <db> <bank> <xlsx>\n"
        "       bench_excel import <db> <bank> <xlsx> <sheet>\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 4) return usage();
    const QString& op = args[0];
    try {
        store::Database db(args[1]);
        const QString& bank = args[2];
        QElapsedTimer timer;
        int rows = 0;
        timer.start();
        if (op == QLatin1String("generate")) {
            rows = args[3].toInt();
            bench::generateBank(db, bank, rows, args.size() > 4 ? args[4].toUInt() : 20240305u);
        } else if (op == QLatin1String("export")) {
            const store::Bank questions(db, bank);
            authoring::exportBank(questions, args[3]);
            rows = questions.count();
        } else if (op == QLatin1String("import") && args.size() == 5) {
            store::Catalogue catalogue(db);
            if (!catalogue.exists(bank)) catalogue.create(bank);
            rows = authoring::importSheet(catalogue, args[3], args[4], bank, authoring::ImportMode::EmptyFirst);
        } else {
            return usage();
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("{\"op\": \"%s\", \"rows\": %d, \"seconds\": %.4f, \"peak_mb\": %.1f}\n", qPrintable(op), rows,
                    seconds, peakMegabytes());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(authoring::errorText(e)));
        return 1;
    }
    return 0;
}
