// The pictures of the banks on the server: stored once per content under
// its hash, written with the row that names them (the editor's save, an
// import, an undo), following a renamed bank and dropped with a deleted one,
// read through the local cache (a damaged cache file is fetched again), and
// carried by the copy into a server and out of it. Students read them and
// write none; the server itself refuses what is no picture.

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/picture.h"
#include "platform/programfolder.h"
#include "store/bank.h"
#include "store/catalogue.h"
#include "store/copy.h"
#include "store/database.h"
#include "store/datamodule.h"
#include "store/paths.h"
#include "store/pictures.h"
#include "tests/common/engine.h"
#include "tests/common/fixture.h"
#include "tests/common/paths.h"

using store::DbError;
using store::Failure;

namespace {

const QString kStudent = QStringLiteral("student");
const QString kTeacher = QStringLiteral("teacher");

// A real picture of the given colour and format.
QByteArray picture(Qt::GlobalColor colour, const char* format = "PNG") {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 count(store::Database& db, const QString& table) {
    return db.query(QStringLiteral("SELECT count(*) FROM qbank_pictures.") + table).firstInt();
}

// A program folder on the server with no pictures left from another test.
struct Folder : fixture::ProgramFolder {
    Folder() { db->exec(QStringLiteral("DELETE FROM qbank_pictures.files; DELETE FROM qbank_pictures.contents")); }
};

// Runs the administrator's tool on this process's database; its exit code
// and what it wrote.
int serverTool(const QStringList& args, QString& output) {
    const fixture::TestServer& server = fixture::testServer();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QFileInfo(testpaths::appDir()).path() + QStringLiteral("/tools/qbank-server"),
            QStringList{QStringLiteral("--host"), server.host, QStringLiteral("--port"), QString::number(server.port),
                        QStringLiteral("--user"), fixture::kAdmin, QStringLiteral("--database"),
                        fixture::processDatabase()} +
                args);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) return -1;
    output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

store::Question withPicture(int id, const QString& stored) {
    store::Question q = fixture::numbered(id);
    q.picture = stored;
    return q;
}

}  // namespace

class TestServerPictures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void setupRunsAgain();
    void contentIsStoredOnce();
    void checksBeforeSending_data();
    void checksBeforeSending();
    void serverRefuses_data();
    void serverRefuses();
    void studentReadsAndWritesNone_data();
    void studentReadsAndWritesNone();
    void saveStoresThePicture();
    void failedPictureSavesNothing();
    void importAndUndoStoreThePictures();
    void renamedAndDeletedBank();
    void cacheFetchesAndMends();
    void programsShowTheServersPicture();
    void copyCarriesThePictures();
    void copyOutOverwritesNothing();
    void serverSetUpBefore();
    void toolCopiesThePictures();
};

void TestServerPictures::initTestCase() { QStandardPaths::setTestModeEnabled(true); }

// An existing server set up again keeps its pictures.
void TestServerPictures::setupRunsAgain() {
    Folder folder;
    store::ServerPictures(*folder.db).put(QStringLiteral("数学"), QStringLiteral("1.png"), picture(Qt::red));
    for (const QString& statement : store::server::setupStatements()) folder.db->exec(statement);
    QCOMPARE(store::ServerPictures(*folder.db).names(QStringLiteral("数学")), QStringList{"1.png"});
}

void TestServerPictures::contentIsStoredOnce() {
    Folder folder;
    auto teacher = fixture::serverConnection(kTeacher);
    const store::ServerPictures pictures(*teacher);
    const QByteArray red = picture(Qt::red);
    pictures.put(QStringLiteral("数学"), QStringLiteral("1.png"), red);
    pictures.put(QStringLiteral("物理"), QStringLiteral("7.png"), red);
    pictures.put(QStringLiteral("数学"), QStringLiteral("2.png"), red);
    QCOMPARE(count(*folder.db, "contents"), 1);
    QCOMPARE(count(*folder.db, "files"), 3);
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(red, QCryptographicHash::Sha256).toHex());
    QCOMPARE(pictures.hash(QStringLiteral("物理"), QStringLiteral("7.png")), std::optional(hash));
    QCOMPARE(pictures.content(hash), std::optional(red));
    // Replacing a picture points its name at the new content.
    const QByteArray blue = picture(Qt::blue, "JPEG");
    pictures.put(QStringLiteral("数学"), QStringLiteral("1.png"), blue);
    QCOMPARE(pictures.content(*pictures.hash(QStringLiteral("数学"), QStringLiteral("1.png"))), std::optional(blue));
    QCOMPARE(count(*folder.db, "contents"), 2);
    QCOMPARE(pictures.names(QStringLiteral("数学")), (QStringList{"1.png", "2.png"}));
}

void TestServerPictures::checksBeforeSending_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("problem");  // "" none
    QTest::newRow("png") << picture(Qt::red) << "";
    QTest::newRow("jpeg") << picture(Qt::red, "JPEG") << "";
    QTest::newRow("bmp") << picture(Qt::red, "BMP") << "";
    QTest::newRow("gif") << QByteArray("GIF89a\x01\x00\x01\x00") << "";
    QTest::newRow("text") << QByteArray("不是图片") << "不是 JPEG、PNG、BMP 或 GIF 图片";
    QTest::newRow("empty") << QByteArray() << "空的";
    QTest::newRow("too large") << QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(store::kMaxServerPictureBytes, 'x')
                               << "最大 32.0 MB";
}

void TestServerPictures::checksBeforeSending() {
    QFETCH(QByteArray, data);
    QFETCH(QString, problem);
    const auto found = store::serverPictureProblem(data);
    QCOMPARE(found.has_value(), !problem.isEmpty());
    if (found) QVERIFY2(found->contains(problem), qPrintable(*found));
}

// What the store never sends, the server refuses on its own (another tool,
// or a teacher at psql).
void TestServerPictures::serverRefuses_data() {
    QTest::addColumn<QString>("sql");
    const QString png = QString::fromLatin1(picture(Qt::red).toHex());
    QTest::newRow("hash of other data")
        << QStringLiteral("INSERT INTO qbank_pictures.contents VALUES (repeat('0', 64), '\\x%1')").arg(png);
    QTest::newRow("no picture") << QStringLiteral(
        "INSERT INTO qbank_pictures.contents SELECT encode(sha256('\\x414243'), 'hex'), '\\x414243'");
    QTest::newRow("a name out of the folder") << QStringLiteral(
        "INSERT INTO qbank_pictures.files SELECT '数学', '../../etc/x', hash FROM qbank_pictures.contents");
    QTest::newRow("a folder that is no folder")
        << QStringLiteral("INSERT INTO qbank_pictures.files SELECT '..', 'x.png', hash FROM qbank_pictures.contents");
    QTest::newRow("a content nobody has")
        << QStringLiteral("INSERT INTO qbank_pictures.files VALUES ('数学', '3.png', repeat('1', 64))");
    QTest::newRow("delete a content") << QStringLiteral("DELETE FROM qbank_pictures.contents");
    QTest::newRow("create a table") << QStringLiteral("CREATE TABLE qbank_pictures.mine (a int)");
}

void TestServerPictures::serverRefuses() {
    QFETCH(QString, sql);
    Folder folder;
    store::ServerPictures(*folder.db).put(QStringLiteral("数学"), QStringLiteral("1.png"), picture(Qt::red));
    auto teacher = fixture::serverConnection(kTeacher);
    QVERIFY_THROWS_EXCEPTION(DbError, teacher->exec(sql));
    QCOMPARE(count(*folder.db, "contents"), 1);
    QCOMPARE(count(*folder.db, "files"), 1);
}

void TestServerPictures::studentReadsAndWritesNone_data() {
    QTest::addColumn<QString>("sql");
    QTest::newRow("insert a content") << QStringLiteral(
        "INSERT INTO qbank_pictures.contents SELECT encode(sha256('\\x424d00'), 'hex'), '\\x424d00'");
    QTest::newRow("insert a name") << QStringLiteral(
        "INSERT INTO qbank_pictures.files SELECT '数学', '9.png', hash FROM qbank_pictures.contents");
    QTest::newRow("update a name") << QStringLiteral("UPDATE qbank_pictures.files SET name = '9.png'");
    QTest::newRow("update a content") << QStringLiteral("UPDATE qbank_pictures.contents SET data = data");
    QTest::newRow("delete a name") << QStringLiteral("DELETE FROM qbank_pictures.files");
    QTest::newRow("delete a content") << QStringLiteral("DELETE FROM qbank_pictures.contents");
    QTest::newRow("create a table") << QStringLiteral("CREATE TABLE qbank_pictures.mine (a int)");
}

// A real student login reads every picture and changes none.
void TestServerPictures::studentReadsAndWritesNone() {
    QFETCH(QString, sql);
    Folder folder;
    const QByteArray red = picture(Qt::red);
    store::ServerPictures(*folder.db).put(QStringLiteral("数学"), QStringLiteral("1.png"), red);
    auto student = fixture::serverConnection(kStudent);
    const store::ServerPictures pictures(*student);
    QCOMPARE(pictures.content(*pictures.hash(QStringLiteral("数学"), QStringLiteral("1.png"))), std::optional(red));
    try {
        student->exec(sql);
        QFAIL("the server took it");
    } catch (const DbError& e) {
        QCOMPARE(e.failure(), Failure::Rights);
        QVERIFY2(e.message().contains(QStringLiteral("“student”")), qPrintable(e.message()));
    }
    // The store's own write meets the same refusal.
    try {
        pictures.put(QStringLiteral("数学"), QStringLiteral("1.png"), picture(Qt::blue));
        QFAIL("the server took it");
    } catch (const DbError& e) {
        QCOMPARE(e.failure(), Failure::Rights);
    }
    QCOMPARE(count(*folder.db, "contents"), 1);
    QCOMPARE(pictures.hash(QStringLiteral("数学"), QStringLiteral("1.png")), std::optional(store::pictureHash(red)));
}

// The editor's save: the picture the row names in the data folder goes to
// the server with the row; a save that leaves the picture alone sends none.
void TestServerPictures::saveStoresThePicture() {
    Folder folder;
    const QString bank = fixture::addBank(*folder.db, QStringLiteral("数学"), 2);
    store::DataModule dm(folder.path(), fixture::serverConnect(kTeacher));
    const QByteArray red = picture(Qt::red);
    writeFile(folder.path() + QStringLiteral("/数学/3.png"), red);
    dm.bank(bank).save(withPicture(3, QStringLiteral("数学\\3.png")), store::SaveKind::New);
    const store::ServerPictures pictures(*folder.db);
    QCOMPARE(pictures.hash(QStringLiteral("数学"), QStringLiteral("3.png")), std::optional(store::pictureHash(red)));

    // A changed file under the same name replaces it at the next save.
    const QByteArray green = picture(Qt::green);
    writeFile(folder.path() + QStringLiteral("/数学/3.png"), green);
    dm.bank(bank).save(withPicture(3, QStringLiteral("数学/3.png")), store::SaveKind::Existing);
    QCOMPARE(pictures.hash(QStringLiteral("数学"), QStringLiteral("3.png")), std::optional(store::pictureHash(green)));
    // Without a new picture (the editor sends none) nothing is sent.
    writeFile(folder.path() + QStringLiteral("/数学/3.png"), red);
    dm.bank(bank).save(fixture::numbered(3), store::SaveKind::Existing);
    QCOMPARE(pictures.hash(QStringLiteral("数学"), QStringLiteral("3.png")), std::optional(store::pictureHash(green)));
    // A path naming no file of the data folder stays a path, as on the file.
    dm.bank(bank).save(withPicture(4, QStringLiteral("数学\\4.png")), store::SaveKind::New);
    QCOMPARE(pictures.hash(QStringLiteral("数学"), QStringLiteral("4.png")), std::nullopt);
    QCOMPARE(dm.bank(bank).read(QStringLiteral("4"))->picture, QStringLiteral("数学\\4.png"));
}

// A picture the server cannot take stops the save: neither row nor picture.
void TestServerPictures::failedPictureSavesNothing() {
    Folder folder;
    const QString bank = fixture::addBank(*folder.db, QStringLiteral("数学"), 2);
    store::DataModule dm(folder.path(), fixture::serverConnect(kTeacher));
    writeFile(folder.path() + QStringLiteral("/数学/3.png"), "no picture at all");
    try {
        dm.bank(bank).save(withPicture(3, QStringLiteral("数学\\3.png")), store::SaveKind::New);
        QFAIL("saved");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("不是 JPEG、PNG、BMP 或 GIF 图片")), qPrintable(e.message()));
    }
    QCOMPARE(store::Bank(*folder.db, bank).count(), 2);
    QCOMPARE(count(*folder.db, "files"), 0);
}

void TestServerPictures::importAndUndoStoreThePictures() {
    Folder folder;
    const QString bank = fixture::addBank(*folder.db, QStringLiteral("数学"), 0);
    store::DataModule dm(folder.path(), fixture::serverConnect(kTeacher));
    const QByteArray red = picture(Qt::red), blue = picture(Qt::blue);
    writeFile(folder.path() + QStringLiteral("/数学/1.png"), red);
    writeFile(folder.path() + QStringLiteral("/数学/2.jpg"), blue);
    {
        store::BankWriter writer(dm.bank(bank), store::WriteMode::Append);
        writer.add(withPicture(1, QStringLiteral("数学\\1.png")));
        writer.add(withPicture(2, QStringLiteral("数学\\2.jpg")));
        writer.add(fixture::numbered(3));
        writer.commit();
    }
    const store::ServerPictures pictures(*folder.db);
    QCOMPARE(pictures.names(QStringLiteral("数学")), (QStringList{"1.png", "2.jpg"}));
    // An import rolled back leaves no picture behind.
    writeFile(folder.path() + QStringLiteral("/数学/4.png"), red);
    {
        store::BankWriter writer(dm.bank(bank), store::WriteMode::Append);
        writer.add(withPicture(4, QStringLiteral("数学\\4.png")));
    }
    QCOMPARE(pictures.names(QStringLiteral("数学")), (QStringList{"1.png", "2.jpg"}));
    // An undo puts the row back with the picture file as it was then.
    const QList<store::StoredRow> rows = dm.bank(bank).rows(store::RowContent::Whole);
    writeFile(folder.path() + QStringLiteral("/数学/1.png"), blue);
    dm.bank(bank).restore({rows.first()});
    QCOMPARE(pictures.hash(QStringLiteral("数学"), QStringLiteral("1.png")), std::optional(store::pictureHash(blue)));
}

// Renaming a bank renames its pictures' folder in the mapping; deleting it
// drops the mapping, and the contents stay.
void TestServerPictures::renamedAndDeletedBank() {
    Folder folder;
    const QString bank = fixture::addBank(*folder.db, QStringLiteral("数学"), 1);
    fixture::addBank(*folder.db, QStringLiteral("物理"), 1);
    auto teacher = fixture::serverConnection(kTeacher);
    const store::ServerPictures pictures(*teacher);
    pictures.put(QStringLiteral("数学"), QStringLiteral("1.png"), picture(Qt::red));
    pictures.put(QStringLiteral("物理"), QStringLiteral("1.png"), picture(Qt::blue));
    store::Catalogue(*teacher).rename(bank, QStringLiteral("代数"));
    QCOMPARE(pictures.names(QStringLiteral("数学")), QStringList{});
    QCOMPARE(pictures.names(QStringLiteral("代数")), QStringList{"1.png"});
    // A rename that fails (its last step throws) keeps the mapping.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             store::Catalogue(*teacher).rename(QStringLiteral("代数"), QStringLiteral("几何"),
                                                               [] { throw std::runtime_error("folder"); }));
    QCOMPARE(pictures.names(QStringLiteral("代数")), QStringList{"1.png"});
    store::Catalogue(*teacher).remove(QStringLiteral("代数"));
    QCOMPARE(pictures.names(QStringLiteral("代数")), QStringList{});
    QCOMPARE(pictures.names(QStringLiteral("物理")), QStringList{"1.png"});
    QCOMPARE(count(*folder.db, "contents"), 2);
}

void TestServerPictures::cacheFetchesAndMends() {
    Folder folder;
    const QByteArray red = picture(Qt::red);
    store::ServerPictures(*folder.db).put(QStringLiteral("数学"), QStringLiteral("1.png"), red);
    auto student = fixture::serverConnection(kStudent);
    QTemporaryDir cacheDir;
    const store::PictureCache cache(*student, cacheDir.filePath(QStringLiteral("pictures")));
    const QString file = cache.file(QStringLiteral("数学\\1.png"));
    QCOMPARE(QFileInfo(file).fileName(), store::pictureHash(red) + QStringLiteral(".png"));
    QCOMPARE(readFile(file), red);
    // Damaged: fetched again; removed: fetched again.
    writeFile(file, "damaged");
    QCOMPARE(readFile(cache.file(QStringLiteral("数学/1.png"))), red);
    QFile::remove(file);
    QCOMPARE(readFile(cache.file(QStringLiteral("数学/1.png"))), red);
    // Names the server does not have, or that are no place in a folder.
    QCOMPARE(cache.file(QStringLiteral("数学\\2.png")), QString());
    QCOMPARE(cache.file(QStringLiteral("/etc/passwd")), QString());
    QCOMPARE(cache.file(QStringLiteral("数学\\..\\..\\1.png")), QString());
}

// The picture boxes look a stored path up on the server and in the program
// folder: the practice program the server first (the PCs may hold old
// copies), the editor its own folder first (where "插入图片" writes before the
// save), each falling back on the other; a paper gets the server's files.
void TestServerPictures::programsShowTheServersPicture() {
    Folder folder;
    const QByteArray red = picture(Qt::red), blue = picture(Qt::blue), green = picture(Qt::green);
    store::ServerPictures(*folder.db).put(QStringLiteral("数学"), QStringLiteral("1.png"), red);
    platform::setProgramFolderForTesting(folder.path());
    const auto local = [&folder](const QString& stored) { return store::resolvePicturePath(folder.path(), stored); };
    writeFile(folder.path() + QStringLiteral("/数学/1.png"), green);  // an old copy, or the editor's new one
    writeFile(folder.path() + QStringLiteral("/数学/2.png"), blue);   // not on the server
    store::DataModule dm(folder.path(), fixture::serverConnect(kStudent));
    {
        const platform::ServerPictureLookup lookup(dm, platform::ServerPictureLookup::Order::ServerFirst);
        const QString file = platform::storedPictureFile(QStringLiteral("数学\\1.png"));
        QVERIFY2(file.startsWith(store::defaultPictureCache()), qPrintable(file));
        QCOMPARE(readFile(file), red);
        QVERIFY(!platform::loadPicture(file).isNull());
        QCOMPARE(platform::storedPictureFile(QStringLiteral("数学\\2.png")), local(QStringLiteral("数学\\2.png")));
        QList<store::Question> paper{withPicture(1, QStringLiteral("数学\\1.png")),
                                     withPicture(2, QStringLiteral("数学\\2.png")), fixture::numbered(3)};
        platform::fetchServerPictures(paper);
        QCOMPARE(paper[0].picture, file);
        QCOMPARE(paper[1].picture, QStringLiteral("数学\\2.png"));
        QCOMPARE(paper[2].picture, QString());
    }
    {
        const platform::ServerPictureLookup lookup(dm, platform::ServerPictureLookup::Order::LocalFirst);
        QCOMPARE(platform::storedPictureFile(QStringLiteral("数学\\1.png")), local(QStringLiteral("数学\\1.png")));
        QFile::remove(local(QStringLiteral("数学\\1.png")));
        QCOMPARE(readFile(platform::storedPictureFile(QStringLiteral("数学\\1.png"))), red);
    }
    // Data modules ended in any order leave the one made last in force.
    {
        writeFile(local(QStringLiteral("数学\\1.png")), green);
        auto first =
            std::make_unique<platform::ServerPictureLookup>(dm, platform::ServerPictureLookup::Order::ServerFirst);
        const platform::ServerPictureLookup second(dm, platform::ServerPictureLookup::Order::LocalFirst);
        first.reset();
        QCOMPARE(platform::storedPictureFile(QStringLiteral("数学\\1.png")), local(QStringLiteral("数学\\1.png")));
    }
    // Without a lookup (the file): the program folder only.
    QCOMPARE(platform::storedPictureFile(QStringLiteral("数学\\1.png")), local(QStringLiteral("数学\\1.png")));
    platform::setProgramFolderForTesting(QString());
}

// copy-in takes the picture folders of the file's banks to the server (what
// is no picture stays behind, named), copy-out writes the server's into
// folders beside the new file.
void TestServerPictures::copyCarriesThePictures() {
    Folder server;
    server.db->exec(QStringLiteral("DELETE FROM list"));
    QTemporaryDir source;
    fixture::makeProgramFolder(source.path(), QStringLiteral("数学"), 2);
    const QByteArray red = picture(Qt::red), blue = picture(Qt::blue, "JPEG");
    writeFile(source.path() + QStringLiteral("/数学/1.png"), red);
    writeFile(source.path() + QStringLiteral("/数学/sub/2.jpg"), blue);
    writeFile(source.path() + QStringLiteral("/数学/Thumbs.db"), "not a picture");
    const QString file = source.path() + QStringLiteral("/data/tk.db");
    QCOMPARE(store::pictureFolderOf(file), QDir(source.path()).absolutePath());
    {
        store::Database from(file);
        const store::CopyReport report = store::copyDatabase(from, *server.db, {}, {store::pictureFolderOf(file), {}});
        QCOMPARE(report.pictures, 2);
        QCOMPARE(report.skippedPictures.size(), 1);
        QVERIFY2(report.skippedPictures.first().contains(QStringLiteral("Thumbs.db")),
                 qPrintable(report.skippedPictures.first()));
    }
    const store::ServerPictures pictures(*server.db);
    QCOMPARE(pictures.names(QStringLiteral("数学")), (QStringList{"1.png", "sub/2.jpg"}));
    QCOMPARE(pictures.content(*pictures.hash(QStringLiteral("数学"), QStringLiteral("sub/2.jpg"))),
             std::optional(blue));

    QTemporaryDir target;
    const QString out = target.filePath(QStringLiteral("备份.db"));
    {
        QFile schema(testpaths::sourceDir() + QStringLiteral("/data/schema.sql"));
        QVERIFY(schema.open(QIODevice::ReadOnly));
        store::Database to(out);
        to.exec(QString::fromUtf8(schema.readAll()));
        const store::CopyReport report = store::copyDatabase(*server.db, to, {}, {{}, store::pictureFolderOf(out)});
        QCOMPARE(report.pictures, 2);
    }
    QCOMPARE(readFile(target.filePath(QStringLiteral("数学/1.png"))), red);
    QCOMPARE(readFile(target.filePath(QStringLiteral("数学/sub/2.jpg"))), blue);
}

// A picture already at the target stops the copy out before anything is
// written; a copy that fails later takes its pictures away again.
void TestServerPictures::copyOutOverwritesNothing() {
    Folder server;
    fixture::addBank(*server.db, QStringLiteral("数学"), 1);
    fixture::addBank(*server.db, QStringLiteral("物理"), 1);
    store::ServerPictures(*server.db).put(QStringLiteral("数学"), QStringLiteral("1.png"), picture(Qt::red));
    store::ServerPictures(*server.db).put(QStringLiteral("物理"), QStringLiteral("1.png"), picture(Qt::blue));
    QFile schema(testpaths::sourceDir() + QStringLiteral("/data/schema.sql"));
    QVERIFY(schema.open(QIODevice::ReadOnly));
    const QString sql = QString::fromUtf8(schema.readAll());

    QTemporaryDir target;
    writeFile(target.filePath(QStringLiteral("物理/1.png")), "mine");
    {
        store::Database to(target.filePath(QStringLiteral("a.db")));
        to.exec(sql);
        try {
            store::copyDatabase(*server.db, to, {}, {{}, target.path()});
            QFAIL("copied");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("已经存在")), qPrintable(e.message()));
        }
        QVERIFY(store::Catalogue(to).banks().isEmpty());
    }
    QCOMPARE(readFile(target.filePath(QStringLiteral("物理/1.png"))), QByteArray("mine"));
    QVERIFY(!QFileInfo::exists(target.filePath(QStringLiteral("数学"))));

    // A target that already holds a bank of that name: the copy stops after
    // the check of names, before any picture.
    QTemporaryDir second;
    {
        store::Database to(second.filePath(QStringLiteral("b.db")));
        to.exec(sql);
        store::Catalogue(to).create(QStringLiteral("物理"));
        QVERIFY_THROWS_EXCEPTION(DbError, store::copyDatabase(*server.db, to, {}, {{}, second.path()}));
    }
    QVERIFY(!QFileInfo::exists(second.filePath(QStringLiteral("数学"))));
}

// A server laid out by an earlier version (no picture tables until its
// setup runs again) saves, renames and deletes as before; the rows keep
// their paths.
void TestServerPictures::serverSetUpBefore() {
    Folder folder;
    folder.db->exec(QStringLiteral("DROP SCHEMA qbank_pictures CASCADE"));
    const QString bank = fixture::addBank(*folder.db, QStringLiteral("数学"), 1);
    store::DataModule dm(folder.path(), fixture::serverConnect(kTeacher));
    writeFile(folder.path() + QStringLiteral("/数学/2.png"), picture(Qt::red));
    dm.bank(bank).save(withPicture(2, QStringLiteral("数学\\2.png")), store::SaveKind::New);
    QCOMPARE(dm.bank(bank).read(QStringLiteral("2"))->picture, QStringLiteral("数学\\2.png"));
    const QString renamed = dm.catalogue().rename(bank, QStringLiteral("代数"));
    dm.catalogue().remove(renamed);
    QVERIFY(dm.catalogue().banks().isEmpty());
    for (const QString& statement : store::server::setupStatements()) folder.db->exec(statement);
}

// qbank-server copy-in takes the picture folders beside data/ of the file,
// copy-out writes them beside the new file (or above its data/ folder).
void TestServerPictures::toolCopiesThePictures() {
    Folder server;
    QTemporaryDir source;
    fixture::makeProgramFolder(source.path(), QStringLiteral("化学"), 1);
    const QByteArray red = picture(Qt::red);
    writeFile(source.path() + QStringLiteral("/化学/1.png"), red);
    QString output;
    QCOMPARE(serverTool({QStringLiteral("copy-in"), source.path() + QStringLiteral("/data/tk.db")}, output), 0);
    QVERIFY2(output.contains(QStringLiteral("图片 1 张")), qPrintable(output));
    QTemporaryDir target;
    QVERIFY(QDir(target.path()).mkdir(QStringLiteral("data")));
    QCOMPARE(serverTool({QStringLiteral("copy-out"), target.path() + QStringLiteral("/data/tk.db")}, output), 0);
    QVERIFY2(output.contains(QStringLiteral("图片 1 张")), qPrintable(output));
    QCOMPARE(readFile(target.path() + QStringLiteral("/化学/1.png")), red);
    // Again into the same folder: the database file is there, nothing is overwritten.
    QVERIFY(QFile::remove(target.path() + QStringLiteral("/data/tk.db")));
    QCOMPARE(serverTool({QStringLiteral("copy-out"), target.path() + QStringLiteral("/data/tk.db")}, output), 1);
    QVERIFY2(output.contains(QStringLiteral("已经存在")), qPrintable(output));
    QVERIFY(!QFileInfo::exists(target.path() + QStringLiteral("/data/tk.db")));
}

QTEST_MAIN(TestServerPictures)
#include "tst_serverpictures.moc"
