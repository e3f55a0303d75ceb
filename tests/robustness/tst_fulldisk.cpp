// A real full disk under the database: a small tmpfs, mounted in a mount
// namespace of this test's own (so nobody else sees it and it goes away with
// the test), holds tk.db while the real import engine and the real result
// storing run on it as processes of their own. Mounting needs root, as CI
// has; elsewhere the test skips and says so.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "authoring/logic/excel.h"
#include "bench/bankgen.h"
#include "processes.h"

using robustness::Driver;

namespace {

const QString kBank = QStringLiteral("数学");
const QString kFullDisk = QStringLiteral("磁盘空间已满");
const QString kSqliteFull = QStringLiteral("database or disk is full");

/// Writes zeros into `path` until the file system has no room left.
void fillUp(const QString& path) {
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly)) return;
    const QByteArray block(4096, '\0');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
}

}  // namespace

class TestFullDisk : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void importOnFullDiskChangesNothing();
    void resultOnFullDiskIsRefusedClearly();

private:
    QString freshDatabase() const {
        const QString path = m_disk + QStringLiteral("/tk.db");
        QFile::remove(path);
        QFile::copy(m_template, path);
        return path;
    }

    QTemporaryDir m_dir;
    QString m_disk;      // the mount point of the small tmpfs
    QString m_template;  // base, list with results, the bank 数学 of 200 questions
    QString m_workbook;  // 6,000 questions, more than the disk holds
    bool m_mounted = false;
};

void TestFullDisk::initTestCase() {
    if (::geteuid() != 0) QSKIP("mounting a small tmpfs needs root (CI runs as root)");
    if (::unshare(CLONE_NEWNS) != 0)
        QSKIP(qPrintable(
            QStringLiteral("no mount namespace of our own: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))));
    // Mounts made from here on stay in this process and its children.
    QVERIFY(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
    QVERIFY(m_dir.isValid());
    m_disk = m_dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(m_disk));
    QVERIFY2(::mount("tmpfs", QFile::encodeName(m_disk).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1536k") == 0,
             std::strerror(errno));
    m_mounted = true;

    m_template = m_dir.filePath(QStringLiteral("template.db"));
    m_workbook = m_dir.filePath(QStringLiteral("大题库.xlsx"));
    {
        store::Database db(m_template);
        bench::generateBank(db, kBank, 200, 7);
        bench::generateResults(db, {kBank}, 20);
    }
    QVERIFY(QFile(m_template).size() < 400 * 1024);
    store::Database source(m_dir.filePath(QStringLiteral("source.db")));
    bench::generateBank(source, QStringLiteral("物理"), 6000);
    authoring::exportBank(store::Bank(source, QStringLiteral("物理")), m_workbook);
}

void TestFullDisk::cleanupTestCase() {
    if (m_mounted) ::umount2(QFile::encodeName(m_disk).constData(), MNT_DETACH);
}

// The import grows the file past what the disk holds: it fails with the
// Chinese explanation, and the bank, the results and the file's soundness are
// as before. With the space it had, the next write goes through.
void TestFullDisk::importOnFullDiskChangesNothing() {
    const QString db = freshDatabase();
    const QStringList before = robustness::dump(db);

    Driver import({QStringLiteral("import"), db, m_workbook, QStringLiteral("Sheet1"), kBank, QStringLiteral("empty")});
    QVERIFY(import.start());
    const QString error = import.waitFor(QStringLiteral("error "), 120000);
    import.finish();
    QVERIFY2(error.startsWith(QStringLiteral("error ") + kFullDisk), qPrintable(import.lines().join(u'\n')));
    QVERIFY2(error.contains(kSqliteFull), qPrintable(error));

    QCOMPARE(robustness::integrity(db), QStringLiteral("ok"));
    QCOMPARE(robustness::dump(db), before);
    QVERIFY(!QFile::exists(db + QStringLiteral("-journal")));

    Driver store({QStringLiteral("store"), db});
    QVERIFY(store.start());
    QVERIFY2(store.finish(), qPrintable(store.lines().join(u'\n')));
    QCOMPARE(store.lines(), QStringList{QStringLiteral("done")});
}

// A test result submitted while the disk is full: refused with the Chinese
// explanation, nothing stored; stored once there is room again.
void TestFullDisk::resultOnFullDiskIsRefusedClearly() {
    const QString db = freshDatabase();
    const QStringList before = robustness::dump(db);
    const QString filler = m_disk + QStringLiteral("/filler");
    fillUp(filler);

    Driver refused({QStringLiteral("store"), db});
    QVERIFY(refused.start());
    QVERIFY(!refused.finish());
    QCOMPARE(refused.lines().size(), 1);
    QVERIFY2(refused.lines().first().startsWith(QStringLiteral("error ") + kFullDisk),
             qPrintable(refused.lines().first()));
    QVERIFY2(refused.lines().first().contains(kSqliteFull), qPrintable(refused.lines().first()));
    QCOMPARE(robustness::dump(db), before);

    QVERIFY(QFile::remove(filler));
    QCOMPARE(robustness::integrity(db), QStringLiteral("ok"));
    Driver stored({QStringLiteral("store"), db});
    QVERIFY(stored.start());
    QVERIFY2(stored.finish(), qPrintable(stored.lines().join(u'\n')));
    store::Database check(db);
    QCOMPARE(robustness::rows(check, QStringLiteral("list")), qint64(21));
}

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
