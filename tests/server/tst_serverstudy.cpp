// The study records on the server: each login reaches only its own rows and
// a teacher reads the class's, tried as real logins; writes that could not
// reach the server kept in the spool and stored once, in order, after a
// restart; the records of the study file moved to the server once; the
// class's statistics read from the server.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "authoring/classstats.h"
#include "practice/logic/login.h"
#include "practice/logic/study.h"
#include "practice/logic/studyrules.h"
#include "store/catalogue.h"
#include "store/datamodule.h"
#include "store/pgstudy.h"
#include "store/study.h"
#include "store/studyqueue.h"
#include "store/studyspool.h"
#include "tests/common/engine.h"
#include "tests/common/fixture.h"
#include "tests/common/ownlogin.h"
#include "tests/common/ownserver.h"

using namespace store;

namespace {

const QString kBank = QStringLiteral("数学");

// The hash is taken from "题目" followed by the question's number, so an answer to "1" and a
// favourite made with stemHash("题目1") carry the same one. The day is a fixed number, and answers
// made without a time share the time 1000; pass `at` where the order in time matters.
StudyAnswer answer(const QString& question, bool right, const QString& student, qint64 at = 1000) {
    return StudyAnswer{at,       2460000, kBank,  student, question, stemHash(QStringLiteral("题目") + question),
                       "第一章", right,   "order"};
}

// The rule handed to record(): it gets one answer and changes the question's state in place. A
// first wrong answer turns an absent state into a count of 1, in the book. A right one leaves the
// count and the book mark as they were, but still stores a state where there was none.
void wrongCounts(const StudyAnswer& a, QuestionState& s) {
    WrongState w = s.wrong.value_or(WrongState{});
    if (!a.right) {
        ++w.wrongCount;
        w.inBook = true;
        w.lastWrong = a.at;
    }
    s.wrong = w;
}

using fixture::OwnLogin;

std::unique_ptr<StudyStore> studyOf(const OwnLogin& login) { return openStudyServer(login.settings(), login.password); }

// Gives the message of a DbError, or an empty string when nothing was thrown. Other exceptions
// pass through and fail the test, so a refusal by the database is not confused with some other
// failure.
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

// The count belongs to the statement just run, so it is read before anything else uses the
// connection. Row level security hides rows from an UPDATE or DELETE without raising an error,
// which is why the tests compare this count with 0 instead of waiting for a failure.
int changed(Database& db, const QString& sql) {
    db.exec(sql);
    return db.changes();
}

// Looks under kBank only and keeps the order in which eachAnswer hands the answers over, so a
// comparison with a list checks the order as well as the content.
QStringList answeredQuestions(StudyStore& study, const QString& student) {
    QStringList out;
    study.eachAnswer({kBank, student}, [&](const StudyAnswer& a) { out << a.question; });
    return out;
}

}  // namespace

class TestServerStudy : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function. The tests use the same login names, student
    // names and bank again and again, and their exact counts hold only on a database without the
    // rows of the test before.
    void init() { fixture::resetServerDatabase(); }
    void eachLoginReachesOnlyItsOwnRows();
    void sharedLoginKeepsNamesApartOnly();
    void teacherReadsTheClass();
    void studyEntriesFollowTheBank();
    void writesWaitInTheSpoolWhileTheServerIsAway();
    void recordsOfTheFileMovedOnce();
    void practiceRecordsOnTheServer();
};

void TestServerStudy::eachLoginReachesOnlyItsOwnRows() {
    const OwnLogin alice(QStringLiteral("s_alice"), server::kStudentRole);
    const OwnLogin bob(QStringLiteral("s_bob"), server::kStudentRole);
    {
        auto study = studyOf(alice);
        study->record({answer("1", false, "王芳")}, wrongCounts, OrderPosition{"2", 2});
        study->setFavourite(kBank, "王芳", {"1", stemHash("题目1"), "第一章"}, true, 5);
        study->addTest({1, kBank, "王芳", 1, 0, 1, "不及格", "00:01:00"});
        // Claiming an ID that is still free returns true. Bob claims the same "w-1" below; were
        // the IDs shared between logins, his claim would fail because of this one.
        study->batch([&] { QVERIFY(study->claimWrite("w-1")); });
    }
    // Bob, typing the same name, sees none of it through the store ...
    auto bobStudy = studyOf(bob);
    QCOMPARE(bobStudy->wrongBook(kBank, "王芳").size(), 0);
    QVERIFY(!bobStudy->isFavourite(kBank, "王芳", "1"));
    QVERIFY(!bobStudy->position(kBank, "王芳"));
    // Without a student's name the question covers the whole bank, so a 0 here also rules out rows
    // of Alice's under some other name.
    QCOMPARE(bobStudy->totals({kBank, std::nullopt}).answers, 0);
    QCOMPARE(bobStudy->tests({kBank, std::nullopt}).size(), 0);
    QVERIFY(bobStudy->students(kBank).isEmpty());
    // ... and his own writes under that name stay his.
    bobStudy->record({answer("1", false, "王芳")}, wrongCounts);
    bobStudy->batch([&] { QVERIFY(bobStudy->claimWrite("w-1")); });  // IDs are per login
    QCOMPARE(bobStudy->wrongBook(kBank, "王芳")[0].state.wrongCount, 1);

    // Nor by SQL of his own: nothing of Alice's to read, change or delete,
    // and no row can be written in her name.
    auto db = bob.connect();
    for (const QString table : {"answers", "wrong_book", "reviews", "favourites", "tests", "positions", "writes"}) {
        QCOMPARE(db->query(QStringLiteral("SELECT count(*) FROM qbank_study.%1 WHERE login <> session_user").arg(table))
                     .firstInt(),
                 0);
        // Setting login to itself would leave a row valid for its owner. The 0 therefore shows
        // that the row could not be reached, not that a new value was turned down.
        QCOMPARE(
            changed(
                *db,
                QStringLiteral("UPDATE qbank_study.%1 SET login = login WHERE login = '%2'").arg(table, alice.name)),
            0);
        QCOMPARE(changed(*db, QStringLiteral("DELETE FROM qbank_study.%1 WHERE login = '%2'").arg(table, alice.name)),
                 0);
    }
    // This one must raise an error, unlike the updates above: Bob's own wrong_book row, recorded
    // earlier in this test, is within his reach, and only its new login is refused. Without that
    // row the statement would touch nothing and end without an error.
    QVERIFY(!errorOf([&] {
                 db->exec(QStringLiteral("UPDATE qbank_study.wrong_book SET login = '%1'").arg(alice.name));
             }).isEmpty());
    QVERIFY(!errorOf([&] {
                 db->exec(QStringLiteral("INSERT INTO qbank_study.answers(login, at, day, bank, student, question, "
                                         "stem_hash, chapter, correct, mode) VALUES ('%1', 1, 1, '数学', '王芳', '9', "
                                         "'h', 'c', 0, 'order')")
                              .arg(alice.name));
             }).isEmpty());
    // The name of the group role is no more acceptable as an owner than another login. The two
    // statements after it are refused for the statement itself: a student may neither call
    // bank_dropped nor switch the row rules off, which PostgreSQL leaves to the table's owner.
    QVERIFY(!errorOf([&] { db->exec("UPDATE qbank_study.answers SET login = 'qbank_student'"); }).isEmpty());
    QVERIFY(!errorOf([&] { db->exec("SELECT qbank_study.bank_dropped('数学')"); }).isEmpty());
    QVERIFY(!errorOf([&] { db->exec("ALTER TABLE qbank_study.answers DISABLE ROW LEVEL SECURITY"); }).isEmpty());
    // A role switched to inside the session does not change whose rows they are.
    db->exec("SET ROLE qbank_student");
    // SET ROLE changes current_user but not session_user. The single row is Bob's own answer; 0
    // would mean he lost sight of it, and 2 that Alice's came into view.
    QCOMPARE(db->query("SELECT count(*) FROM qbank_study.answers").firstInt(), 1);
    db->exec("RESET ROLE");

    // Alice's rows are as she left them.
    auto again = studyOf(alice);
    QCOMPARE(again->wrongBook(kBank, "王芳").size(), 1);
    QCOMPARE(again->wrongBook(kBank, "王芳")[0].state.wrongCount, 1);
    QVERIFY(again->isFavourite(kBank, "王芳", "1"));
    QCOMPARE(again->totals({kBank, "王芳"}).answers, 1);
}

void TestServerStudy::sharedLoginKeepsNamesApartOnly() {
    // One login for the class: the typed names keep the records apart, but
    // every program of that login could read them all.
    const OwnLogin room(QStringLiteral("s_room"), server::kStudentRole);
    auto study = studyOf(room);
    study->record({answer("1", false, "甲")}, wrongCounts);
    study->record({answer("2", false, "乙")}, wrongCounts);
    QCOMPARE(study->wrongBook(kBank, "甲").size(), 1);
    QCOMPARE(study->wrongBook(kBank, "甲")[0].question, QString("1"));
    // 甲 was recorded first, yet 乙 is expected first: the list follows the characters' code points
    // (U+4E59 before U+7532), not the order of recording.
    QCOMPARE(study->students(kBank), QStringList({"乙", "甲"}));
}

void TestServerStudy::teacherReadsTheClass() {
    const OwnLogin alice(QStringLiteral("s_alice"), server::kStudentRole);
    const OwnLogin bob(QStringLiteral("s_bob"), server::kStudentRole);
    const OwnLogin teacher(QStringLiteral("t_chen"), server::kTeacherRole);
    {
        auto admin = fixture::serverConnection();
        fixture::addBank(*admin, kBank, 3);
    }
    // Four answers in all: question 1 wrong by both students, question 2 right once, question 3
    // wrong once. The counts below rest on these. Each store is a temporary that closes at the end
    // of its statement.
    studyOf(alice)->record({answer("1", false, "王芳"), answer("2", true, "王芳")}, wrongCounts);
    studyOf(bob)->record({answer("1", false, "李雷"), answer("3", false, "李雷")}, wrongCounts);

    auto db = teacher.connect();
    auto study = openStudyServer(*db);
    QCOMPARE(study->students(kBank), QStringList({"李雷", "王芳"}));
    QCOMPARE(study->totals({kBank, std::nullopt}).answers, 4);
    // A teacher reads the class's rows but changes none of them.
    QCOMPARE(changed(*db, "UPDATE qbank_study.answers SET correct = 1"), 0);
    // The statement itself is accepted and finds no row to change. Had the server raised an error
    // instead, the DbError would leave the test function and fail it.
    QCOMPARE(changed(*db, "DELETE FROM qbank_study.wrong_book"), 0);

    // The class's statistics in the teacher's program.
    store::Connect how;
    how.server = teacher.settings();
    // The lambda holds the login by reference, so the login has to outlive the DataModule that may
    // ask for the password; it is declared earlier and is therefore destroyed later.
    how.askPassword = [&](const ServerSettings&, const QString&) { return std::optional<QString>(teacher.password); };
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath("data"));
    DataModule dataModule(folder.path(), how);
    QVERIFY2(dataModule.isOpen(), qPrintable(dataModule.openError()));
    authoring::ClassStats stats;
    const auto why = authoring::readClassStats(dataModule, kBank, stats);
    // An empty result means success. The message is guarded because there is no text to read in
    // that case.
    QVERIFY2(!why, qPrintable(why ? why->text : QString()));
    QCOMPARE(stats.answers(), 4);
    QCOMPARE(stats.students().size(), 2);
    const QList<authoring::StatLine> questions = stats.questions();
    QCOMPARE(questions[0].key, QString("1"));  // wrong twice, by two students
    QCOMPARE(questions[0].students, 2);
    QCOMPARE(questions[0].wrong, 2);
    // answer() gives each question the same chapter, so the four answers fall into one line.
    QCOMPARE(stats.chapters().size(), 1);

    // A bank nobody answered says so, as on the file.
    const auto none = authoring::readClassStats(dataModule, "没有的题库", stats);
    // Here a value is the wanted outcome: it carries the reason why there are no statistics.
    QVERIFY(none);
}

void TestServerStudy::studyEntriesFollowTheBank() {
    const OwnLogin alice(QStringLiteral("s_alice"), server::kStudentRole);
    const OwnLogin teacher(QStringLiteral("t_chen"), server::kTeacherRole);
    auto db = teacher.connect();
    Catalogue(*db).create(kBank);
    Catalogue(*db).create("物理");
    studyOf(alice)->record({answer("1", false, "王芳")}, wrongCounts, OrderPosition{"2", 2});
    {
        // Left under a name no bank has now (a bank deleted before entries
        // went with it): they do not mix with the renamed bank's.
        auto admin = fixture::serverConnection();
        // Written over the admin's connection, as the row has to name a bank that is not in the
        // catalogue. It belongs to Alice and uses the name the bank is about to get, so a rename
        // that merely changed names would merge it with her own entries.
        admin->exec(QStringLiteral("INSERT INTO qbank_study.answers(login, at, day, bank, student, question, "
                                   "stem_hash, chapter, correct, mode) VALUES ('%1', 1, 1, '代数', '王芳', '7', 'h', "
                                   "'c', 0, 'order')")
                        .arg(alice.name));
    }
    // Run on the teacher's connection, although a plain UPDATE by a teacher changes none of the
    // students' rows. The rename must still carry Alice's entries to the new name.
    Catalogue(*db).rename(kBank, "代数");
    auto study = studyOf(alice);
    QCOMPARE(study->wrongBook(kBank, "王芳").size(), 0);
    QCOMPARE(study->wrongBook("代数", "王芳").size(), 1);
    QCOMPARE(study->position("代数", "王芳"), (OrderPosition{"2", 2}));
    QCOMPARE(answeredQuestions(*study, "王芳").size(), 0);
    // The one answer is question 1, moved with its bank. If the leftover answer to question 7 had
    // stayed, the total would be 2.
    QCOMPARE(study->totals({"代数", "王芳"}).answers, 1);
    Catalogue(*db).remove("代数");
    QCOMPARE(study->totals({"代数", "王芳"}).answers, 0);
    QVERIFY(study->wrongBook("代数", "王芳").isEmpty());
    QVERIFY(!study->position("代数", "王芳"));
}

void TestServerStudy::writesWaitInTheSpoolWhileTheServerIsAway() {
    const fixture::OwnServer server;
    QVERIFY(server.ready());
    const ServerSettings student = *server.connect(QStringLiteral("student")).server;
    QTemporaryDir spoolDir;
    // The folders spool/k do not exist yet, so the spool has to make them before it can keep a
    // write.
    const QString spool = spoolDir.filePath("spool/k/study.jsonl");
    QStringList failures;
    // The writing side of a run of the program.
    const auto run = [&] {
        // The queue is given a way to open its store rather than an open one, since the server may
        // be away when it starts. `failures` is compared only after the queues that could add to
        // it have ended.
        return std::make_unique<StudyQueue>(
            [&] {
                return openSpooledStudy([student] { return openStudyServer(student, {}); }, spool,
                                        practice::studyRulesNamed);
            },
            [&](const QString& why) { failures << why; });
    };
    const practice::WrongBookRule rule;
    const auto record = [&](StudyQueue& q, int i) {
        // Captured by value, because the queue may run the write after this call has returned. The
        // number serves as the question and as the time, so the order of recording is also the
        // order in time.
        q.push([=](StudyStore& s) {
            s.record({answer(QString::number(i), false, "张三", i)}, practice::studyRules(rule));
        });
    };
    {
        auto q = run();
        record(*q, 1);
        q->waitWritten();
        QCOMPARE(spooledStudyWrites(spool), 0);
        QVERIFY(server.stop());
        for (int i = 2; i <= 5; ++i) {
            record(*q, i);
            q->waitWritten();  // one write each
        }
        // Writes 2 to 5. Waiting after each push keeps them apart; pushed in one go they could be
        // stored together, and the number of waiting writes would no longer be certain.
        QCOMPARE(spooledStudyWrites(spool), 4);
        // Pushed without waiting: the end of the queue at the closing brace has to bring it into
        // the spool, which makes the count 5.
        q->push([](StudyStore& s) { s.setFavourite(kBank, "张三", {"3", stemHash("题目3"), "第一章"}, true, 9); });
    }  // the program ends with the server away
    QCOMPARE(spooledStudyWrites(spool), 5);
    QVERIFY(server.start());
    // Taken before the next start empties the spool. These same five writes are put back further
    // down, as if the server had stored them and its answer had not arrived.
    const QByteArray kept = [&] {
        QFile f(spool);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
        auto q = run();  // the next start makes the waiting writes first
        record(*q, 6);
        q->waitWritten();
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QCOMPARE(spooledStudyWrites(spool), 0);
    auto reader = openStudyServer(student, {});
    // Three ways in one order: 1 went straight to the server, 2 to 5 waited in the spool, and 6
    // was pushed after the restart. If a new write could overtake the waiting ones, 6 would come
    // before 2.
    QCOMPARE(answeredQuestions(*reader, "张三"), QStringList({"1", "2", "3", "4", "5", "6"}));
    QVERIFY(reader->isFavourite(kBank, "张三", "3"));
    QCOMPARE(reader->wrongBook(kBank, "张三").size(), 6);
    QCOMPARE(reader->wrongBook(kBank, "张三")[0].state.wrongCount, 1);

    // Writes that reached the server though their answer was lost, sent
    // again: each stored once.
    {
        // Opening with WriteOnly empties the file first. The block closes it again, so the bytes
        // are on the disk before the next queue reads them.
        QFile f(spool);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kept);
    }
    // Starting a queue and ending it at once is enough to send the waiting writes; no new write is
    // needed to set them going.
    run().reset();
    QCOMPARE(spooledStudyWrites(spool), 0);
    QCOMPARE(answeredQuestions(*reader, "张三"), QStringList({"1", "2", "3", "4", "5", "6"}));
    QCOMPARE(reader->wrongBook(kBank, "张三")[0].state.wrongCount, 1);
}

void TestServerStudy::recordsOfTheFileMovedOnce() {
    const OwnLogin alice(QStringLiteral("s_alice"), server::kStudentRole);
    {
        auto admin = fixture::serverConnection();
        fixture::addBank(*admin, kBank, 3);
    }
    QTemporaryDir data;
    QVERIFY(QDir(data.path()).mkpath("data"));
    {
        auto file = openStudyStore(data.path());
        file->record({answer("1", false, "王芳", 1), answer("2", true, "王芳", 2)}, wrongCounts, OrderPosition{"3", 3});
        file->setFavourite(kBank, "王芳", {"2", stemHash("题目2"), "第一章"}, true, 4);
        file->addTest({5, kBank, "王芳", 2, 1, 1, "不及格", "00:01:00"});
        // An answer by somebody else in the same file. It must stay behind when 王芳's records move,
        // which the list of students on the server checks later.
        file->record({answer("1", false, "别人")}, wrongCounts);
    }
    QTemporaryDir user;
    store::Connect how;
    how.server = alice.settings();
    how.askPassword = [&](const ServerSettings&, const QString&) { return std::optional<QString>(alice.password); };
    DataModule dm(data.path(), how);
    QVERIFY2(dm.isOpen(), qPrintable(dm.openError()));
    practice::Login login(dm);
    QString problem;
    // The name is typed with blanks around it, while the file's records stand under "王芳". The move
    // finds them only if the login trims the name.
    QVERIFY(login.open(kBank, " 王芳 ", &problem));

    // One call stands for one run of the program: a new Study is opened, makes its offer and is
    // gone on return. What must be remembered between runs can therefore only come from the user's
    // folder.
    const auto session = [&](const std::function<bool(const QString&)>& ask) {
        practice::Study study(login);
        study.open(dm);
        // QVERIFY leaves its function with a plain return, which does not fit a lambda that
        // returns a value, so this check ends the program instead.
        if (!study.available()) qFatal("the study store on the server is not available");
        return study.offerMove(data.path(), user.path(), dm.studyServerKey(), ask);
    };
    QStringList asked;
    // Declined: asked once, never again.
    QVERIFY(!session([&](const QString& q) {
        asked << q;
        return false;
    }));
    // This run would agree if it were asked. That it still moves nothing shows that the earlier
    // refusal was remembered.
    QVERIFY(!session([&](const QString& q) {
        asked << q;
        return true;
    }));
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].contains("王芳"), qPrintable(asked[0]));
    QVERIFY(openStudyServer(alice.settings(), alice.password)->students(kBank).isEmpty());

    // Another server key (another login or server) is asked anew; accepted,
    // the student's records go over in one piece, the file stays with a copy.
    QFile::remove(user.path() + "/spool/study-moves");
    const std::optional<QString> told = session([](const QString&) { return true; });
    QVERIFY(told);
    QVERIFY2(told->contains("已转移"), qPrintable(*told));
    const QStringList copies = QDir(data.path() + "/data").entryList({"study-*.db"});
    QCOMPARE(copies.size(), 1);
    QVERIFY(QFile::exists(studyPath(data.path())));
    auto onServer = openStudyServer(alice.settings(), alice.password);
    QCOMPARE(onServer->students(kBank), QStringList{"王芳"});
    QCOMPARE(answeredQuestions(*onServer, "王芳"), QStringList({"1", "2"}));
    // Question 2 was answered right and so is not in the book, although both answers were moved.
    QCOMPARE(onServer->wrongBook(kBank, "王芳").size(), 1);
    QVERIFY(onServer->isFavourite(kBank, "王芳", "2"));
    QCOMPARE(onServer->position(kBank, "王芳"), (OrderPosition{"3", 3}));
    QCOMPARE(onServer->tests({kBank, "王芳"}).size(), 1);
    // Once moved, not offered again.
    QVERIFY(!session([](const QString&) {
        qFatal("asked twice");
        return true;
    }));
    // Still the two answers moved before. A second move would have made them 4, and the other
    // student's answer would have made them 3.
    QCOMPARE(onServer->totals({kBank, "王芳"}).answers, 2);
}

void TestServerStudy::practiceRecordsOnTheServer() {
    const OwnLogin alice(QStringLiteral("s_alice"), server::kStudentRole);
    {
        auto admin = fixture::serverConnection();
        fixture::addBank(*admin, kBank, 3);
    }
    QTemporaryDir data;
    QVERIFY(QDir(data.path()).mkpath("data"));
    store::Connect how;
    how.server = alice.settings();
    how.askPassword = [&](const ServerSettings&, const QString&) { return std::optional<QString>(alice.password); };
    DataModule dm(data.path(), how);
    QVERIFY2(dm.isOpen(), qPrintable(dm.openError()));
    practice::Login login(dm);
    QString problem;
    QVERIFY(login.open(kBank, "王芳", &problem));
    {
        practice::Study study(login);
        study.open(dm);
        QVERIFY(study.recording());
        study.recordAnswer("2", login.question("2"), false, practice::AskedBy::Order);
        study.setFavourite("3", login.question("3"), true);
        // Asked while the session that wrote the answer is still open, so a read has to take in
        // the writes made just before it.
        QCOMPARE(study.wrongBook().size(), 1);  // read back from the server
        QVERIFY(study.isFavourite("3"));
    }
    QVERIFY(!QFile::exists(studyPath(data.path())));  // nothing on the PC
    // Opened after the Study has ended with its block, on a separate connection, so what it finds
    // is stored on the server and not merely held in the session's memory.
    auto onServer = openStudyServer(alice.settings(), alice.password);
    QCOMPARE(onServer->wrongBook(kBank, "王芳").size(), 1);
    QCOMPARE(onServer->wrongBook(kBank, "王芳")[0].question, QString("2"));
    QVERIFY(onServer->isFavourite(kBank, "王芳", "3"));
}

// Makes the main() that runs the private slots in turn. The moc output is included below because
// the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(TestServerStudy)
#include "tst_serverstudy.moc"
