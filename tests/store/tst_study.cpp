// The study store, on its SQLite file and on the server (the same tests):
// its tables made once, answers recorded with the rules' effect on the book
// and the schedule in one transaction, entries of a question whose ID now
// holds another stem left out, the listings and tallies, and files it must
// not use; and the queue that writes it on a thread of its own.

#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "store/database.h"
#include "store/pgstudy.h"
#include "store/study.h"
#include "store/studyqueue.h"
#include "tests/common/engine.h"
#include "tests/common/hostilefs.h"

using namespace store;

namespace {

// The quotes in the bank and the student's name go through every statement of these tests, so a
// value pasted in without escaping would show at once.
const QString kBank = QStringLiteral("八年级'科学'");
const QString kStudent = QStringLiteral("O'Brien \"小明\"");

// Builds one answer whose stem hash follows from the question's ID, so the same ID means the same
// stem unless a test changes the hash.
StudyAnswer answer(const QString& question, bool right, qint64 day = 2460000, const QString& chapter = "第一章",
                   const QString& student = kStudent) {
    StudyAnswer a;
    // The time is derived from the day alone, so answers of one day are equally old and their
    // entries tie wherever the time decides the order.
    a.at = day * 1000;
    a.day = day;
    a.bank = kBank;
    a.student = student;
    a.question = question;
    a.stemHash = stemHash(QStringLiteral("题目") + question);
    a.chapter = chapter;
    a.right = right;
    a.mode = QStringLiteral("order");
    return a;
}

// Rules for the tests: a wrong answer counts into the book, a right one
// into the streak; the schedule takes the day of the last answer.
void countingRules(const StudyAnswer& a, QuestionState& s) {
    // A question without an entry starts from the default state. The entry is written back for a
    // right answer too, so a question can have a streak without being in the book.
    WrongState w = s.wrong.value_or(WrongState{});
    if (a.right) {
        ++w.streak;
    } else {
        ++w.wrongCount;
        w.streak = 0;
        w.inBook = true;
        w.lastWrong = a.at;
    }
    s.wrong = w;
    // A right answer takes the question off the schedule. A wrong one puts it at stage 0, due the
    // day after: answered on day 2460000, due on 2460001.
    if (a.right && s.review)
        s.review.reset();
    else if (!a.right)
        s.review = ReviewState{0, a.day + 1};
}

// Runs the function and returns the message of a DbError, or an empty text if nothing was thrown.
// Exceptions of other kinds pass through.
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

}  // namespace

class TestStudy : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row. Replacing the temporary
    // folder deletes the old one with its files; on the server the database is reset instead.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        if (fixture::onServer()) fixture::resetServerDatabase();
    }
    void createdOnceAndKept();
    void recordingAppliesTheRules();
    void anotherStemStartsAfresh();
    void oneTransactionForATest();
    void namesAreTrimmed();
    void favouritesAndForgetting();
    void orderPosition();
    void tiesInNumericOrder();
    void talliesByScope();
    void testsWithDates();
    void unusableFiles_data();
    void unusableFiles();
    void readOnlyFileIsReadable();
    void batchIsOneTransaction();
    void queueWritesInOrder();
    void failedWriteLosesOnlyItself();
    void endingTheQueueWritesEverything();

private:
    // The store under test: the file, or this process's server database.
    std::unique_ptr<StudyStore> open() const {
        if (fixture::onServer())
            return openStudyServer(fixture::serverSettings(fixture::kAdmin, fixture::processDatabase()), {});
        return openStudyFile(path());
    }
    // Makes a queue that opens its own store, apart from any that open() returns. The list of
    // failures must outlive the queue, as the callback holds only a pointer to it.
    std::unique_ptr<StudyQueue> queue(QStringList* failures = nullptr) {
        // The path is copied into the opener, so the opener keeps no hold on the test object.
        const QString file = path();
        return std::make_unique<StudyQueue>(
            [file]() -> std::unique_ptr<StudyStore> {
                if (fixture::onServer())
                    return openStudyServer(fixture::serverSettings(fixture::kAdmin, fixture::processDatabase()), {});
                // Unlike open(), this asks for OnSync, which lets a test tell written from
                // durable.
                return openStudyFile(file, StudySync::OnSync);
            },
            [failures](const QString& why) {
                if (failures) *failures << why;
            });
    }
    QString path() const { return m_dir->filePath("study.db"); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStudy::createdOnceAndKept() {
    QCOMPARE(studyPath("/x"), QString("/x/data/study.db"));
    QCOMPARE(stemHash("题目").size(), 16);
    // A single trailing blank changes the hash, so the caller has to pass the same text each time.
    QVERIFY(stemHash("题目") != stemHash("题目 "));
    {
        auto study = open();
        QVERIFY(!study->readOnly());
        // The store is closed at the end of this block, so what is read afterwards comes from
        // storage and not from an object still open.
        study->record({answer("1", false)}, countingRules);
    }
    auto again = open();
    QCOMPARE(again->wrongBook(kBank, kStudent).size(), 1);
    if (fixture::onServer()) return;
    Database db(path());
    // Version 1 marks the file's layout; unusableFiles writes a higher one to stand for a newer
    // program.
    QCOMPARE(db.query("PRAGMA user_version").firstInt(), 1);
}

void TestStudy::recordingAppliesTheRules() {
    auto study = open();
    // One call carries the whole sequence, and the rules see each answer in turn. "2" is wrong and
    // then right, so its second answer has to find the state its first one left.
    study->record({answer("1", false), answer("2", false), answer("2", true), answer("3", true)}, countingRules);
    const QList<WrongEntry> book = study->wrongBook(kBank, kStudent);
    // "2" is still in the book after its right answer, because the rules used here do not take a
    // question out.
    QCOMPARE(book.size(), 2);  // "3" has an entry (its streak) but was never in the book
    QStringList inBook;
    for (const WrongEntry& e : book) {
        if (e.question == "3") QVERIFY(false);
        inBook << e.question;
    }
    QCOMPARE(inBook.size(), 2);
    QCOMPARE(book[0].state.wrongCount, 1);
    const QList<ReviewEntry> reviews = study->reviews(kBank, kStudent);
    QCOMPARE(reviews.size(), 1);  // "2" left the schedule with its right answer
    QCOMPARE(reviews[0].question, QString("1"));
    QCOMPARE(reviews[0].state.dueDay, 2460001);
    QCOMPARE(reviews[0].chapter, QString("第一章"));

    // Leaving the book hides the entry but keeps its count, which the next wrong answer continues
    // from 1 to 2.
    study->leaveWrongBook(kBank, kStudent, {"1"});
    QCOMPARE(study->wrongBook(kBank, kStudent).size(), 1);
    study->record({answer("1", false)}, countingRules);
    const QList<WrongEntry> back = study->wrongBook(kBank, kStudent);
    QCOMPARE(back.size(), 2);
    // All answers here are of the same day, so "1" and "2" tie on the time and the lower number
    // comes first.
    QCOMPARE(back[0].question, QString("1"));  // last wrong first
    QCOMPARE(back[0].state.wrongCount, 2);     // the times wrong go on counting
}

void TestStudy::anotherStemStartsAfresh() {
    auto study = open();
    // Two wrong answers bring the count to 2 under the first stem, so a state carried over by
    // mistake would be visible.
    study->record({answer("7", false), answer("7", false)}, countingRules);
    StudyAnswer reused = answer("7", false);
    reused.stemHash = stemHash("导入后的另一道题");
    QList<std::optional<WrongState>> seen;
    // The state is noted before the rules change it. It has to be empty, although an entry with
    // this ID is stored.
    study->record({reused}, [&](const StudyAnswer& a, QuestionState& s) {
        seen << s.wrong;
        countingRules(a, s);
    });
    QCOMPARE(seen.size(), 1);
    QVERIFY(!seen[0]);
    const QList<WrongEntry> book = study->wrongBook(kBank, kStudent);
    QCOMPARE(book.size(), 1);
    // 1 and not 3: the entry was begun again under the new stem's hash and replaced the old one.
    QCOMPARE(book[0].state.wrongCount, 1);
    QCOMPARE(book[0].stemHash, reused.stemHash);
}

void TestStudy::oneTransactionForATest() {
    auto study = open();
    int calls = 0;
    const QString why = errorOf([&] {
        study->record({answer("1", false), answer("2", false)}, [&](const StudyAnswer& a, QuestionState& s) {
            // The failure comes while the second answer is being handled, after the first has
            // already gone through the rules.
            if (++calls == 2) throw DbError("中途失败");
            countingRules(a, s);
        });
    });
    // The exception leaves record() with its own message, not wrapped in another.
    QCOMPARE(why, QString("中途失败"));
    QCOMPARE(study->totals({kBank, kStudent}).answers, 0);  // nothing of the first answer stayed
    QCOMPARE(study->wrongBook(kBank, kStudent).size(), 0);
}

void TestStudy::namesAreTrimmed() {
    auto study = open();
    // The name is padded when written here and when read below; both must lead to the same
    // student.
    study->record({answer("1", false, 2460000, "第一章", "  " + kStudent + "\t")}, countingRules);
    QCOMPARE(study->wrongBook(kBank, kStudent).size(), 1);
    QCOMPARE(study->wrongBook(kBank, " " + kStudent).size(), 1);
    QCOMPARE(study->students(kBank), QStringList{kStudent});
    // Only the whole name finds entries, not its beginning. The same goes for the bank in the next
    // line, which lacks the closing quote.
    QCOMPARE(study->wrongBook(kBank, "O'Brien").size(), 0);
    QCOMPARE(study->wrongBook("八年级'科学", kStudent).size(), 0);
}

void TestStudy::favouritesAndForgetting() {
    auto study = open();
    study->setFavourite(kBank, kStudent, {"5", stemHash("题目5"), "第二章"}, true, 100);
    study->setFavourite(kBank, kStudent, {"6", stemHash("题目6"), "第二章"}, true, 200);
    QVERIFY(study->isFavourite(kBank, kStudent, "5"));
    QVERIFY(!study->isFavourite(kBank, "别人", "5"));
    const QList<FavouriteEntry> favourites = study->favourites(kBank, kStudent);
    QCOMPARE(favourites.size(), 2);
    QCOMPARE(favourites[0].question, QString("6"));  // newest first
    // Taking a star away needs only the question's ID; the hash and chapter can stay empty.
    study->setFavourite(kBank, kStudent, {"6", {}, {}}, false, 300);
    QVERIFY(!study->isFavourite(kBank, kStudent, "6"));

    // The question now has a star, a book entry, a place in the schedule and the saved position,
    // so forgetting it has to clear all four.
    study->record({answer("5", false)}, countingRules, OrderPosition{"5", 5});
    study->forget(kBank, kStudent, {"5"});
    QVERIFY(!study->isFavourite(kBank, kStudent, "5"));
    QCOMPARE(study->wrongBook(kBank, kStudent).size(), 0);
    QCOMPARE(study->reviews(kBank, kStudent).size(), 0);
    QVERIFY(!study->position(kBank, kStudent));
    // The tallies count answers given, so forgetting a question must not change them.
    QCOMPARE(study->totals({kBank, kStudent}).answers, 1);  // the answers stay
}

void TestStudy::orderPosition() {
    auto study = open();
    QVERIFY(!study->position(kBank, kStudent));
    // An empty rules function is allowed: the answer and the position are stored, without any
    // rules being applied.
    study->record({answer("3", true)}, {}, OrderPosition{"4", 4});
    study->record({answer("4", true)}, {}, OrderPosition{"5", 5});
    // There is one position for a bank and student, and the later call replaces the earlier one.
    QCOMPARE(study->position(kBank, kStudent), (OrderPosition{"5", 5}));
    QVERIFY(!study->position(kBank, "别人"));
    study->clearPosition(kBank, kStudent);
    QVERIFY(!study->position(kBank, kStudent));
}

void TestStudy::talliesByScope() {
    auto study = open();
    // The student has four answers to three questions, two of them right. The fifth belongs to
    // somebody else and may only show where everyone is counted.
    study->record({answer("1", true, 2460000, "第一章"), answer("1", false, 2460001, "第一章"),
                   answer("2", true, 2460001, "第二章"), answer("3", false, 2460005, "第二章"),
                   answer("1", true, 2460005, "第一章", "别人")},
                  countingRules);
    const StudyTotals mine = study->totals({kBank, kStudent});
    QCOMPARE(mine.answers, 4);
    QCOMPARE(mine.right, 2);
    QCOMPARE(mine.questions, 3);
    const QList<Tally> chapters = study->byChapter({kBank, kStudent});
    QCOMPARE(chapters.size(), 2);
    QCOMPARE(chapters[0].key, QString("第一章"));
    QCOMPARE(chapters[0].answers, 2);
    QCOMPARE(chapters[0].right, 1);
    // The third value is the first day to count, itself included. Day 2460000 drops out, leaving
    // two answers on 2460001 and one on 2460005.
    const QList<Tally> days = study->byDay({kBank, kStudent, 2460001});
    QCOMPARE(days.size(), 2);
    QCOMPARE(days[0].key, QString("2460001"));
    QCOMPARE(days[0].answers, 2);
    // No student means everyone, so question "1" gets three answers, two of them right, the other
    // student's among them.
    const QList<Tally> everyone = study->byQuestion({kBank, std::nullopt});
    QCOMPARE(everyone.size(), 3);
    QCOMPARE(everyone[0].answers, 3);
    QCOMPARE(everyone[0].right, 2);
    QCOMPARE(study->students(kBank), QStringList({kStudent, "别人"}));
    int count = 0;
    // A failed QCOMPARE in here only leaves the lambda, not the test. The count afterwards also
    // shows that the callback ran at all.
    study->eachAnswer({kBank, "别人"}, [&](const StudyAnswer& a) {
        ++count;
        QCOMPARE(a.question, QString("1"));
        QVERIFY(a.right);
        QCOMPARE(a.mode, QString("order"));
    });
    QCOMPARE(count, 1);
}

void TestStudy::testsWithDates() {
    auto study = open();
    study->addTest({2000, kBank, kStudent, 30, 24, 6, "良好", "00:20:00"});
    // Added second but dated earlier, so it must be listed first. The blank after the name is
    // trimmed, or the student would have only one test.
    study->addTest({1000, kBank, kStudent + " ", 10, 10, 0, "满分", "00:05:00"});
    study->addTest({1500, kBank, "别人", 10, 1, 9, "不及格", "00:05:00"});
    const QList<TestEntry> mine = study->tests({kBank, kStudent});
    QCOMPARE(mine.size(), 2);
    QCOMPARE(mine[0].at, 1000);
    QCOMPARE(mine[1].rating, QString("良好"));
    QCOMPARE(study->tests({kBank, std::nullopt}).size(), 3);
}

void TestStudy::unusableFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");
    // Only this row's bytes are written to the file. In the other rows the content is a keyword
    // that tells the test what to build.
    QTest::newRow("not a database") << QByteArray("这不是数据库文件,只是文字。").repeated(200) << "损坏";
    QTest::newRow("the bank database") << QByteArray("tk") << "不是学习记录文件";
    QTest::newRow("newer program") << QByteArray("newer") << "更新版本";
    QTest::newRow("a folder") << QByteArray("folder") << "无法使用";
    QTest::newRow("a table dropped") << QByteArray("dropped") << "缺少表 tests";
}

void TestStudy::unusableFiles() {
    if (fixture::onServer()) QSKIP("a file of the store's own");
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    if (content == "tk") {
        Database db(path());
        db.exec("CREATE TABLE base(标识 INTEGER); CREATE TABLE list(姓名 TEXT);");
    } else if (content == "newer") {
        Database db(path());
        // The version is above the 1 that a new file gets, and the store must refuse it instead of
        // working on a layout it does not know.
        db.exec("PRAGMA user_version=9");
        db.exec("CREATE TABLE later(x)");
    } else if (content == "folder") {
        QVERIFY(QDir().mkdir(path()));
    } else if (content == "dropped") {
        // The store returned is destroyed at the end of this statement, so its tables are made and
        // the file is closed before one of them is dropped.
        openStudyFile(path());
        Database db(path());
        db.exec("DROP TABLE tests");
    } else {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const QString message = errorOf([&] { openStudyFile(path()); });
    // The message has to begin by naming the study file and then give the particular reason, so
    // the user can tell which file is meant.
    QVERIFY2(message.startsWith("学习记录文件 ") && message.contains(why), qPrintable(message));
}

void TestStudy::readOnlyFileIsReadable() {
    if (fixture::onServer()) QSKIP("a file of the store's own");
    const QString folder = m_dir->filePath("ro");
    QVERIFY(QDir().mkdir(folder));
    // A file system of its own can be made read-only as a whole. Permission bits would not do,
    // since root may write regardless of them.
    hostilefs::SmallTmpfs fs(folder, 2048);
    if (!fs.mounted()) QSKIP(fs.skipReason());
    const QString file = folder + "/study.db";
    {
        // The store must be closed before the remount: Linux refuses to make a file system
        // read-only while a file on it is open for writing.
        auto study = openStudyFile(file);
        study->record({answer("1", false)}, countingRules);
    }
    const QByteArray target = QFile::encodeName(folder);
    // A remount changes only the flags, so source and type can be null. Without the rights for it
    // the test is skipped, not failed.
    if (::mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        QSKIP("cannot make the tmpfs read-only here");
    auto study = openStudyFile(file);
    // A file that cannot be written still opens for reading. Only an attempt to record is refused,
    // with a message that says so.
    QVERIFY(study->readOnly());
    QCOMPARE(study->wrongBook(kBank, kStudent).size(), 1);
    QVERIFY(errorOf([&] { study->record({answer("2", false)}, countingRules); }).contains("只读"));
}

void TestStudy::tiesInNumericOrder() {
    auto study = open();
    // All four answers have the same time and due day, so only the tie rule orders them. As text
    // "10" would come before "2"; as numbers it follows "9", and the ID that is no number comes
    // last.
    study->record({answer("10", false), answer("9", false), answer("2", false), answer("1a", false)}, countingRules);
    QStringList book;
    for (const WrongEntry& e : study->wrongBook(kBank, kStudent)) book << e.question;
    QCOMPARE(book, QStringList({"2", "9", "10", "1a"}));
    QStringList due;
    for (const ReviewEntry& e : study->reviews(kBank, kStudent)) due << e.question;
    QCOMPARE(due, book);
}

void TestStudy::batchIsOneTransaction() {
    auto study = open();
    const QString message = errorOf([&] {
        study->batch([&] {
            study->record({answer("1", false)}, countingRules);
            study->addTest({1, kBank, kStudent, 1, 0, 1, QStringLiteral("不及格"), QStringLiteral("00:01:00")});
            // Both calls before this have finished without error, so only a transaction around the
            // whole batch can take them back.
            throw DbError(QStringLiteral("中途失败"));
        });
    });
    QCOMPARE(message, QStringLiteral("中途失败"));
    QCOMPARE(study->totals({kBank, kStudent}).answers, 0);
    QVERIFY(study->wrongBook(kBank, kStudent).isEmpty());
    // The empty student asks for everyone's tests, and 0 as the first day cuts nothing off.
    QVERIFY(study->tests({kBank, {}, 0}).isEmpty());
    // Inside a batch the operations make no transaction of their own.
    study->batch([&] {
        study->record({answer("1", false)}, countingRules);
        // Nothing is stored for "9", and forgetting it must still be accepted within the batch.
        study->forget(kBank, kStudent, {"9"});
        study->addTest({1, kBank, kStudent, 1, 0, 1, QStringLiteral("不及格"), QStringLiteral("00:01:00")});
    });
    QCOMPARE(study->totals({kBank, kStudent}).answers, 1);
    QCOMPARE(study->tests({kBank, {}, 0}).size(), 1);
}

void TestStudy::queueWritesInOrder() {
    auto reader = open();
    auto q = queue();
    // The lambdas below take copies of this, because they may run after the loop has moved on.
    const StudyQuestion one{"1", stemHash("题目1"), "第一章"};
    // Star, unstar, star: only the order of the writes says what stays.
    for (int i = 0; i < 201; ++i) {
        // Even rounds set the star and odd ones remove it. The last round is 200, so the star must
        // be there at the end with 200 as its time.
        const bool on = i % 2 == 0;
        q->push([=](StudyStore& s) { s.setFavourite(kBank, kStudent, one, on, i); });
        q->push([=](StudyStore& s) { s.record({answer(QString::number(i % 7), i % 3 == 0)}, countingRules); });
    }
    // The pushes return before the work is done, so the reader may only look once this has
    // returned.
    q->waitWritten();
    // Seen by another connection at once; synced later.
    QCOMPARE(reader->favourites(kBank, kStudent).size(), 1);
    QCOMPARE(reader->favourites(kBank, kStudent)[0].added, 200);
    QCOMPARE(reader->totals({kBank, kStudent}).answers, 201);
    q->waitDurable();
    // The wrong counts come out as if written one by one on this thread.
    auto direct = openStudyFile(m_dir->filePath("direct.db"));
    // The same 201 answers go into a second store, one call each. They fall on seven questions,
    // with every third answer right, so book entries and streaks change many times and a swapped
    // pair can show.
    for (int i = 0; i < 201; ++i) direct->record({answer(QString::number(i % 7), i % 3 == 0)}, countingRules);
    QCOMPARE(reader->wrongBook(kBank, kStudent).size(), direct->wrongBook(kBank, kStudent).size());
    for (const WrongEntry& e : direct->wrongBook(kBank, kStudent)) {
        bool found = false;
        // Entries are matched by question and not by place, so only the states are compared here.
        for (const WrongEntry& mine : reader->wrongBook(kBank, kStudent))
            if (mine.question == e.question) found = mine.state == e.state;
        QVERIFY2(found, qPrintable(e.question));
    }
}

void TestStudy::failedWriteLosesOnlyItself() {
    QStringList failures;
    {
        // The queue ends with this block, which finishes its writes; the failures and the store
        // are looked at only after that.
        auto q = queue(&failures);
        q->push([](StudyStore& s) { s.record({answer("1", false)}, countingRules); });
        q->push([](StudyStore& s) {
            // This write succeeds and the exception follows it, so the answer has to be rolled
            // back with the rest of the same push. Its neighbours must stay.
            s.record({answer("2", false)}, countingRules);
            throw DbError(QStringLiteral("学习记录文件写入失败"));
        });
        q->push([](StudyStore& s) { s.record({answer("3", false)}, countingRules); });
    }
    QCOMPARE(failures, QStringList{QStringLiteral("学习记录文件写入失败")});
    auto study = open();
    QStringList book;
    for (const WrongEntry& e : study->wrongBook(kBank, kStudent)) book << e.question;
    // Sorted because this test asks only which questions are in the book, not in what order.
    book.sort();
    QCOMPARE(book, QStringList({"1", "3"}));
    if (fixture::onServer()) return;

    // A store that cannot be opened: said once, every write dropped, nothing waits for ever.
    QFile::remove(path());
    // The bytes are no database, so the queue's attempt to open its store has to fail.
    QFile junk(path());
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    failures.clear();
    auto q = queue(&failures);
    q->push([](StudyStore& s) { s.record({answer("1", false)}, countingRules); });
    // This must return although nothing can be written; a queue that waited for success would hang
    // here.
    q->waitDurable();
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures[0].contains(QStringLiteral("study.db")), qPrintable(failures[0]));
}

void TestStudy::endingTheQueueWritesEverything() {
    {
        auto q = queue();
        for (int i = 0; i < 2000; ++i)
            q->push([i](StudyStore& s) { s.record({answer(QString::number(i), false)}, countingRules); });
    }
    // The store opened for this check is gone at the end of the statement, so no connection is
    // left when the log file is looked for below.
    QCOMPARE(open()->totals({kBank, kStudent}).answers, 2000);
    if (fixture::onServer()) return;
    // The log is folded back into the file as the last connection closes.
    QVERIFY(!QFile::exists(path() + "-wal"));
}

// These tests get a core application object but no user interface.
QTEST_GUILESS_MAIN(TestStudy)
#include "tst_study.moc"
