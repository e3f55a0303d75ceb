// The assignments, on their SQLite file and on the server (the same tests):
// a paper published as a frozen copy, the rules of starting and handing in,
// the key withheld until the rules allow it, the marking of every question
// type, and the teacher's counts.

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "store/assign.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/pgassign.h"
#include "tests/common/engine.h"
#include "tests/common/fixture.h"

using namespace store;

// Lets a Reveal be a column of test data, which QTest carries in a QVariant. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(store::Reveal)

namespace {

// The name holds single quotes on purpose: an SQL statement that pasted it in without escaping
// would break.
const QString kBank = QStringLiteral("八年级'科学'");
constexpr qint64 kMinute = 60 * 1000;

// The fill-in stem has two gaps, to match the two parts of the answer that fourTypes() gives it.
// The options are set for each type alike, so a question read back can be compared whole.
Question question(const QString& id, const QString& type, const QString& answer) {
    Question q;
    q.id = id;
    q.type = type;
    q.stem = type == QStringLiteral("填空题") ? QStringLiteral("水的化学式是____,它由____组成")
                                              : QStringLiteral("题目") + id;
    q.answer = answer;
    q.options = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")};
    q.chapter = QStringLiteral("第一章");
    q.analysis = QStringLiteral("解析") + id;
    return q;
}

// A paper of one question of each type: 2 + 4 + 2 + 3 points.
QList<PaperItem> fourTypes() {
    // The positions are left at 0, as publish numbers the questions from 1. In the fill-in answer
    // "|" parts the blanks and "/" the accepted wordings: the first blank takes H2O or 水, the
    // second only 氢和氧.
    return {PaperItem{0, question("1", "单选题", "B"), 2}, PaperItem{0, question("2", "多选题", "ACD"), 4},
            PaperItem{0, question("3", "判断题", "A"), 2}, PaperItem{0, question("4", "填空题", "H2O/水|氢和氧"), 3}};
}

// Gives the message of an AssignError, empty when the call went through. Other exceptions, such as
// one from the database, are not taken for a refusal and fail the test.
QString refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const AssignError& e) {
        return e.message();
    }
    return {};
}

}  // namespace

// The tests speak to the AssignmentStore interface and do not choose the engine;
// fixture::onServer() decides it for the whole run. Where the engines differ, as in the file's
// path, a test asks it again.
class TestAssign : public QObject {
    Q_OBJECT

private slots:
    // The order counts: the folder and the emptied database have to be there before open(), which
    // connects to one of them. Each test then starts without assignments, so lists can be compared
    // by their exact size.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir(m_dir->path()).mkpath(QStringLiteral("data"));
        if (fixture::onServer()) fixture::resetServerDatabase();
        m_store = open();
    }
    void publishedPaperIsFrozenAndChecked();
    void startRules_data();
    void startRules();
    void keyWithheldUntilAllowed_data();
    void keyWithheldUntilAllowed();
    void marking_data();
    void marking();
    void handInCountsAtTheEnd();
    void answersAfterTheEndAreRefused();
    void overdueAttemptsAreSettled();
    void teacherCounts();
    void renamedBankTakesItsAssignments();

private:
    std::unique_ptr<AssignmentStore> open() const {
        if (fixture::onServer())
            return openAssignServer(fixture::serverSettings(fixture::kAdmin, fixture::processDatabase()), {});
        return openAssignFile(m_dir->path());
    }
    // An assignment open from an hour ago for `hours` hours.
    qint64 publish(const QList<PaperItem>& paper = fourTypes(), AssignmentRules rules = {}, int hours = 1) {
        // The time comes from the store and not from the PC, since the store's clock decides
        // whether an assignment is open. A time of 0 in the rules means "not given" and gets the
        // default; `hours` has no effect once closesAt is set.
        const qint64 now = m_store->now();
        if (rules.opensAt == 0) rules.opensAt = now - 60 * kMinute;
        if (rules.closesAt == 0) rules.closesAt = now + qint64(hours) * 60 * kMinute;
        Assignment a;
        a.title = QStringLiteral("第一单元测验");
        a.bank = kBank;
        a.rules = rules;
        return m_store->publish(a, paper);
    }
    // Declared before the store, so it is destroyed after it: the store lets go of its file before
    // the folder is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AssignmentStore> m_store;
};

void TestAssign::publishedPaperIsFrozenAndChecked() {
    if (!fixture::onServer()) QVERIFY(QFileInfo::exists(assignPath(m_dir->path())));
    const qint64 id = publish();
    const QList<Assignment> all = m_store->assignments();
    QCOMPARE(all.size(), 1);
    QCOMPARE(all[0].id, id);
    QCOMPARE(all[0].questions, 4);
    QCOMPARE(all[0].totalPoints, 11);
    QCOMPARE(all[0].bank, kBank);
    // An empty student name reads the paper as the teacher does, with the key. That is why the
    // questions can be compared whole below, answers included.
    const QList<PaperItem> paper = m_store->paper(id, QString());
    QCOMPARE(paper.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // Stored positions run from 1 to 4, although the items were handed in with 0. Saved
        // answers refer to these numbers.
        QCOMPARE(paper[i].position, i + 1);
        QCOMPARE(paper[i].question, fourTypes()[i].question);
        QCOMPARE(paper[i].points, fourTypes()[i].points);
    }
    QCOMPARE(m_store->openAssignments(kBank).size(), 1);
    QVERIFY(m_store->openAssignments(QStringLiteral("别的题库")).isEmpty());
    // What a publish refuses, storing nothing.
    Assignment bad;
    bad.bank = kBank;
    // Opening and closing times in good order, so that the missing title is the one thing to
    // refuse. The later cases likewise change one thing at a time, which ties each message to its
    // cause.
    bad.rules = {m_store->now(), m_store->now() + kMinute};
    QCOMPARE(refusal([&] { m_store->publish(bad, fourTypes()); }), QStringLiteral("请填写测试的标题"));
    bad.title = QStringLiteral("  空  ");
    QCOMPARE(refusal([&] { m_store->publish(bad, {}); }), QStringLiteral("测试中没有题目"));
    // Equal times are refused too: the close must lie truly after the opening.
    bad.rules.closesAt = bad.rules.opensAt;
    QCOMPARE(refusal([&] { m_store->publish(bad, fourTypes()); }), QStringLiteral("截止时间必须晚于开放时间"));
    QCOMPARE(m_store->assignments().size(), 1);
}

// The times are minutes from now, negative for the past, and are turned into store times only when
// the test runs. Fixed times would be out of date by then.
void TestAssign::startRules_data() {
    QTest::addColumn<int>("opensInMinutes");
    QTest::addColumn<int>("closesInMinutes");
    QTest::addColumn<bool>("several");
    QTest::addColumn<bool>("handInFirst");
    QTest::addColumn<QString>("refused");  // the start of the message; empty: a start
    QTest::newRow("open") << -60 << 60 << false << false << "";
    QTest::newRow("not yet open") << 30 << 60 << false << false << "测试“第一单元测验”尚未开始";
    QTest::newRow("closed") << -60 << -1 << false << false << "测试“第一单元测验”已于";
    QTest::newRow("handed in, one attempt") << -60 << 60 << false << true << "你已交过测试“第一单元测验”";
    QTest::newRow("handed in, several") << -60 << 60 << true << true << "";
}

void TestAssign::startRules() {
    QFETCH(int, opensInMinutes);
    QFETCH(int, closesInMinutes);
    QFETCH(bool, several);
    QFETCH(bool, handInFirst);
    QFETCH(QString, refused);
    const qint64 now = m_store->now();
    AssignmentRules rules;
    rules.severalAttempts = several;
    qint64 id = 0;
    // The times of the row are not used here: publish() sets its own, an hour back to an hour
    // ahead, which equal the -60 and 60 of these rows.
    if (handInFirst) {
        id = publish(fourTypes(), rules);
        const Attempt first = m_store->start(id, QStringLiteral("小明"));
        m_store->handIn(first, m_store->now());
    } else {
        rules.opensAt = now + opensInMinutes * kMinute;
        rules.closesAt = now + closesInMinutes * kMinute;
        if (rules.closesAt <= rules.opensAt) rules.opensAt = rules.closesAt - kMinute;
        if (opensInMinutes < 0 && closesInMinutes < 0) rules.opensAt = now - 60 * kMinute;
        id = publish(fourTypes(), rules);
    }
    // Started under a name with blanks around it and looked up without them, so the store has to
    // trim the name. Otherwise one student could hold two sets of attempts.
    const QString why = refusal([&] { m_store->start(id, QStringLiteral(" 小明 ")); });
    // Only the start of the message is compared, because the text goes on with details such as the
    // time.
    QVERIFY2(refused.isEmpty() ? why.isEmpty() : why.startsWith(refused), qPrintable(why));
    const QList<Attempt> attempts = m_store->attempts(id, QStringLiteral("小明"));
    if (!refused.isEmpty()) {
        // A refused start stores nothing: just the attempt handed in earlier remains, or none.
        QCOMPARE(attempts.size(), handInFirst ? 1 : 0);
        return;
    }
    QCOMPARE(attempts.size(), handInFirst ? 2 : 1);
    // The attempts come oldest first, so the last is the one just started, also where an earlier
    // one was handed in.
    const Attempt running = attempts.last();
    QCOMPARE(running.student, QStringLiteral("小明"));
    QVERIFY(!running.handedIn);
    // Starting again resumes the running attempt.
    const Attempt again = m_store->start(id, QStringLiteral("小明"));
    QCOMPARE(again.number, running.number);
    // The start time stays as it was. If it moved, leaving and coming back would give a student a
    // fresh time limit.
    QCOMPARE(again.startedAt, running.startedAt);
    QCOMPARE(m_store->attempts(id, QStringLiteral("小明")).size(), attempts.size());
}

void TestAssign::keyWithheldUntilAllowed_data() {
    QTest::addColumn<Reveal>("reveal");
    QTest::addColumn<bool>("afterHandIn");
    QTest::addColumn<bool>("afterClose");
    // The two flags are what the test expects: is the key shown once the student has handed in,
    // and once the assignment has closed? Before the hand-in both rules withhold it.
    QTest::newRow("after hand-in") << Reveal::AfterHandIn << true << true;
    QTest::newRow("after close") << Reveal::AfterClose << false << true;
}

void TestAssign::keyWithheldUntilAllowed() {
    QFETCH(Reveal, reveal);
    QFETCH(bool, afterHandIn);
    QFETCH(bool, afterClose);
    AssignmentRules rules;
    rules.reveal = reveal;
    const qint64 id = publish(fourTypes(), rules);
    // Tells 1 when each answer is there, 0 when each answer and each analysis is blank, and -1 for
    // a mixture. As -1 equals neither expected value, a key withheld for some questions only fails
    // the test instead of passing for one of the two.
    const auto keyShown = [&](const QString& student) {
        const QList<PaperItem> paper = m_store->paper(id, student);
        bool shown = true;
        for (const PaperItem& item : paper) shown = shown && !item.question.answer.isEmpty();
        bool withheld = true;
        for (const PaperItem& item : paper)
            withheld = withheld && item.question.answer.isEmpty() && item.question.analysis.isEmpty();
        if (!shown && !withheld) return -1;  // half a key
        return shown ? 1 : 0;
    };
    const Attempt attempt = m_store->start(id, QStringLiteral("小明"));
    QCOMPARE(keyShown(QStringLiteral("小明")), 0);
    // Only the key is blanked; the question's text must still reach the student.
    QCOMPARE(m_store->paper(id, QStringLiteral("小明"))[0].question.stem, QStringLiteral("题目1"));
    const Marking marking = m_store->handIn(attempt, m_store->now());
    QCOMPARE(marking.keyShown, afterHandIn);
    QCOMPARE(keyShown(QStringLiteral("小明")), afterHandIn ? 1 : 0);
    QCOMPARE(keyShown(QStringLiteral("小红")), 0);  // not handed in
    // One millisecond in the past is enough to close it. From here on the key no longer depends on
    // the student's own hand-in, so 小红, who never started, sees it as well.
    m_store->setClose(id, m_store->now() - 1);
    QCOMPARE(keyShown(QStringLiteral("小明")), afterClose ? 1 : 0);
    QCOMPARE(keyShown(QStringLiteral("小红")), 1);
}

void TestAssign::marking_data() {
    QTest::addColumn<QStringList>("given");  // per question, the blanks of the fill-in one split at ";"
    QTest::addColumn<QString>("correct");    // per question: 1 right, 0 wrong
    QTest::addColumn<int>("score");
    QTest::addColumn<int>("wrong");
    QTest::newRow("all right") << QStringList{"B", "ACD", "A", "H2O;氢和氧"} << "1111" << 11 << 0;
    QTest::newRow("letters in another order") << QStringList{"B", "DCA", "A", "水;氢和氧"} << "1111" << 11 << 0;
    // There is no part credit: AC for ACD loses the whole 4 points, 11 - 4 = 7, and counts as one
    // wrong.
    QTest::newRow("a multiple choice half right") << QStringList{"B", "AC", "A", "H2O;氢和氧"} << "1011" << 7 << 1;
    // Full-width letters, lower case, plain blanks and the ideographic space U+3000 are evened out
    // before the comparison, so "  ｈ２ｏ " equals H2O.
    QTest::newRow("blanks folded: width, case, blanks around")
        << QStringList{"B", "ACD", "A", "  ｈ２ｏ ;\u3000氢和氧 "} << "1111" << 11 << 0;
    QTest::newRow("one blank wrong") << QStringList{"B", "ACD", "A", "H2O;氧"} << "1110" << 8 << 1;
    // One text for two blanks makes the question wrong although that text fits the first blank: 11
    // - 3 = 8.
    QTest::newRow("too few blanks") << QStringList{"B", "ACD", "A", "H2O"} << "1110" << 8 << 1;
    // A question left empty scores nothing but is not counted as wrong, so right and wrong need
    // not add up to 4.
    QTest::newRow("nothing answered") << QStringList{"", "", "", ""} << "0000" << 0 << 0;
    // ABCD holds each right letter and is still wrong because of the extra B. In "O2;水" the 水
    // would fit the first blank but stands in the second, so blanks are compared by their place.
    QTest::newRow("all wrong") << QStringList{"A", "ABCD", "B", "O2;水"} << "0000" << 0 << 4;
}

// The same answers marked the same on both engines (the server marks in its
// own functions, the file in this program).
void TestAssign::marking() {
    QFETCH(QStringList, given);
    QFETCH(QString, correct);
    QFETCH(int, score);
    QFETCH(int, wrong);
    const qint64 id = publish();
    const Attempt attempt = m_store->start(id, QStringLiteral("小明"));
    QList<PaperItem> items = fourTypes();
    for (int i = 0; i < given.size(); ++i) {
        if (given[i].isEmpty()) continue;
        // Only the fourth question, the fill-in one, is split; its parts become one text per
        // blank. "H2O" without a ";" gives a single text, the case of too few blanks.
        const QStringList texts = i == 3 ? given[i].split(QLatin1Char(';')) : QStringList{given[i]};
        m_store->saveAnswer(attempt, GivenAnswer{i + 1, texts});
        // Saved twice (a write sent again): once.
        m_store->saveAnswer(attempt, GivenAnswer{i + 1, texts});
        // Checks the program's own marking function answer by answer. The store's marking at the
        // hand-in below is held to the same digits, which keeps the two in step.
        QCOMPARE(markAnswer(items[i].question.type, texts, items[i].question.answer), correct[i] == u'1');
    }
    const Marking m = m_store->handIn(attempt, m_store->now());
    QString marks;
    for (bool right : m.correct) marks += right ? u'1' : u'0';
    QCOMPARE(marks, correct);
    QCOMPARE(m.score, score);
    QCOMPARE(m.total, 11);
    QCOMPARE(m.right, int(correct.count(u'1')));
    QCOMPARE(m.wrong, wrong);
    // Handed in again (a hand-in sent twice): the first marking.
    const Marking again = m_store->handIn(attempt, m_store->now());
    // A marking done afresh would give the same numbers here; what matters is that the second
    // hand-in is answered rather than refused, so a program that missed the first reply can ask
    // again.
    QCOMPARE(again.score, score);
    QCOMPARE(again.correct, m.correct);
    const Attempt stored = m_store->attempts(id, QStringLiteral("小明"))[0];
    QVERIFY(stored.handedIn);
    QCOMPARE(stored.score, score);
    // Qt treats an empty string and QString() as equal, so the count finds the questions left out:
    // 4 - 4 = 0 in the row without answers, 4 - 0 = 4 in the others. The answers saved twice do
    // not add to it.
    QCOMPARE(m_store->answers(stored).size(), int(given.size() - given.count(QString())));
    QCOMPARE(refusal([&] {
                 m_store->saveAnswer(stored, GivenAnswer{1, {"C"}});
             }),
             QStringLiteral("这次作答已交卷,答案不能再改"));
}

void TestAssign::handInCountsAtTheEnd() {
    AssignmentRules rules;
    rules.minutes = 30;
    const qint64 id = publish(fourTypes(), rules);
    const Attempt attempt = m_store->start(id, QStringLiteral("小明"));
    // The assignment stays open for an hour, so the 30 minutes run out first and set the end. An
    // attempt ends at whichever comes first, its own limit or the close.
    QVERIFY(attempt.endsAt - attempt.startedAt == 30 * kMinute);
    m_store->saveAnswer(attempt, GivenAnswer{1, {"B"}});
    // The teacher ends it early: the attempt's time ends with it, and a
    // hand-in made later on the PC counts at the close.
    QTest::qWait(30);
    // The wait above puts this close some 20 ms after the start. Without it the close could fall
    // before the start, which is a different case, tested at the end of this function.
    const qint64 close = m_store->now() - 10;
    m_store->setClose(id, close);
    QCOMPARE(m_store->attempts(id, QStringLiteral("小明"))[0].endsAt, close);
    // Still within the grace: an answer made in time and sent late counts.
    m_store->saveAnswer(attempt, GivenAnswer{2, {"ACD"}});
    const Marking m = m_store->handIn(attempt, m_store->now() + 5 * kMinute);
    // 2 + 4 points: the second answer was sent after the close and still counts.
    QCOMPARE(m.score, 6);
    const Attempt stored = m_store->attempts(id, QStringLiteral("小明"))[0];
    QCOMPARE(stored.handedInAt, close);
    QVERIFY(stored.seconds >= 0);
    // Whole seconds, measured up to the close and not up to the time named in the hand-in, which
    // lies five minutes ahead.
    QVERIFY(stored.seconds <= (close - stored.startedAt) / 1000);
    // A hand-in time before the start counts from the start.
    AssignmentRules several;
    several.severalAttempts = true;
    const qint64 other = publish(fourTypes(), several);
    const Attempt early = m_store->start(other, QStringLiteral("小红"));
    // The time named by the PC lies an hour before the start, as with a clock that is slow. It is
    // raised to the start, so the time taken cannot become negative.
    m_store->handIn(early, early.startedAt - 60 * kMinute);
    QCOMPARE(m_store->attempts(other, QStringLiteral("小红"))[0].handedInAt, early.startedAt);
    // Ended by the teacher before it started (a close set just then): no time.
    const Attempt late = m_store->start(other, QStringLiteral("小刚"));
    m_store->setClose(other, late.startedAt - 500);
    m_store->handIn(late, m_store->now());
    const Attempt none = m_store->attempts(other, QStringLiteral("小刚"))[0];
    // The close lies half a second before the start, so the attempt ends before it began. The
    // hand-in is again placed at the start, which gives 0 seconds.
    QCOMPARE(none.handedInAt, late.startedAt);
    QCOMPARE(none.seconds, 0);
}

void TestAssign::answersAfterTheEndAreRefused() {
    const qint64 id = publish();
    const Attempt attempt = m_store->start(id, QStringLiteral("小明"));
    // One minute beyond the grace after the close, so a late answer is no longer accepted.
    m_store->setClose(id, m_store->now() - kHandInGraceMs - kMinute);
    QCOMPARE(refusal([&] {
                 m_store->saveAnswer(attempt, GivenAnswer{1, {"B"}});
             }),
             QStringLiteral("作答时间已过,答案未能保存"));
    // The paper has no question 9, yet the message is the one about the time: the end is checked
    // before the position.
    QCOMPARE(refusal([&] {
                 m_store->saveAnswer(attempt, GivenAnswer{9, {"B"}});
             }),
             QStringLiteral("作答时间已过,答案未能保存"));
    // The hand-in still counts, at the close, with nothing answered.
    const Marking m = m_store->handIn(attempt, m_store->now());
    QCOMPARE(m.score, 0);
    // The assignment is closed by now, so the key may be shown whichever of the two reveal rules
    // applies.
    QVERIFY(m.keyShown);
    QVERIFY(refusal([&] { m_store->start(id, QStringLiteral("小红")); }).startsWith("测试“第一单元测验”已于"));
}

void TestAssign::overdueAttemptsAreSettled() {
    const qint64 id = publish();
    const Attempt away = m_store->start(id, QStringLiteral("小明"));
    m_store->saveAnswer(away, GivenAnswer{1, {"B"}});
    m_store->saveAnswer(away, GivenAnswer{2, {"AC"}});
    const Attempt done = m_store->start(id, QStringLiteral("小红"));
    m_store->handIn(done, m_store->now());
    QCOMPARE(m_store->settleOverdue(), 0);  // still open
    // Closed, but within the grace: a hand-in may still be on its way.
    const qint64 close = m_store->now() - kHandInGraceMs + kMinute;
    m_store->setClose(id, close);
    QCOMPARE(m_store->settleOverdue(), 0);
    m_store->setClose(id, close - 2 * kMinute);
    // Only 小明's attempt is settled; 小红 has handed in already.
    QCOMPARE(m_store->settleOverdue(), 1);
    const Attempt settled = m_store->attempts(id, QStringLiteral("小明"))[0];
    QVERIFY(settled.handedIn);
    // At its end: here the close, set before it started, so no time.
    QCOMPARE(settled.handedInAt, std::max(away.startedAt, close - 2 * kMinute));
    QCOMPARE(settled.seconds, 0);
    // B is right for 2 points, and AC for ACD brings none. The answers saved before the student
    // went away are marked as in an ordinary hand-in.
    QCOMPARE(settled.score, 2);
    QCOMPARE(settled.right, 1);
    QCOMPARE(settled.wrong, 1);
    QCOMPARE(m_store->settleOverdue(), 0);
    // The student's program, back later, gets the same marking.
    QCOMPARE(m_store->handIn(away, m_store->now()).score, 2);
    QCOMPARE(m_store->counts()[0].handedIn, 2);
}

void TestAssign::teacherCounts() {
    AssignmentRules rules;
    rules.severalAttempts = true;
    const qint64 id = publish(fourTypes(), rules);
    const qint64 untouched = publish();
    // Starts, answers and, unless told otherwise, hands in. The hand-in is what lets 小红 be taken
    // twice: with her first attempt still running, the second start would resume it.
    const auto take = [&](const QString& student, const QStringList& answers, bool handIn = true) {
        const Attempt attempt = m_store->start(id, student);
        for (int i = 0; i < answers.size(); ++i)
            if (!answers[i].isEmpty())
                m_store->saveAnswer(attempt, GivenAnswer{i + 1, answers[i].split(QLatin1Char(';'))});
        if (handIn) m_store->handIn(attempt, m_store->now());
    };
    take(QStringLiteral("小明"), {"B", "ACD", "A", "H2O;氢和氧"});  // 11
    take(QStringLiteral("小红"), {"A", "AC", "A", ""});             // 2
    take(QStringLiteral("小红"), {"A", "ACD", "A", ""});            // 6: the best counts
    take(QStringLiteral("小刚"), {"A", "AC", "B", ""});             // 0
    take(QStringLiteral("小兰"), {"B"}, false);                     // started only
    const QList<AssignmentCounts> counts = m_store->counts();
    QCOMPARE(counts.size(), 2);
    // The assignment published last comes first, and one that nobody started is listed too, with
    // zeros.
    QCOMPARE(counts[0].assignment, untouched);
    QCOMPARE(counts[0].started, 0);
    QCOMPARE(counts[1].assignment, id);
    // Students are counted, not attempts: five attempts were started, two of them by 小红.
    QCOMPARE(counts[1].started, 4);
    QCOMPARE(counts[1].handedIn, 3);
    // One score for each student who handed in, the best of his attempts: 11, 6 and 0. The middle
    // one is the median; 小兰, who only started, is in neither figure.
    QCOMPARE(counts[1].average, (11 + 6 + 0) / 3.0);
    QCOMPARE(counts[1].median, 6.0);

    const QList<StudentSummary> students = m_store->students(id);
    QCOMPARE(students.size(), 4);
    // Looked up by name, so the test does not depend on the order in which the students are
    // listed.
    QHash<QString, StudentSummary> byName;
    for (const StudentSummary& s : students) byName.insert(s.student, s);
    QCOMPARE(byName[QStringLiteral("小红")].attempts, 2);
    QCOMPARE(byName[QStringLiteral("小红")].score, 6);
    QVERIFY(!byName[QStringLiteral("小兰")].handedIn);
    QVERIFY(byName[QStringLiteral("小明")].handedInAt > 0);

    const QList<QuestionSummary> questions = m_store->questions(id);
    QCOMPARE(questions.size(), 4);
    QCOMPARE(questions[0].id, QStringLiteral("1"));
    // Unlike the average, this takes in both of 小红's attempts: 小明, 小红 twice and 小刚 make 4. The B
    // of 小兰 is left out because her attempt was not handed in.
    QCOMPARE(questions[0].answered, 4);  // every handed-in attempt
    QCOMPARE(questions[0].right, 1);
    QCOMPARE(questions[0].commonWrong, QStringLiteral("A"));
    // Right in 小明's attempt and in 小红's second. The other two gave AC, which makes it the most
    // common wrong answer.
    QCOMPARE(questions[1].right, 2);
    QCOMPARE(questions[1].commonWrong, QStringLiteral("AC"));
    QCOMPARE(questions[3].type, QStringLiteral("填空题"));
    QCOMPARE(questions[3].right, 1);
}

void TestAssign::renamedBankTakesItsAssignments() {
    // The bank's own database: the file beside the assignments, or the server.
    fixture::makeProgramFolder(m_dir->path(), kBank, 3);
    // On the file engine the bank lies in data/tk.db, apart from the assignments. The rename made
    // on this connection therefore has to reach a second file, which m_store has open.
    auto db = fixture::onServer() ? fixture::serverConnection()
                                  : std::make_unique<Database>(m_dir->filePath(QStringLiteral("data/tk.db")));
    if (fixture::onServer()) fixture::addBank(*db, kBank, 3);
    const qint64 id = publish();
    // A second assignment under another bank's name, to show that the rename changes only those of
    // the bank it was asked for.
    const qint64 other = [&] {
        Assignment a;
        a.title = QStringLiteral("别的");
        a.bank = QStringLiteral("别的题库");
        a.rules = {m_store->now() - kMinute, m_store->now() + kMinute};
        return m_store->publish(a, fourTypes());
    }();
    Catalogue(*db).rename(kBank, QStringLiteral("九年级科学"));
    QHash<qint64, QString> banks;
    for (const Assignment& a : m_store->assignments()) banks.insert(a.id, a.bank);
    QCOMPARE(banks.value(id), QStringLiteral("九年级科学"));
    QCOMPARE(banks.value(other), QStringLiteral("别的题库"));
    // Students find their assignments by the bank's name, so the new name must lead to them at
    // once, through the store opened before the rename.
    QCOMPARE(m_store->openAssignments(QStringLiteral("九年级科学")).size(), 1);
    // A deleted bank's assignments stay, with their papers.
    Catalogue(*db).remove(QStringLiteral("九年级科学"));
    // Read without a student's name, as the teacher does. The paper is a copy of its own, so it
    // still has its four questions when the bank's are gone.
    QCOMPARE(m_store->paper(id, QString()).size(), 4);
}

// Makes a main() without a GUI application, as these tests need none. The moc output is included
// below because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestAssign)
#include "tst_assign.moc"
