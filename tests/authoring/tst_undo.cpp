// Deleting questions and taking deletions and overwrites back, with their
// picture files, and managing whole banks with their picture folders, on
// real program folders.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "authoring/logic/banks.h"
#include "authoring/logic/undo.h"
#include "store/backup.h"
#include "store/catalogue.h"
#include "store/results.h"
#include "tests/common/fixture.h"
#include "tests/common/hostilefs.h"

using authoring::UndoStep;

namespace {

// This one name is both the bank's name in the database and the name of its picture folder on
// disk, so the tests can check that the two move together.
const QString kBank = QStringLiteral("数学");

// A program folder with one bank in it. The helpers read the bank and the disk anew on each call,
// so a check made after an operation sees its result and not an older copy.
struct Folder {
    Folder() { fixture::addBank(*folder.db, kBank, 0); }

    // Question `id` with the picture file bank\<id>.png holding `content`.
    void addPictured(int id, const QByteArray& content, const QString& file = QString()) {
        // The row stores the picture with a backslash, as in 数学\1.png, while picture() builds the
        // path on disk with forward slashes. Passing `file` lets several questions name the same
        // picture.
        const QString name = file.isEmpty() ? QStringLiteral("%1.png").arg(id) : file;
        fixture::addQuestion(*folder.db, kBank,
                             fixture::numbered(id, QStringLiteral("单选题"), QStringLiteral("A"),
                                               QStringLiteral("默认"), kBank + QLatin1Char('\\') + name));
        write(name, content);
    }
    QString picture(const QString& name) const { return folder.path() + "/" + kBank + "/" + name; }
    void write(const QString& name, const QByteArray& content) const {
        // The picture folder comes into being with the first file written; mkpath also succeeds
        // when it is already there.
        QDir().mkpath(folder.path() + "/" + kBank);
        QFile f(picture(name));
        // qFatal ends the whole test program. QVERIFY would only return from this helper and let
        // the test go on without its file.
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) qFatal("cannot write");
    }
    QByteArray read(const QString& name) const {
        QFile f(picture(name));
        // The marker keeps a missing file apart from an empty one, which would read as an empty
        // array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    store::Bank bank() const { return folder.bank(kBank); }
    // The question must be in the bank, as the result of find() is dereferenced without a check.
    qint64 rowOf(const QString& id) const { return bank().find(id)->rowid; }

    fixture::ProgramFolder folder;
};

}  // namespace

// Runs the authoring operations on a real database and real files, then reads both back to
// compare. A deletion or overwrite is described by an UndoStep holding the earlier rows and the
// picture contents, and undo() applies it; the bank operations are checked through the backups
// they leave as well. The slots share no state, so they can run in any order or singly.
class TestUndo : public QObject {
    Q_OBJECT

private slots:
    // Three cases side by side: question 1 has a picture to itself, 2 and 3 name the same file,
    // and 4 names a file outside the program folder by its full path.
    void deleteTakesThePictureOnlyWhenItIsTheBanksAlone() {
        Folder f;
        f.addPictured(1, "one");
        f.addPictured(2, "shared", QStringLiteral("s.png"));
        f.addPictured(3, "shared", QStringLiteral("s.png"));
        QTemporaryDir outside;
        QFile elsewhere(outside.filePath("4.png"));
        QVERIFY(elsewhere.open(QIODevice::WriteOnly));
        elsewhere.write("outside");
        elsewhere.close();
        fixture::addQuestion(*f.folder.db, kBank, fixture::numbered(4, "单选题", "A", "默认", elsewhere.fileName()));

        QStringList problems;
        auto step = authoring::deleteQuestion(f.bank(), f.folder.path(), f.rowOf("1"), "1", problems);
        QVERIFY(step);
        QCOMPARE(step->pictures.size(), 1);
        // The step carries the bytes themselves, since the file is gone from disk and undo has no
        // other source for it here.
        QCOMPARE(*step->pictures[0].content, QByteArray("one"));
        QVERIFY(!QFile::exists(f.picture("1.png")));

        step = authoring::deleteQuestion(f.bank(), f.folder.path(), f.rowOf("2"), "2", problems);
        QVERIFY(step->pictures.isEmpty());  // 3 still names it
        QCOMPARE(f.read("s.png"), QByteArray("shared"));
        step = authoring::deleteQuestion(f.bank(), f.folder.path(), f.rowOf("4"), "4", problems);
        QVERIFY(step->pictures.isEmpty());  // not in the bank's folder
        QVERIFY(elsewhere.exists());
        // The three deletions append to the same list, so one check at the end covers them all.
        QVERIFY(problems.isEmpty());
        QCOMPARE(f.bank().ids(), QStringList{"3"});

        // A row gone meanwhile: nothing to delete.
        QVERIFY(!authoring::deleteQuestion(f.bank(), f.folder.path(), 999, "3", problems));
        // Question 3 exists but row 999 does not: a valid id with a stale row id must not delete
        // the question.
        QCOMPARE(f.bank().count(), 1);
    }

    void undoPutsRowAndPictureBack() {
        Folder f;
        f.addPictured(1, "one");
        fixture::addQuestion(*f.folder.db, kBank, fixture::numbered(2));
        const store::Question before = f.bank().read("1").value();
        QStringList problems;
        const UndoStep step = *authoring::deleteQuestion(f.bank(), f.folder.path(), f.rowOf("1"), "1", problems);
        // undo() returns the row ids of the rows it put back. Later lookups use these rather than
        // the row id from before the deletion.
        const QList<qint64> where = authoring::undo(f.bank(), step, problems);
        QCOMPARE(where.size(), 1);
        QCOMPARE(f.bank().find("1", where[0])->question, before);
        QCOMPARE(f.read("1.png"), QByteArray("one"));
        QVERIFY(problems.isEmpty());

        // The name taken by another picture since: the row comes back, the
        // other picture stays.
        const UndoStep again = *authoring::deleteQuestion(f.bank(), f.folder.path(), where[0], "1", problems);
        // The deletion has just removed 1.png, so this file stands for a different picture that
        // took the free name.
        f.write("1.png", "another");
        authoring::undo(f.bank(), again, problems);
        QCOMPARE(f.read("1.png"), QByteArray("another"));
        // The list was still empty after the first undo, so the single entry comes from the
        // second.
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems[0].contains(QStringLiteral("已被另一张图片占用")));
        QCOMPARE(f.bank().count(), 2);
    }

    // A picture that does not fit on the disk any more: the undo stops with
    // a message and changes nothing (no cut file), and works once there is
    // room again.
    void undoOnAFullDiskChangesNothing() {
        Folder f;
        const QString pictures = f.folder.path() + "/" + kBank;
        QVERIFY(QDir().mkpath(pictures));
        // The mount point must exist beforehand. Being declared after `f`, `fs` is also destroyed
        // before it, while the folder beneath is still there.
        hostilefs::SmallTmpfs fs(pictures, 64);
        if (!fs.mounted()) QSKIP(fs.skipReason());
        // The picture takes 15360 bytes and only 12288 are freed below, so writing it back can
        // begin but falls 3072 bytes short.
        const QByteArray content(15 * 1024, 'p');
        f.addPictured(1, content);
        QStringList problems;
        const UndoStep step = *authoring::deleteQuestion(f.bank(), f.folder.path(), f.rowOf("1"), "1", problems);
        QVERIFY(!QFile::exists(f.picture("1.png")));
        // Full, then 12 kB free.
        QVERIFY(fs.fill());
        QVERIFY(QFile::resize(f.picture("filler"), QFileInfo(f.picture("filler")).size() - 12 * 1024));

        QString message;
        // If undo() does not throw, `message` stays empty and the check after the block fails.
        try {
            authoring::undo(f.bank(), step, problems);
        } catch (const authoring::PictureError& e) {
            message = e.message();
        }
        QVERIFY2(message.contains(QStringLiteral("没有撤销任何内容")), qPrintable(message));
        QCOMPARE(f.bank().count(), 0);
        // Listing the whole folder also shows a half-written picture or a leftover temporary file,
        // which a check for 1.png alone could miss.
        QCOMPARE(hostilefs::entries(pictures), QStringList{"filler"});

        QVERIFY(QFile::remove(f.picture("filler")));
        // The same step is applied again: a failed undo leaves it usable.
        const QList<qint64> where = authoring::undo(f.bank(), step, problems);
        QCOMPARE(f.bank().find("1", where[0])->question.id, QStringLiteral("1"));
        QCOMPARE(f.read("1.png"), content);
        QCOMPARE(hostilefs::entries(pictures), QStringList{"1.png"});
        QVERIFY(problems.isEmpty());
    }

    // An overwrite is taken back: every row it changed, the picture it
    // replaced, and a picture it brought that no row names any more.
    void undoOfAnOverwrite() {
        Folder f;
        f.addPictured(1, "old");
        const store::StoredRow old = *f.bank().find("1");
        // The copy keeps the question's id, so saving it as Existing overwrites the row instead of
        // adding one.
        store::Question changed = old.question;
        changed.stem = QStringLiteral("改过的题目");
        changed.picture = kBank + QStringLiteral("\\1.jpg");
        const store::SaveOutcome saved = f.bank().save(changed, store::SaveKind::Existing);
        f.write("1.png", "new png");
        f.write("1.jpg", "new jpg");
        // The step is put together by hand from the rows save() reports as they were before. A
        // picture entry with content is written back; one with nullopt stands for a file that was
        // not there before and is removed.
        const UndoStep step{UndoStep::Kind::Overwritten,
                            saved.before,
                            {{f.picture("1.png"), QByteArray("old")}, {f.picture("1.jpg"), std::nullopt}},
                            -1};
        QStringList problems;
        QCOMPARE(authoring::undo(f.bank(), step, problems), QList<qint64>{old.rowid});
        QCOMPARE(f.bank().find("1")->question, old.question);
        // Here the file in the way is replaced, unlike after a deletion, where a different picture
        // under the same name is left alone.
        QCOMPARE(f.read("1.png"), QByteArray("old"));
        QVERIFY(!QFile::exists(f.picture("1.jpg")));
        QVERIFY(problems.isEmpty());
    }

    void stackKeepsTheLastSteps() {
        authoring::UndoStack stack;
        // The numbers run up to kDepth + 4 and the pops below expect 24 on top, which fits a depth
        // of 20: steps 0 to 4 drop out and 5 to 24 remain.
        for (int i = 0; i < authoring::UndoStack::kDepth + 5; ++i)
            stack.push({UndoStep::Kind::Deleted, {{i, store::Question{}}}, {}, i});
        QCOMPARE(stack.size(), authoring::UndoStack::kDepth);
        // Rewrites row id 24 to 99 inside the steps already held, so a step stays valid when its
        // row has moved.
        stack.moveRow(24, 99);
        QCOMPARE(stack.pop().rows[0].rowid, 99);
        QCOMPARE(stack.pop().listPosition, 23);
        // Big pictures push old steps out, but the last step always stays.
        const QByteArray big(authoring::UndoStack::kPictureBytes / 2 + 1, 'x');
        stack.push({UndoStep::Kind::Deleted, {}, {{"a", big}}, 1});
        stack.push({UndoStep::Kind::Deleted, {}, {{"b", big}}, 2});
        QCOMPARE(stack.size(), 1);
        // Twice the limit on its own, yet the step is kept, since the newest one is never dropped
        // for its size.
        stack.push({UndoStep::Kind::Deleted, {}, {{"c", QByteArray(authoring::UndoStack::kPictureBytes * 2, 'y')}}, 3});
        QCOMPARE(stack.size(), 1);
        QCOMPARE(stack.pop().listPosition, 3);
        QVERIFY(stack.isEmpty());
    }

    void renameTakesTheFolderAlong() {
        Folder f;
        f.addPictured(1, "one");
        // A result recorded under the old name shows later whether the ranking follows the rename.
        store::Results(*f.folder.db).add({"张三", kBank, 10, "优秀", 9, 1, "00:01:00"});
        QCOMPARE(authoring::renameBank(*f.folder.db, f.folder.path(), kBank, "高一数学"), QStringLiteral("高一数学"));
        QVERIFY(!QFileInfo::exists(f.folder.path() + "/" + kBank));
        QFile moved(f.folder.path() + "/高一数学/1.png");
        QVERIFY(moved.exists());
        // The folder is part of the stored picture path, so the rename has to rewrite the rows as
        // well as move the files.
        QCOMPARE(f.folder.bank("高一数学").read("1")->picture, QStringLiteral("高一数学\\1.png"));
        QCOMPARE(store::Results(*f.folder.db).ranking(store::RankingView::AllStudents, "", 10)[0][1],
                 QStringLiteral("高一数学"));
        QCOMPARE(store::backups(f.folder.dbPath()).size(), 1);
    }

    // Qt runs the test of the same name once for each row here, each time with a fresh Folder.
    // `blocked` says whether a folder called `to` is made beforehand; "wav" is refused even with
    // no such folder present.
    void renameThatCannotTakeTheFolderChangesNothing_data() {
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QString>("message");
        QTest::newRow("a folder of the new name") << "物理" << true << "已有名为“物理”的文件或文件夹";
        QTest::newRow("a name of the program's own") << "wav" << false << "不能用作图片文件夹的名称";
        QTest::newRow("a bank of that name") << "语文" << false << "已经存在";
    }
    void renameThatCannotTakeTheFolderChangesNothing() {
        QFETCH(QString, to);
        QFETCH(bool, blocked);
        QFETCH(QString, message);
        Folder f;
        f.addPictured(1, "one");
        store::Catalogue(*f.folder.db).create("语文");
        if (blocked) QDir().mkpath(f.folder.path() + "/" + to);
        try {
            authoring::renameBank(*f.folder.db, f.folder.path(), kBank, to);
            // Reached only if the rename went through; QFAIL then ends the test as failed.
            QFAIL("renamed");
        } catch (const store::DbError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QCOMPARE(store::Catalogue(*f.folder.db).banks(), (QStringList{kBank, "语文"}));
        QCOMPARE(f.read("1.png"), QByteArray("one"));
        // A successful rename leaves one backup. None here means the refusal comes before the
        // backup is taken.
        QVERIFY(store::backups(f.folder.dbPath()).isEmpty());
    }

    // A deleted bank's pictures are kept with the backup taken before, and
    // come back with the bank restored from it.
    void deletedBankComesBackWithItsPictures() {
        Folder f;
        f.addPictured(1, "one");
        // A second bank shows that the deletion takes only the one named.
        store::Catalogue(*f.folder.db).create("语文");
        QVERIFY(authoring::deleteBank(*f.folder.db, f.folder.path(), kBank).isEmpty());
        QCOMPARE(store::Catalogue(*f.folder.db).banks(), QStringList{"语文"});
        QVERIFY(!QFileInfo::exists(f.folder.path() + "/" + kBank));
        // Read before the restore adds another backup, so backups[0] keeps meaning the one taken
        // by the deletion.
        const QList<store::Backup> backups = store::backups(f.folder.dbPath());
        QCOMPARE(backups.size(), 1);
        QVERIFY(QFile::exists(store::picturesOfBackup(backups[0].path) + "/" + kBank + "/1.png"));

        int restored = 0;
        QVERIFY(authoring::restoreBankFromBackup(*f.folder.db, f.folder.path(), backups[0].path, kBank, &restored)
                    .isEmpty());
        QCOMPARE(restored, 1);
        QCOMPARE(f.read("1.png"), QByteArray("one"));
        QCOMPARE(f.bank().ids(), QStringList{"1"});
        // The restore was backed up too, and the backup it came from kept.
        QCOMPARE(store::backups(f.folder.dbPath()).size(), 2);
        QVERIFY(QFile::exists(backups[0].path));
    }

    // Twenty backups dated ahead (a clock that once ran ahead) do not take
    // the backup of a deleted bank: it comes back from it.
    void deletedBankAmongBackupsDatedAhead() {
        Folder f;
        f.addPictured(1, "one");
        const QString dir = store::backupFolder(f.folder.dbPath());
        // Serves only as a valid database file to copy. It is removed after the loop, leaving just
        // the copies dated ahead.
        const QString any = store::backupDatabase(*f.folder.db, "样本");
        // The day is padded to two digits, so the names run from tk-20990101-120000 upwards and
        // fill the number of backups kept exactly.
        for (int i = 1; i <= store::kBackupsKept; ++i)
            QVERIFY(QFile::copy(
                any, QStringLiteral("%1/tk-209901%2-120000-删除题库前.db").arg(dir).arg(i, 2, 10, QLatin1Char('0'))));
        QVERIFY(QFile::remove(any));
        QVERIFY(authoring::deleteBank(*f.folder.db, f.folder.path(), kBank).isEmpty());
        // The new backup must be listed first although the copies carry later dates.
        const store::Backup made = store::backups(f.folder.dbPath()).first();
        QCOMPARE(made.reason, QStringLiteral("删除题库前"));
        // The copies have the same reason in their names, so the year is what tells the new backup
        // from them.
        QVERIFY(made.time.date().year() < 2099);
        QVERIFY(authoring::restoreBankFromBackup(*f.folder.db, f.folder.path(), made.path, kBank).isEmpty());
        QCOMPARE(f.bank().ids(), QStringList{"1"});
        QCOMPARE(f.read("1.png"), QByteArray("one"));
    }

    void failedBackupStopsEveryStep() {
        Folder f;
        f.addPictured(1, "one");
        const QString backup = store::backupDatabase(*f.folder.db, "测试");
        // This also removes the file `backup` names, so the restore step has lost its source too;
        // the message expected from it is still the one about the failed backup.
        QDir(store::backupFolder(f.folder.dbPath())).removeRecursively();
        // A plain file under the folder's name keeps the backup folder from being created again.
        QFile blocker(store::backupFolder(f.folder.dbPath()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QList<std::function<void()>> steps{
            [&] { authoring::renameBank(*f.folder.db, f.folder.path(), kBank, "物理"); },
            [&] { authoring::deleteBank(*f.folder.db, f.folder.path(), kBank); },
            [&] { authoring::restoreWholeDatabase(*f.folder.db, backup); },
        };
        for (const auto& step : steps) {
            try {
                step();
                QFAIL("done without a backup");
            } catch (const store::DbError& e) {
                QVERIFY2(e.message().startsWith("无法备份数据库"), qPrintable(e.message()));
            }
        }
        // Checked once after all three steps: the bank is neither renamed nor deleted, and its
        // picture is where it was.
        QCOMPARE(store::Catalogue(*f.folder.db).banks(), QStringList{kBank});
        QCOMPARE(f.read("1.png"), QByteArray("one"));
    }
};

QTEST_GUILESS_MAIN(TestUndo)
#include "tst_undo.moc"
