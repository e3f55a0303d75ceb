// Backups of the database before destructive steps, the database check and
// putting a backup back, on real database files.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <functional>

#include "store/backup.h"
#include "store/catalogue.h"
#include "store/results.h"
#include "tests/common/fixture.h"

using namespace store;

namespace {

QString messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.message();
    }
    return QString();
}

QStringList bankIds(Database& db, const QString& bank) { return Bank(db, bank).ids(); }

// Overwrites the middle of the file with bytes that are no database pages.
void damage(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite)) qFatal("cannot open %s", qPrintable(file));
    f.seek(f.size() / 2);
    f.write(QByteArray(8192, '\x5a'));
}

}  // namespace

class TestBackup : public QObject {
    Q_OBJECT

private slots:
    void backupIsAWholeCopyNamedByTime() {
        fixture::ProgramFolder folder;
        fixture::addBank(*folder.db, QStringLiteral("数学"), 3);
        const QString path = backupDatabase(*folder.db, QStringLiteral("删除题库"));
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(folder.path()).filePath(QStringLiteral("data/backup")));
        QVERIFY2(QFileInfo(path).fileName().contains(
                     QRegularExpression(QStringLiteral("^tk-\\d{8}-\\d{6}-n1-删除题库\\.db$"))),
                 qPrintable(path));
        const QList<Backup> list = backups(folder.dbPath());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].path, path);
        QCOMPARE(list[0].reason, QStringLiteral("删除题库"));
        QVERIFY(qAbs(list[0].time.secsTo(QDateTime::currentDateTime())) < 60);
        QVERIFY(list[0].bytes > 0);
        QCOMPARE(banksIn(path), QStringList{QStringLiteral("数学")});
        Database copy(path);
        QCOMPARE(bankIds(copy, QStringLiteral("数学")), (QStringList{"1", "2", "3"}));
        // Nothing half-written stays beside it.
        QCOMPARE(QDir(backupFolder(folder.dbPath())).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void onlyTheNewestAreKept() {
        fixture::ProgramFolder folder;
        const QString first = backupDatabase(*folder.db, QStringLiteral("甲"));
        const QString second = backupDatabase(*folder.db, QStringLiteral("乙"));
        QDir().mkpath(picturesOfBackup(second) + QStringLiteral("/数学"));
        for (int i = 0; i < kBackupsKept; ++i) backupDatabase(*folder.db, QStringLiteral("丙"), first);
        QList<Backup> list = backups(folder.dbPath());
        // The oldest but one went (the oldest was to be kept), with its pictures.
        QCOMPARE(list.size(), kBackupsKept + 1);
        QCOMPARE(list.last().path, first);
        QVERIFY(!QFileInfo::exists(second));
        QVERIFY(!QFileInfo::exists(picturesOfBackup(second)));
        backupDatabase(*folder.db, QStringLiteral("丁"));
        list = backups(folder.dbPath());
        QCOMPARE(list.size(), kBackupsKept);
        QCOMPARE(list.first().reason, QStringLiteral("丁"));
        QVERIFY(!QFileInfo::exists(first));
        // Files of other kinds in the folder are never touched.
        QFile other(backupFolder(folder.dbPath()) + QStringLiteral("/notes.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        backupDatabase(*folder.db, QStringLiteral("戊"));
        QVERIFY(other.exists());
    }

    // Backups dated ahead (a PC whose clock once ran ahead): the one made now
    // is the newest whatever its date, stays, and the oldest made goes.
    void prunedInTheOrderMade_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("pruned");
        // Names of an older version carry no number: all of them were made
        // before any numbered backup, the one of the earliest date first.
        QTest::newRow("older version's names") << "tk-2099%1-120000-删除题库前.db"
                                               << "tk-20990101-120000-删除题库前.db";
        QTest::newRow("numbered names") << "tk-2099%1-120000-n%2-删除题库前.db"
                                        << "tk-20991220-120000-n1-删除题库前.db";
    }
    void prunedInTheOrderMade() {
        QFETCH(QString, pattern);
        QFETCH(QString, pruned);
        fixture::ProgramFolder folder;
        fixture::addBank(*folder.db, QStringLiteral("数学"), 3);
        const QString dir = backupFolder(folder.dbPath());
        QVERIFY(QDir().mkpath(dir));
        const QString any = backupDatabase(*folder.db, QStringLiteral("样本"));
        // Numbered ones made in this order, dated backwards.
        for (int i = 1; i <= kBackupsKept; ++i) {
            const QString day = QStringLiteral("12%1").arg(21 - i, 2, 10, QLatin1Char('0'));
            const QString name = pattern.contains(QStringLiteral("%2"))
                                     ? pattern.arg(day).arg(i)
                                     : pattern.arg(QStringLiteral("01%1").arg(i, 2, 10, QLatin1Char('0')));
            QVERIFY(QFile::copy(any, QDir(dir).filePath(name)));
        }
        QVERIFY(QFile::remove(any));
        QCOMPARE(backups(folder.dbPath()).size(), kBackupsKept);

        const QString made = backupDatabase(*folder.db, QStringLiteral("清空导入前"));
        QVERIFY(QFileInfo(made).isFile());
        QCOMPARE(banksIn(made), QStringList{QStringLiteral("数学")});
        const QList<Backup> list = backups(folder.dbPath());
        QCOMPARE(list.size(), kBackupsKept);
        QCOMPARE(list.first().path, made);
        QVERIFY2(!QFile::exists(QDir(dir).filePath(pruned)), qPrintable(pruned));
        // And the next one again.
        const QString next = backupDatabase(*folder.db, QStringLiteral("删除题库前"));
        QCOMPARE(backups(folder.dbPath()).first().path, next);
        QVERIFY(QFileInfo(made).isFile());
    }

    // A backup that cannot be read is named in the message, whatever reads it.
    void damagedBackupIsNamed_data() {
        QTest::addColumn<int>("step");
        QTest::newRow("its banks") << 0;
        QTest::newRow("restoring a bank") << 1;
        QTest::newRow("restoring the file") << 2;
    }
    void damagedBackupIsNamed() {
        QFETCH(int, step);
        fixture::ProgramFolder folder;
        fixture::addBank(*folder.db, QStringLiteral("数学"), 3);
        const QString backup = backupDatabase(*folder.db, QStringLiteral("手动备份"));
        {
            // The schema on the first page is overwritten.
            QFile f(backup);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(100);
            f.write(QByteArray(2000, '\x5a'));
        }
        const QString message = messageOf([&] {
            if (step == 0) banksIn(backup);
            if (step == 1) restoreBank(*folder.db, backup, QStringLiteral("数学"));
            if (step == 2) restoreDatabase(*folder.db, backup);
        });
        QVERIFY2(message.contains(QDir::toNativeSeparators(backup)), qPrintable(message));
        QCOMPARE(bankIds(*folder.db, QStringLiteral("数学")), (QStringList{"1", "2", "3"}));
    }

    void failedBackupSaysSoAndLeavesNothing() {
        fixture::ProgramFolder folder;
        // The backup folder's place is taken by a file.
        QFile blocker(backupFolder(folder.dbPath()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString message = messageOf([&] { backupDatabase(*folder.db, QStringLiteral("清空导入")); });
        QVERIFY2(message.startsWith(QStringLiteral("无法备份数据库")), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("本次操作没有进行")));
        QVERIFY(QFileInfo(blocker.fileName()).isFile());
        QVERIFY(backups(folder.dbPath()).isEmpty());
    }

    void integrityCheckFindsDamage() {
        fixture::ProgramFolder folder;
        fixture::addBank(*folder.db, QStringLiteral("数学"), 2000);
        QCOMPARE(integrityProblems(*folder.db), QStringList());
        folder.db.reset();
        damage(folder.dbPath());
        Database damaged(folder.dbPath());
        QStringList problems;
        const QString message = messageOf([&] { problems = integrityProblems(damaged); });
        QVERIFY2(!problems.isEmpty() || message.contains(QStringLiteral("损坏")), qPrintable(message));
    }

    // One bank comes back as the backup has it; the other banks and the
    // results recorded since stay. A deleted bank is made again.
    void restoringOneBankLeavesTheRest() {
        fixture::ProgramFolder folder;
        fixture::addBank(*folder.db, QStringLiteral("数学"), 3);
        fixture::addBank(*folder.db, QStringLiteral("语文"), 1);
        const QString backup = backupDatabase(*folder.db, QStringLiteral("删除题库"));
        folder.db->exec(QStringLiteral("DELETE FROM '数学' WHERE 标识 = 2"));
        fixture::addQuestion(*folder.db, QStringLiteral("数学"), fixture::numbered(9));
        fixture::addQuestion(*folder.db, QStringLiteral("语文"), fixture::numbered(5));
        Results(*folder.db)
            .add({QStringLiteral("张三"), QStringLiteral("数学"), 10, QStringLiteral("优秀"), 9, 1,
                  QStringLiteral("00:01:00")});

        QCOMPARE(restoreBank(*folder.db, backup, QStringLiteral("数学")), 3);
        QCOMPARE(bankIds(*folder.db, QStringLiteral("数学")), (QStringList{"1", "2", "3"}));
        QCOMPARE(bankIds(*folder.db, QStringLiteral("语文")), (QStringList{"1", "5"}));
        QCOMPARE(Results(*folder.db).names(), QStringList{QStringLiteral("张三")});

        Catalogue(*folder.db).remove(QStringLiteral("数学"));
        QCOMPARE(restoreBank(*folder.db, backup, QStringLiteral("数学")), 3);
        QVERIFY(Catalogue(*folder.db).banks().contains(QStringLiteral("数学")));
        QCOMPARE(Bank(*folder.db, QStringLiteral("数学")).read(QStringLiteral("1"))->stem,
                 QStringLiteral("第1题的题目"));

        QCOMPARE(messageOf([&] { restoreBank(*folder.db, backup, QStringLiteral("物理")); }),
                 QStringLiteral("备份中没有题库“物理”"));
        QVERIFY(messageOf([&] {
                    restoreBank(*folder.db, backup + QStringLiteral(".none"), QStringLiteral("数学"));
                }).startsWith(QStringLiteral("找不到备份文件")));
    }

    // The whole file comes back in one step, seen by another connection too;
    // a damaged backup or a database of another kind is refused and changes
    // nothing.
    void restoringTheWholeFile() {
        fixture::ProgramFolder folder;
        fixture::addBank(*folder.db, QStringLiteral("数学"), 3);
        const QString backup = backupDatabase(*folder.db, QStringLiteral("恢复前"));
        Catalogue(*folder.db).remove(QStringLiteral("数学"));
        fixture::addBank(*folder.db, QStringLiteral("物理"), 1);
        Database other(folder.dbPath());

        restoreDatabase(*folder.db, backup);
        QCOMPARE(Catalogue(other).banks(), QStringList{QStringLiteral("数学")});
        QCOMPARE(bankIds(other, QStringLiteral("数学")), (QStringList{"1", "2", "3"}));

        QTemporaryDir elsewhere;
        const QString foreign = elsewhere.filePath(QStringLiteral("other.db"));
        Database(foreign).exec(QStringLiteral("CREATE TABLE t (x)"));
        QVERIFY(
            messageOf([&] { restoreDatabase(*folder.db, foreign); }).contains(QStringLiteral("不是完整的题库数据库")));
        const QString broken = elsewhere.filePath(QStringLiteral("broken.db"));
        QFile::copy(backup, broken);
        damage(broken);
        QVERIFY(!messageOf([&] { restoreDatabase(*folder.db, broken); }).isEmpty());
        QCOMPARE(Catalogue(*folder.db).banks(), QStringList{QStringLiteral("数学")});
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
