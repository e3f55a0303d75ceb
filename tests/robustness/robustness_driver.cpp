// A headless stand-in for one side of a process-level fault test: runs the
// real import engine or the real result storing of the programs on a given
// database file and reports on stdout, one line per event, so that a test
// can kill it at a known moment or check what it did. Test tool only: the
// programs themselves read no arguments.
//
//   robustness_driver import <db> <xlsx> <sheet> <bank> empty|append [pause-at [hold-ms]]
//       "begun" after the first row, "paused <n>" when row <n> is in (then
//       waits to be killed, or with hold-ms says "holding <n>" and goes on
//       after that many milliseconds, the write lock held all the while),
//       "done <rows>" or "error <text>", then
//       "peak <kB>" (the process's peak resident memory).
//   robustness_driver results <db> <bank> <name> <count>
//       per row: reads the bank like the test page, stores result row i of
//       <count> and prints "stored <i>"; then "maxwait <ms>" and "done", or
//       "error <text>" at the first failure.
//   robustness_driver store <db>
//       stores one result row: "done" or "error <text>".
//   robustness_driver export <db> <bank> <xlsx>
//       exports the bank like "导 出": "done" or "error <text>".
//   robustness_driver study <folder> <bank> <name> <count> wait|exit
//       records <count> judged answers like the practice page, printing
//       "queued <i>" as each is handed to the study record; then "waiting"
//       and waits to be killed, or ends the program normally.
//   robustness_driver share-fill <program folder> <machine settings>
//       prepares the data folder as an installed program's start does:
//       "done" or "error <text>".
//   robustness_driver share-use <data folder> <student>
//       makes or changes what a program makes in a data folder: a finished
//       test in the study record, the practice settings, a spooled result,
//       a backup: "done" or "error <text>".

#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <cstdio>
#include <exception>

#include "authoring/logic/excel.h"
#include "platform/programfolder.h"
#include "practice/logic/grading.h"
#include "practice/logic/login.h"
#include "practice/logic/settings.h"
#include "practice/logic/study.h"
#include "store/backup.h"
#include "store/bank.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/datamodule.h"
#include "store/paths.h"
#include "store/results.h"
#include "store/resultspool.h"
#include "store/study.h"

namespace {

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void sayError(const std::exception& e) {
    QString text = authoring::errorText(e);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    say(QStringLiteral("error ") + text);
}

qint64 peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

int runImport(const QStringList& args) {
    if (args.size() < 6) return 64;
    const int pauseAt = args.size() > 6 ? args[6].toInt() : -1;
    const int holdMs = args.size() > 7 ? args[7].toInt() : 0;
    int code = 0;
    try {
        store::Database db(args[1]);
        bool begun = false;
        const int rows = authoring::importSheet(
            store::Catalogue(db), args[2], args[3], args[4],
            args[5] == QLatin1String("append") ? authoring::ImportMode::Append : authoring::ImportMode::EmptyFirst,
            [&](int, int) {
                if (!begun) {
                    begun = true;
                    say(QStringLiteral("begun"));
                }
            },
            // The pause comes while the rows are written: the write lock is
            // held and the file is being changed.
            [&](int current) {
                if (current == pauseAt && holdMs > 0) {
                    say(QStringLiteral("holding %1").arg(current));
                    QThread::msleep(holdMs);
                } else if (current == pauseAt) {
                    say(QStringLiteral("paused %1").arg(current));
                    for (;;) pause();
                }
            });
        say(QStringLiteral("done %1").arg(rows));
    } catch (const std::exception& e) {
        sayError(e);
        code = 2;
    }
    say(QStringLiteral("peak %1").arg(peakKb()));
    return code;
}

store::ResultRow resultRow(const QString& name, const QString& bank, int i) {
    return {name,
            bank,
            i,
            practice::cj(i % 11, 10),
            i % 11,
            10 - i % 11,
            QStringLiteral("00:01:%1").arg(i % 60, 2, 10, QLatin1Char('0'))};
}

int runResults(const QStringList& args) {
    if (args.size() < 5) return 64;
    const QString bank = args[2];
    const QString name = args[3];
    const int count = args[4].toInt();
    try {
        // The wait counts the opening and the reads too: an import that has
        // spilled its changes into the file holds off readers as well as
        // writers, and opening reads the catalogue.
        QElapsedTimer wait;
        wait.start();
        store::Database db(args[1]);
        qint64 maxWait = 0;
        for (int i = 1; i <= count; ++i) {
            // What the practice program reads around a test: the bank list,
            // the size of the bank and one question.
            if (i > 1) wait.restart();
            store::Catalogue(db).banks();
            store::Bank(db, bank).count();
            store::Bank(db, bank).read(QString::number(1 + i % 50));
            store::Results(db).add(resultRow(name, bank, i));
            maxWait = qMax(maxWait, wait.elapsed());
            say(QStringLiteral("stored %1").arg(i));
            QThread::msleep(2);
        }
        say(QStringLiteral("maxwait %1").arg(maxWait));
        say(QStringLiteral("done"));
    } catch (const std::exception& e) {
        sayError(e);
        return 2;
    }
    return 0;
}

int runStore(const QStringList& args) {
    if (args.size() < 2) return 64;
    try {
        store::Database db(args[1]);
        store::Results(db).add(resultRow(QStringLiteral("张三"), QStringLiteral("数学"), 1));
        say(QStringLiteral("done"));
    } catch (const std::exception& e) {
        sayError(e);
        return 2;
    }
    return 0;
}

int runExport(const QStringList& args) {
    if (args.size() < 4) return 64;
    try {
        store::Database db(args[1]);
        authoring::exportBank(store::Bank(db, args[2]), args[3]);
        say(QStringLiteral("done"));
    } catch (const std::exception& e) {
        sayError(e);
        return 2;
    }
    return 0;
}

int runStudy(const QStringList& args) {
    if (args.size() < 6) return 64;
    try {
        store::DataModule dm(args[1]);
        practice::Login login(dm);
        QString problem;
        if (!login.open(args[2], args[3], &problem)) {
            say(QStringLiteral("error ") + problem);
            return 2;
        }
        practice::Study study(login);
        study.setReporter(
            [](const QString& why) { say(QStringLiteral("error ") + QString(why).replace(u'\n', u' ')); });
        study.open(args[1]);
        const int count = args[4].toInt();
        for (int i = 1; i <= count; ++i) {
            const QString id = login.ids()[(i - 1) % login.ids().size()];
            study.recordAnswer(id, login.question(id), i % 3 == 0, practice::AskedBy::Random);
            say(QStringLiteral("queued %1").arg(i));
        }
        if (args[5] == QLatin1String("wait")) {
            say(QStringLiteral("waiting"));
            for (;;) pause();
        }
    } catch (const std::exception& e) {
        sayError(e);
        return 2;
    }
    return 0;
}

int runShareFill(const QStringList& args) {
    if (args.size() < 3) return 64;
    platform::setProgramFolderForTesting(args[1]);
    platform::setSystemSettingsPathForTesting(args[2]);
    const QString problem = platform::prepareDataFolder();
    say(problem.isEmpty() ? QStringLiteral("done") : QStringLiteral("error ") + problem);
    return problem.isEmpty() ? 0 : 2;
}

int runShareUse(const QStringList& args) {
    if (args.size() < 3) return 64;
    const QString folder = args[1];
    try {
        const auto study = store::openStudyStore(folder);
        if (study->readOnly()) throw store::DbError(QStringLiteral("学习记录文件是只读的"));
        study->addTest({QDateTime::currentMSecsSinceEpoch(), QStringLiteral("示例题库"), args[2], 1, 1, 0,
                        QStringLiteral("优秀"), QStringLiteral("00:01:00")});
        QString problem;
        if (!practice::Settings().write(folder + QStringLiteral("/config.ini"), &problem))
            throw store::DbError(problem);
        store::ResultSpool(folder).append(
            {{args[2], QStringLiteral("示例题库"), 1, QStringLiteral("优秀"), 1, 0, QStringLiteral("00:01:00")},
             args[2]});
        store::Database db(store::databasePath(folder));
        store::backupDatabase(db, args[2]);
        say(QStringLiteral("done"));
    } catch (const std::exception& e) {
        sayError(e);
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == QLatin1String("import")) return runImport(args);
    if (mode == QLatin1String("results")) return runResults(args);
    if (mode == QLatin1String("store")) return runStore(args);
    if (mode == QLatin1String("export")) return runExport(args);
    if (mode == QLatin1String("study")) return runStudy(args);
    if (mode == QLatin1String("share-fill")) return runShareFill(args);
    if (mode == QLatin1String("share-use")) return runShareUse(args);
    std::fputs("usage: robustness_driver import|results|store|export|study|share-fill|share-use ...\n", stderr);
    return 64;
}
