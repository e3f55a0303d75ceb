// A lab's shared data folder (/etc/qbank/qbank.ini [data] folder=): what the
// programs make there takes the group of its database and is group-writable
// when the database is, so that the next user can write it too; a missing or
// empty shared folder is filled from the demo; one that cannot be used is
// reported naming the settings file. The second-user case runs real
// processes as two users made for the test (root only).

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <vector>

#include "authoring/logic/pictures.h"
#include "platform/programfolder.h"
#include "practice/logic/settings.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/paths.h"
#include "store/resultspool.h"
#include "store/sharing.h"
#include "store/study.h"
#include "tests/common/paths.h"

namespace {

struct stat statOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

void setMode(const QString& path, mode_t mode, gid_t group) {
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(::chown(name.constData(), uid_t(-1), group) == 0);
    QVERIFY(::chmod(name.constData(), mode) == 0);
}

// A group we may give files: as root any other than ours ("users"),
// otherwise a supplementary group of ours when there is one.
gid_t otherGroup() {
    if (::geteuid() == 0) {
        if (const group* g = ::getgrnam("users")) return g->gr_gid;
    }
    gid_t groups[64];
    const int n = ::getgroups(64, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid()) return groups[i];
    return ::getegid();
}

bool copyFile(const QString& from, const QString& to) {
    return QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::copy(from, to) &&
           QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

}  // namespace

class TestSharedFolder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ::umask(022); }
    void madeFilesFollowTheDatabase_data();
    void madeFilesFollowTheDatabase();
    void sharedFolderFilledOrReported_data();
    void sharedFolderFilledOrReported();
    void secondUserWritesWhatTheFirstMade();
};

// Row: the modes of the data folder, its data/ and data/tk.db, and whether
// what is made must be group-writable with the database's group.
void TestSharedFolder::madeFilesFollowTheDatabase_data() {
    QTest::addColumn<uint>("folderMode");
    QTest::addColumn<uint>("databaseMode");
    QTest::addColumn<bool>("shared");
    QTest::newRow("set-group-ID lab folder, group-writable database") << 02775u << 0664u << true;
    QTest::newRow("lab folder without set-group-ID") << 0775u << 0660u << true;
    QTest::newRow("a user's own folder") << 0755u << 0644u << false;
}

void TestSharedFolder::madeFilesFollowTheDatabase() {
    QFETCH(uint, folderMode);
    QFETCH(uint, databaseMode);
    QFETCH(bool, shared);
    QTemporaryDir dir;
    const QString folder = dir.filePath("lab");
    QVERIFY(QDir().mkpath(folder + "/data"));
    QVERIFY(copyFile(testpaths::appDir() + "/data/tk.db", store::databasePath(folder)));
    const gid_t group = shared ? otherGroup() : ::getegid();
    setMode(folder, folderMode, group);
    setMode(folder + "/data", folderMode, group);
    setMode(store::databasePath(folder), databaseMode, group);

    const auto study = store::openStudyStore(folder);
    QVERIFY(!study->readOnly());
    study->addTest({1, "示例题库", "张三", 1, 1, 0, "优秀", "00:01:00"});
    QString problem;
    QVERIFY2(practice::Settings().write(folder + "/config.ini", &problem), qPrintable(problem));
    store::ResultSpool(folder).append({{"张三", "示例题库", 1, "优秀", 1, 0, "00:01:00"}, "k1"});
    store::Database db(store::databasePath(folder));
    const QString backup = store::backupDatabase(db, "测试");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(dir.filePath("p.png")));
    authoring::PictureFiles pictures(folder, "示例题库");
    pictures.insert("1", dir.filePath("p.png"));
    pictures.keep();

    const QStringList made = {folder + "/data/study.db",
                              folder + "/data/study.db-wal",
                              folder + "/config.ini",
                              folder + "/spool",
                              folder + "/spool/results.jsonl",
                              store::backupFolder(store::databasePath(folder)),
                              backup,
                              folder + "/示例题库",
                              folder + "/示例题库/1.png"};
    for (const QString& path : made) {
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        const struct stat st = statOf(path);
        const mode_t groupRw = st.st_mode & (S_IRGRP | S_IWGRP);
        if (shared) {
            QVERIFY2(groupRw == (S_IRGRP | S_IWGRP), qPrintable(path + QStringLiteral(" %1").arg(st.st_mode, 0, 8)));
            QVERIFY2(st.st_gid == group, qPrintable(path));
            if (S_ISDIR(st.st_mode))
                QVERIFY2((st.st_mode & (S_IXGRP | S_ISGID)) == (S_IXGRP | S_ISGID), qPrintable(path));
        } else {
            QVERIFY2(!(st.st_mode & S_IWGRP), qPrintable(path + QStringLiteral(" %1").arg(st.st_mode, 0, 8)));
        }
    }

    // A rewrite of the settings keeps the file's group and mode.
    QVERIFY(::chmod(QFile::encodeName(folder + "/config.ini").constData(), shared ? 0660 : 0600) == 0);
    QVERIFY(practice::Settings().write(folder + "/config.ini", &problem));
    QCOMPARE(statOf(folder + "/config.ini").st_mode & 0777, mode_t(shared ? 0660 : 0600));
    QCOMPARE(statOf(folder + "/config.ini").st_gid, group);
}

// An installed program with a shared folder. Row: what is at the folder's
// place, and the message expected (empty: filled from the demo).
void TestSharedFolder::sharedFolderFilledOrReported_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("filled");
    QTest::newRow("missing") << "missing" << true;
    QTest::newRow("empty") << "empty" << true;
    QTest::newRow("a fill that was cut short") << "partial" << true;
    QTest::newRow("other files, no database") << "other" << false;
    QTest::newRow("a file") << "file" << false;
    QTest::newRow("below a file") << "below a file" << false;
}

void TestSharedFolder::sharedFolderFilledOrReported() {
    QFETCH(QString, place);
    QFETCH(bool, filled);
    QTemporaryDir program, etc, root;
    QVERIFY(QFile(program.filePath(platform::kInstalledMarker)).open(QIODevice::WriteOnly));
    QVERIFY(copyFile(testpaths::appDir() + "/data/tk.db", program.filePath("demo/data/tk.db")));
    QVERIFY(copyFile(testpaths::appDir() + "/data/tk.db", program.filePath("demo/示例题库/9.png")));
    QString folder = root.filePath("lab");
    if (place == "empty" || place == "partial" || place == "other") QVERIFY(QDir().mkpath(folder));
    if (place == "partial") QVERIFY(copyFile(program.filePath("demo/示例题库/9.png"), folder + "/示例题库/9.png"));
    if (place == "other") QVERIFY(QFile(folder + "/notes.txt").open(QIODevice::WriteOnly));
    if (place == "file") QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
    if (place == "below a file") {
        QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
        folder += "/qbank";
    }
    QFile ini(etc.filePath("qbank.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(("[data]\nfolder=" + folder + "\n").toUtf8());
    ini.close();
    platform::setProgramFolderForTesting(program.path());
    platform::setSystemSettingsPathForTesting(ini.fileName());
    const auto reset = qScopeGuard([] {
        platform::setProgramFolderForTesting(QString());
        platform::setSystemSettingsPathForTesting(QString());
    });
    QCOMPARE(platform::dataFolder(), folder);
    const QString problem = platform::prepareDataFolder();
    if (filled) {
        QCOMPARE(problem, QString());
        QVERIFY(QFileInfo(folder + "/data/tk.db").size() > 0);
        QVERIFY(QFileInfo::exists(folder + "/示例题库/9.png"));
        QVERIFY(!QFileInfo::exists(folder + "/data/tk.db.part"));
    } else {
        QVERIFY2(problem.contains(ini.fileName()), qPrintable(problem));
        QVERIFY2(problem.contains(QDir::toNativeSeparators(folder)), qPrintable(problem));
        QVERIFY(!QFileInfo::exists(folder + "/data/tk.db"));
    }
}

namespace {

struct LabUser {
    QString name;
    uid_t uid = 0;
    gid_t gid = 0;
};

int run(const QString& command) { return QProcess::execute("/bin/sh", {"-c", command}); }

// Runs the driver as `user` (with the user's groups); its first line.
QString runAs(const LabUser& user, const QStringList& args) {
    QProcess process;
    // The user's groups are looked up here: the child may share our memory
    // until it runs the driver, so it makes system calls only.
    std::vector<gid_t> groups(64);
    int count = int(groups.size());
    if (::getgrouplist(user.name.toUtf8().constData(), user.gid, groups.data(), &count) < 0) return "no groups";
    groups.resize(size_t(count));
    const uid_t uid = user.uid;
    const gid_t gid = user.gid;
    process.setChildProcessModifier([groups, uid, gid] {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(77);
        ::umask(022);
    });
    process.setWorkingDirectory("/");
    process.start(ROBUSTNESS_DRIVER, args);
    if (!process.waitForFinished(60000)) return "timeout";
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
}

}  // namespace

// The first student to start makes the study record, the settings, the
// spool and a backup; the next one (another user of the lab's group) must
// be able to write each of them; the shared folder itself is filled from
// the demo by the first of them.
void TestSharedFolder::secondUserWritesWhatTheFirstMade() {
    if (::geteuid() != 0) QSKIP("needs root: two users are made with useradd (CI runs as root)");
    const QString groupName = "qbanklabt";
    const QStringList names = {"qbanklabta", "qbanklabtb"};
    const auto cleanup = [&] {
        for (const QString& n : names) run("userdel " + n + " >/dev/null 2>&1");
        run("groupdel " + groupName + " >/dev/null 2>&1");
    };
    cleanup();
    const auto removeUsers = qScopeGuard(cleanup);
    QCOMPARE(run("groupadd " + groupName), 0);
    QList<LabUser> users;
    for (const QString& n : names) {
        // Their own primary group is "users": only the lab's group is shared.
        QCOMPARE(run("useradd -M -N -g users -G " + groupName + " -s /usr/sbin/nologin " + n), 0);
        const passwd* pw = ::getpwnam(n.toUtf8().constData());
        QVERIFY(pw);
        users << LabUser{n, pw->pw_uid, pw->pw_gid};
    }
    const struct group* lab = ::getgrnam(groupName.toUtf8().constData());
    QVERIFY(lab);
    const gid_t labGid = lab->gr_gid;

    QTemporaryDir program, etc, root;
    for (const QTemporaryDir* d : {&program, &etc, &root})
        QVERIFY(::chmod(QFile::encodeName(d->path()).constData(), 0755) == 0);
    QVERIFY(QFile(program.filePath(platform::kInstalledMarker)).open(QIODevice::WriteOnly));
    QVERIFY(copyFile(testpaths::appDir() + "/data/tk.db", program.filePath("demo/data/tk.db")));
    QVERIFY(::chmod(QFile::encodeName(program.filePath("demo")).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(program.filePath("demo/data")).constData(), 0755) == 0);
    // The admin's part: an empty folder of the lab's group, set-group-ID.
    const QString folder = root.filePath("lab");
    QVERIFY(QDir().mkpath(folder));
    setMode(folder, 02775, labGid);
    QFile ini(etc.filePath("qbank.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(("[data]\nfolder=" + folder + "\n").toUtf8());
    ini.close();
    QVERIFY(ini.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    QCOMPARE(runAs(users[0], {"share-fill", program.path(), ini.fileName()}), QString("done"));
    const struct stat db = statOf(folder + "/data/tk.db");
    QCOMPARE(db.st_gid, labGid);
    QVERIFY(db.st_mode & S_IWGRP);
    QCOMPARE(runAs(users[1], {"share-fill", program.path(), ini.fileName()}), QString("done"));
    for (const LabUser& user : {users[0], users[1], users[0]})
        QCOMPARE(runAs(user, {"share-use", folder, user.name}), QString("done"));
    // Each wrote the record in turn.
    const auto study = store::openStudyStore(folder);
    QCOMPARE(study->tests({"示例题库", std::nullopt, 0}).size(), 3);
}

QTEST_MAIN(TestSharedFolder)
#include "tst_sharedfolder.moc"
