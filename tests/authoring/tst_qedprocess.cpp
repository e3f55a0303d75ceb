// The real qed program finds its database below its own folder, whatever
// the working directory it is started from.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/common/paths.h"

class TestQedProcess : public QObject {
    Q_OBJECT

private:
    // A program folder holding a copy of qed, and a working directory elsewhere
    // that has a data folder of its own.
    struct Layout {
        Layout() {
            QDir(root.path()).mkpath(QStringLiteral("program"));
            QDir(root.path()).mkpath(QStringLiteral("elsewhere/data"));
            copied = QFile::copy((testpaths::appDir() + QStringLiteral("/qed")), program(QStringLiteral("qed")));
        }
        QString program(const QString& relative = QString()) const {
            return root.filePath(QStringLiteral("program/") + relative);
        }
        QString elsewhere(const QString& relative = QString()) const {
            return root.filePath(QStringLiteral("elsewhere/") + relative);
        }
        void start(QProcess& process) const {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            process.setProcessEnvironment(env);
            process.setWorkingDirectory(elsewhere());
            process.setProgram(program(QStringLiteral("qed")));
            process.start();
        }
        QTemporaryDir root;
        bool copied = false;
    };

    static void stop(QProcess& process) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

private slots:
    void opensTheDatabaseOfItsOwnFolder() {
        Layout layout;
        QVERIFY(layout.copied);
        QDir().mkpath(layout.program(QStringLiteral("data")));
        const QString own = layout.program(QStringLiteral("data/tk.db"));

        // A missing database file is created empty where the program looks
        // for it; the program then waits in the bank picker.
        QProcess process;
        layout.start(process);
        QVERIFY2(process.waitForStarted(5000), qPrintable(process.errorString()));
        const QDeadlineTimer deadline(15000);
        while (!QFileInfo::exists(own) && !deadline.hasExpired() && process.state() == QProcess::Running)
            process.waitForFinished(50);
        const bool created = QFileInfo::exists(own);
        const bool running = process.state() == QProcess::Running;
        stop(process);
        QVERIFY2(created, process.readAllStandardError().constData());
        QVERIFY(running);
        QVERIFY(!QFileInfo::exists(layout.elsewhere(QStringLiteral("data/tk.db"))));
    }

    void missingDataFolderIsNotCreated() {
        Layout layout;
        QVERIFY(layout.copied);
        QProcess process;
        layout.start(process);
        QVERIFY2(process.waitForStarted(5000), qPrintable(process.errorString()));
        // The program shows its error box and waits there; it must neither
        // crash nor make a data folder.
        const bool ended = process.waitForFinished(2000);
        if (ended) QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        stop(process);
        QVERIFY(!QFileInfo::exists(layout.program(QStringLiteral("data"))));
        QVERIFY(!QFileInfo::exists(layout.elsewhere(QStringLiteral("data/tk.db"))));
    }
};

QTEST_GUILESS_MAIN(TestQedProcess)
#include "tst_qedprocess.moc"
