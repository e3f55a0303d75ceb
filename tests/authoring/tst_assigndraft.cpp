// The logic of the teacher's assignments: the draft of "布置测试" (the draw
// shared with the paper window, reordering and trimming, points by type,
// what is checked before publishing, what is published) and the texts,
// times and workbook of the assignments window.

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include "authoring/logic/assignboard.h"
#include "authoring/logic/assigndraft.h"
#include "authoring/logic/paperdraw.h"
#include "store/questiontype.h"
#include "tests/common/fixture.h"
#include "workbook/workbook.h"

namespace {

// In milliseconds, like the epoch times in the rules, so it can be added to them directly: kNow +
// 24 * kHour is the close that a new draft starts with.
constexpr qint64 kHour = 60 * 60 * 1000;
// A fixed "now": 2026-03-02 08:00 local time.
const qint64 kNow = QDateTime(QDate(2026, 3, 2), QTime(8, 0)).toMSecsSinceEpoch();

// The bank 生物: 1-3 single choice of 第一章, 4-5 true/false of 第二章.
struct Bank {
    // `folder` is declared below but built before this body runs, so its database is open by now.
    // The questions are stored under the name create() returns, while bank() opens 生物 by its
    // literal name, so the two must agree.
    Bank() {
        const QString name = store::Catalogue(*folder.db).create(QStringLiteral("生物"));
        fixture::addQuestions(
            *folder.db, name,
            {fixture::numbered(1, "单选题", "A", "第一章"), fixture::numbered(2, "单选题", "B", "第一章"),
             fixture::numbered(3, "单选题", "C", "第一章"), fixture::numbered(4, "判断题", "A", "第二章"),
             fixture::numbered(5, "判断题", "B", "第二章")});
    }
    store::Bank bank() const { return folder.bank(QStringLiteral("生物")); }
    fixture::ProgramFolder folder;
};

// Keeps the list's order, so comparing the result checks the sequence of the questions as well as
// which ones are there.
QStringList idsOf(const QList<store::Question>& questions) {
    QStringList ids;
    for (const store::Question& q : questions) ids << q.id;
    return ids;
}

// A draft of the questions `ids` (numbered, single choice unless listed in
// `types` by ID).
authoring::AssignDraft draftOf(const QStringList& ids, const QHash<QString, QString>& types = {}) {
    // kNow is the draft's idea of now, from which it derives its default open and close. No test
    // here depends on the day it is run.
    authoring::AssignDraft draft(QStringLiteral("生物"), kNow);
    QList<store::Question> questions;
    for (const QString& id : ids) questions << fixture::numbered(id.toInt(), types.value(id, QStringLiteral("单选题")));
    draft.setQuestions(questions);
    return draft;
}

// Reads `columns` cells of each row by position. `header` is overwritten on each call, so one
// variable can serve several sheets in turn. The column names come apart from the rows, so the
// result holds data rows only.
QList<QStringList> sheetRows(const QString& path, const QString& sheet, int columns, QStringList* header) {
    workbook::SheetReader reader(path, sheet);
    *header = reader.columnNames();
    QList<QStringList> rows;
    while (reader.next()) {
        QStringList row;
        for (int c = 0; c < columns; ++c) row << reader.text(c);
        rows << row;
    }
    return rows;
}

}  // namespace

class TestAssignDraft : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus `_data` and runs it once for each
    // row added there. Renaming one of a pair without the other leaves the QFETCHes without data.
    void drawIsThePapersDraw_data();
    void drawIsThePapersDraw();
    void reorderAndTrim_data();
    void reorderAndTrim();
    void pointsByType();
    void problems_data();
    void problems();
    void whatIsPublished();
    void rowText();
    void parseTime_data();
    void parseTime();
    void boardRows();
    void exportWritesThreeSheets();
    void paperOfAnAssignment();
};

void TestAssignDraft::drawIsThePapersDraw_data() {
    // The draw travels as an int, which needs no metatype of its own; the test casts it back to
    // PaperDraw.
    QTest::addColumn<int>("draw");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QStringList>("expected");  // empty: as the paper draws
    // The count of 0 also tells the size check in the test that this is the listed row, with three
    // questions expected. "5, 1-2" keeps the typed order and opens the range in place: 5, then 1
    // and 2.
    QTest::newRow("listed, in the list's order") << int(authoring::PaperDraw::Listed) << 0 << ""
                                                 << "5, 1-2" << QStringList{"5", "1", "2"};
    // Asks for 10 where the chapter holds two: the draw gives what there is instead of failing.
    QTest::newRow("a chapter, all of it") << int(authoring::PaperDraw::Chapter) << 10 << "第二章"
                                          << "" << QStringList{"4", "5"};
    // No fixed IDs are expected here, so the test does not depend on how the random draw picks;
    // only the comparison with drawQuestions and the size apply.
    QTest::newRow("random, as the paper with that seed") << int(authoring::PaperDraw::Random) << 3 << ""
                                                         << "" << QStringList{};
}

// The draft draws through the paper's drawQuestions: the same choice, the
// same questions.
void TestAssignDraft::drawIsThePapersDraw() {
    QFETCH(int, draw);
    QFETCH(int, count);
    QFETCH(QString, chapter);
    QFETCH(QString, ids);
    QFETCH(QStringList, expected);
    Bank b;
    authoring::PaperChoice choice;
    choice.draw = authoring::PaperDraw(draw);
    choice.count = count;
    choice.chapter = chapter;
    choice.ids = ids;
    // The seed is fixed because the test draws twice, once through the draft and once directly.
    // With differing seeds the random row could not be compared.
    choice.seed = 4711;
    authoring::AssignDraft draft(QStringLiteral("生物"), kNow);
    draft.draw(b.bank(), choice);
    QCOMPARE(draft.questions(), authoring::drawQuestions(b.bank(), choice));
    if (!expected.isEmpty()) QCOMPARE(idsOf(draft.questions()), expected);
    // Traced by row: listed gives 3, the chapter min(10, 2) = 2, random min(3, 5) = 3. The literal
    // 1 stands for PaperDraw::Chapter, so reordering that enum changes what this line expects.
    QCOMPARE(draft.questions().size(), qsizetype(count == 0 ? 3 : std::min(count, draw == 1 ? 2 : 5)));
    // The draft holds the whole question as the bank reads it, not just its ID.
    QCOMPARE(draft.questions().first(), *b.bank().read(draft.questions().first().id));

    // A draw that fails keeps the list as it was.
    choice.draw = authoring::PaperDraw::Listed;
    // 2 exists and 99 does not. One unknown ID fails the whole draw, so 2 is not taken either.
    choice.ids = QStringLiteral("2, 99");
    // A copy by value, taken before the failing call, so a change to the draft's own list would
    // show in the comparison.
    const QList<store::Question> before = draft.questions();
    QVERIFY_THROWS_EXCEPTION(authoring::DrawError, draft.draw(b.bank(), choice));
    QCOMPARE(draft.questions(), before);
}

void TestAssignDraft::reorderAndTrim_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("order");
    // The row each call returns, which is the one a window should select afterwards.
    QTest::addColumn<int>("selected");
    // Rows count from 0: row 2 holds question 3, which changes places with question 2 and is then
    // found at row 1.
    QTest::newRow("up") << "up" << 2 << QStringList{"1", "3", "2", "4"} << 1;
    QTest::newRow("up at the top stays") << "up" << 0 << QStringList{"1", "2", "3", "4"} << 0;
    QTest::newRow("down") << "down" << 1 << QStringList{"1", "3", "2", "4"} << 2;
    QTest::newRow("down at the bottom stays") << "down" << 3 << QStringList{"1", "2", "3", "4"} << 3;
    // -1 is what a Qt list reports as its current row when nothing is selected, so it can be
    // passed on unchecked; it comes back unchanged.
    QTest::newRow("no row: nothing moves") << "down" << -1 << QStringList{"1", "2", "3", "4"} << -1;
    // With question 2 gone, row 1 holds question 3, so the same row number now means the next
    // question.
    QTest::newRow("remove selects the next") << "remove" << 1 << QStringList{"1", "3", "4"} << 1;
    // Three rows remain, so row 3 no longer exists and the result drops to 2, the new last row.
    QTest::newRow("remove the last selects the one before") << "remove" << 3 << QStringList{"1", "2", "3"} << 2;
    // Nothing is removed, but the returned row is still brought into the list: 7 becomes 3.
    QTest::newRow("remove beyond the list") << "remove" << 7 << QStringList{"1", "2", "3", "4"} << 3;
}

void TestAssignDraft::reorderAndTrim() {
    QFETCH(QString, op);
    QFETCH(int, row);
    QFETCH(QStringList, order);
    QFETCH(int, selected);
    authoring::AssignDraft draft = draftOf({"1", "2", "3", "4"});
    // Any op other than "up" and "down" counts as a removal, so a misspelt op in the data would
    // remove a row.
    const int after = op == "up" ? draft.moveUp(row) : op == "down" ? draft.moveDown(row) : draft.remove(row);
    QCOMPARE(idsOf(draft.questions()), order);
    QCOMPARE(after, selected);
}

void TestAssignDraft::pointsByType() {
    // One question of each type, so the total is simply the sum of the five points, and a change
    // to one type moves the total by exactly that change.
    authoring::AssignDraft draft =
        draftOf({"1", "2", "3", "4", "5"}, {{"2", "多选题"}, {"3", "判断题"}, {"4", "填空题"}, {"5", "问答题"}});
    // Each type at its default, any other type at the Other entry's.
    int expected = 0;
    for (const char* type : {"单选题", "多选题", "判断题", "填空题", "问答题"}) {
        // The expected defaults are looked up in the store's own type table, so this loop follows
        // that table when a default changes.
        const int points = store::typeOf(QString::fromUtf8(type)).defaultPoints;
        QCOMPARE(draft.pointsOf(QString::fromUtf8(type)), points);
        expected += points;
    }
    QCOMPARE(draft.total(), expected);
    draft.setPoints(QStringLiteral("判断题"), 5);
    // The empty name addresses the shared entry. 问答题 and 作文 both read their points from it,
    // although 作文 does not occur in the draft.
    draft.setPoints(QString(), 10);  // every other type
    QCOMPARE(draft.pointsOf(QStringLiteral("问答题")), 10);
    QCOMPARE(draft.pointsOf(QStringLiteral("作文")), 10);
    // 500 is cut to 100, the upper bound, and not refused.
    draft.setPoints(QStringLiteral("单选题"), 500);  // clamped
    QCOMPARE(draft.pointsOf(QStringLiteral("单选题")), 100);
    // In the order of the questions: single choice 100, multiple choice at its default 4,
    // true/false 5, fill-in at its default 2, and 10 from the shared entry. The 4 and 2 are
    // literals here, so new defaults in the store need a change on this line.
    QCOMPARE(draft.total(), 100 + 4 + 5 + 2 + 10);
    // Row 0 is the single choice question worth 100, so 121 falls to 21. The points set by type
    // stay; only the question leaves the sum.
    draft.remove(0);
    QCOMPARE(draft.total(), 4 + 5 + 2 + 10);
}

void TestAssignDraft::problems_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<qint64>("opens");
    QTest::addColumn<qint64>("closes");
    QTest::addColumn<QString>("problem");
    const qint64 n = kNow;
    QTest::newRow("sound") << "测验" << 2 << 40 << n << n + kHour << "";
    QTest::newRow("opens later") << "测验" << 2 << 0 << n + kHour << n + 2 * kHour << "";
    // An opening time in the past is accepted, and a close one millisecond ahead of now is enough.
    QTest::newRow("opened before, closes ahead") << "测验" << 1 << 0 << n - 5 * kHour << n + 1 << "";
    QTest::newRow("no title") << "" << 2 << 0 << n << n + kHour << "请填写测试标题。";
    QTest::newRow("blank title") << "  \t" << 2 << 0 << n << n + kHour << "请填写测试标题。";
    QTest::newRow("no questions") << "测验" << 0 << 0 << n << n + kHour << "测试中还没有题目,请先抽题。";
    // 601 is the first value over the limit. Setting it is allowed; it is problem() that objects.
    QTest::newRow("minutes out of range")
        << "测验" << 1 << 601 << n << n + kHour << "限时应在 0 至 600 分钟之间(0 为不限时)。";
    // The two times may not be equal. Both lie an hour ahead, so the rule about a close in the
    // past cannot be what answers here.
    QTest::newRow("closes at the open") << "测验" << 1 << 0 << n + kHour << n + kHour << "截止时间必须晚于开放时间。";
    // This close breaks two rules, being before the open and no later than now. The message
    // expected shows that the order of the two times is checked first.
    QTest::newRow("closes before the open") << "测验" << 1 << 0 << n + kHour << n << "截止时间必须晚于开放时间。";
    // A close equal to now already counts as past. The open lies an hour earlier, so the order of
    // the two is in order and only this rule applies.
    QTest::newRow("closes now") << "测验" << 1 << 0 << n - kHour << n << "截止时间已经过去,请设置一个将来的截止时间。";
    QTest::newRow("closed in the past") << "测验" << 1 << 0 << n - 2 * kHour << n - kHour
                                        << "截止时间已经过去,请设置一个将来的截止时间。";
}

void TestAssignDraft::problems() {
    QFETCH(QString, title);
    QFETCH(int, questions);
    QFETCH(int, minutes);
    QFETCH(qint64, opens);
    QFETCH(qint64, closes);
    QFETCH(QString, problem);
    // mid(0, 0) is an empty list, which makes the draft without questions; 1 and 2 take that many
    // from the front.
    authoring::AssignDraft draft = draftOf(QStringList{"1", "2"}.mid(0, questions));
    draft.setTitle(title);
    draft.setMinutes(minutes);
    draft.setOpensAt(opens);
    draft.setClosesAt(closes);
    // The current time is passed in, not read from the clock inside, which is what makes rows one
    // millisecond apart possible.
    QCOMPARE(draft.problem(kNow), problem);
}

void TestAssignDraft::whatIsPublished() {
    // Question 1, in the middle, is the only true/false one. Both the order of the list and the
    // points by type can then be told apart in the published paper.
    authoring::AssignDraft draft = draftOf({"3", "1", "2"}, {{"1", "判断题"}});
    // By default open from now for a day, untimed, options in order, the key after the hand-in, one attempt.
    QCOMPARE(draft.rules().opensAt, kNow);
    QCOMPARE(draft.rules().closesAt, kNow + 24 * kHour);
    QCOMPARE(draft.rules().minutes, 0);
    QVERIFY(!draft.rules().shuffleOptions);
    QCOMPARE(draft.rules().reveal, store::Reveal::AfterHandIn);
    QVERIFY(!draft.rules().severalAttempts);
    draft.setTitle(QStringLiteral("  第一单元  "));
    draft.setMinutes(45);
    draft.setShuffleOptions(true);
    draft.setReveal(store::Reveal::AfterClose);
    draft.setSeveralAttempts(true);
    draft.setPoints(QStringLiteral("判断题"), 7);
    // Built from the draft as it stands now, so the setters have to come first. The title is
    // trimmed on the way.
    const store::Assignment a = draft.assignment();
    // 0 means not yet published: the ID comes from the store's publish().
    QCOMPARE(a.id, 0);
    QCOMPARE(a.title, QStringLiteral("第一单元"));
    QCOMPARE(a.bank, QStringLiteral("生物"));
    store::AssignmentRules rules;
    rules.opensAt = kNow;
    rules.closesAt = kNow + 24 * kHour;
    rules.minutes = 45;
    rules.shuffleOptions = true;
    rules.reveal = store::Reveal::AfterClose;
    rules.severalAttempts = true;
    QVERIFY(a.rules == rules);
    QCOMPARE(a.questions, 3);
    // Question 1 is worth the 7 set above; 3 and 2 keep the single choice default of 2, which
    // gives 11.
    QCOMPARE(a.totalPoints, 2 + 7 + 2);
    const QList<store::PaperItem> paper = draft.paper();
    QCOMPARE(paper.size(), 3);
    // Positions count from 1 while the list counts from 0. Saved answers refer to a question by
    // this position, not by its ID.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(paper[i].position, i + 1);
        QCOMPARE(paper[i].question, draft.questions()[i]);
    }
    QCOMPARE(paper[1].question.id, QStringLiteral("1"));
    QCOMPARE(paper[1].points, 7);
    QCOMPARE(paper[0].points, 2);
}

void TestAssignDraft::rowText() {
    store::Question q = fixture::numbered(12, QStringLiteral("判断题"));
    // The line break has to become a space, since the text is one row of a list. Two spaces
    // separate the ID, the type and the stem.
    q.stem = QStringLiteral("光合作用\n发生在叶绿体中");
    QCOMPARE(authoring::draftRowText(q), QStringLiteral("12  判断题  光合作用 发生在叶绿体中"));
    // A question without a type is shown as 其他, so the row still has its three parts.
    q.type.clear();
    // 60 characters are cut to the first 40, and the ellipsis is added to them, giving 41
    // characters of stem in the row.
    q.stem = QString(60, QChar(u'长'));
    QCOMPARE(authoring::draftRowText(q),
             QStringLiteral("12  其他  ") + QString(40, QChar(u'长')) + QStringLiteral("…"));
}

void TestAssignDraft::parseTime_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");  // invalid: refused
    QTest::newRow("date and time") << "2026-12-25 18:00" << QDateTime(QDate(2026, 12, 25), QTime(18, 0));
    QTest::newRow("slashes, short numbers") << "2026/3/5 8:05" << QDateTime(QDate(2026, 3, 5), QTime(8, 5));
    QTest::newRow("dots and seconds") << " 2026.03.05 08:05:30 " << QDateTime(QDate(2026, 3, 5), QTime(8, 5, 30));
    QTest::newRow("chinese date, full-width colon")
        << "2026年3月5日 8：05" << QDateTime(QDate(2026, 3, 5), QTime(8, 5));
    // A day without a time means 23:59, so a deadline typed as a date still includes that day.
    QTest::newRow("a date alone: its end") << "2026-03-05" << QDateTime(QDate(2026, 3, 5), QTime(23, 59));
    // A day that does not exist is refused, not carried over into March.
    QTest::newRow("no such day") << "2026-02-30 10:00" << QDateTime();
    QTest::newRow("no such hour") << "2026-02-03 25:00" << QDateTime();
    QTest::newRow("words") << "明天" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
    QTest::newRow("time alone") << "18:00" << QDateTime();
}

void TestAssignDraft::parseTime() {
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const std::optional<qint64> at = authoring::parseAssignTime(text);
    // Checked before the value is used: an invalid QDateTime in the data means that the text must
    // give nothing.
    QCOMPARE(at.has_value(), expected.isValid());
    if (at) {
        QCOMPARE(*at, expected.toMSecsSinceEpoch());
        // What the window shows is taken back as the same minute.
        QCOMPARE(authoring::parseAssignTime(authoring::assignTimeText(*at)), *at - expected.time().second() * 1000);
    }
}

// A snapshot made by hand: two assignments, one open with results.
authoring::AssignSnapshot sampleSnapshot() {
    authoring::AssignSnapshot s;
    // The state of each assignment is judged against this time: 7 opened an hour before it and
    // closes an hour after, 8 opens an hour after.
    s.now = kNow;
    store::Assignment open;
    open.id = 7;
    open.title = QStringLiteral("第一单元");
    open.bank = QStringLiteral("生物");
    open.rules.opensAt = kNow - kHour;
    open.rules.closesAt = kNow + kHour;
    open.questions = 2;
    open.totalPoints = 4;
    // A copy, so 8 keeps the bank, the number of questions and the points of 7; what follows
    // changes only the ID, title and times.
    store::Assignment later = open;
    later.id = 8;
    later.title = QStringLiteral("期中");
    later.rules.opensAt = kNow + kHour;
    later.rules.closesAt = kNow + 2 * kHour;
    // The rows come out in this order, the later one first.
    s.assignments = {later, open};
    // Only 7 gets counts. 8 has no entry at all, and its row must then show 0 and 0 with the last
    // two cells blank.
    s.counts.insert(7, {7, 3, 2, 3.0, 3.0});
    s.selected = 7;
    // Name, attempts, handed in, points, seconds used and hand-in time. 95 s is shown as 00:01:35
    // and 3700 s as 01:01:40. 王五 has used 30 s but not handed in, so points, duration and time all
    // stay blank.
    s.students = {{QStringLiteral("张三"), 1, true, 4, 95, kNow - 10 * 60 * 1000},
                  {QStringLiteral("李四"), 2, true, 2, 3700, kNow - 5 * 60 * 1000},
                  {QStringLiteral("王五"), 1, false, 0, 30, 0}};
    // The two numbers after the type are the answers given and those that were right: 2 of 2 is
    // shown as 100%, 1 of 3 as 33%.
    s.questions = {{1, QStringLiteral("12"), QStringLiteral("单选题"), 2, 2, QString()},
                   {2, QStringLiteral("15"), QStringLiteral("判断题"), 3, 1, QStringLiteral("B")}};
    return s;
}

void TestAssignDraft::boardRows() {
    const authoring::AssignSnapshot s = sampleSnapshot();
    QCOMPARE(authoring::assignmentColumns().size(), 9);
    const QList<QStringList> rows = authoring::assignmentRows(s);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0],
             (QStringList{"期中", "生物", "未开始", "2026-03-02 09:00", "2026-03-02 10:00", "0", "0", "", ""}));
    QCOMPARE(rows[1], (QStringList{"第一单元", "生物", "进行中", "2026-03-02 07:00", "2026-03-02 09:00", "3", "2",
                                   "3.0", "3.0"}));
    QCOMPARE(authoring::assignStudentRows(s),
             (QList<QStringList>{{"张三", "已交卷", "4", "00:01:35", "2026-03-02 07:50"},
                                 {"李四", "已交卷(2 次)", "2", "01:01:40", "2026-03-02 07:55"},
                                 {"王五", "作答中", "", "", ""}}));
    QCOMPARE(authoring::assignQuestionRows(s),
             (QList<QStringList>{{"1", "12", "单选题", "100%", ""}, {"2", "15", "判断题", "33%", "B"}}));
}

void TestAssignDraft::exportWritesThreeSheets() {
    const authoring::AssignSnapshot s = sampleSnapshot();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("第一单元.xlsx"));
    authoring::exportAssignment(s, path);
    QStringList header;
    // The snapshot lists two assignments, but this sheet holds one row, that of the selected 7.
    QCOMPARE(sheetRows(path, QStringLiteral("测试"), 9, &header),
             (QList<QStringList>{
                 {"第一单元", "生物", "进行中", "2026-03-02 07:00", "2026-03-02 09:00", "3", "2", "3.0", "3.0"}}));
    QCOMPARE(header, authoring::assignmentColumns());
    // The sheet must equal the rows made for the window, so a column changed in one place changes
    // in both.
    QCOMPARE(sheetRows(path, QStringLiteral("学生"), 5, &header), authoring::assignStudentRows(s));
    QCOMPARE(header, authoring::assignStudentColumns());
    QCOMPARE(sheetRows(path, QStringLiteral("题目"), 5, &header), authoring::assignQuestionRows(s));
    QCOMPARE(header, authoring::assignQuestionColumns());

    // Without a chosen assignment there is nothing to write.
    authoring::AssignSnapshot none = s;
    // 0 stands for no selection, even though the assignments and the results are still in the
    // snapshot.
    none.selected = 0;
    QVERIFY_THROWS_EXCEPTION(workbook::Error, authoring::exportAssignment(none, dir.filePath("无.xlsx")));
    // The refusal leaves no empty workbook behind at the chosen path.
    QVERIFY(!QFile::exists(dir.filePath("无.xlsx")));
}

void TestAssignDraft::paperOfAnAssignment() {
    store::Assignment a;
    a.title = QStringLiteral("第一单元");
    // Points are stored with each item, while the paper's options want them by type. They can be
    // carried over because items of one type have equal points here, 3 for both single choice
    // questions.
    const QList<store::PaperItem> items{{1, fixture::numbered(3, QStringLiteral("判断题")), 5},
                                        {2, fixture::numbered(1), 3},
                                        {3, fixture::numbered(2), 3}};
    // The folder is passed through as the place of the pictures; nothing is read from it in this
    // test.
    const paper::Options o = authoring::assignPaperOptions(a, items, QStringLiteral("/data"));
    QCOMPARE(o.title, QStringLiteral("第一单元"));
    QCOMPARE(o.points.value(QStringLiteral("判断题")), 5);
    QCOMPARE(o.points.value(QStringLiteral("单选题")), 3);
    QVERIFY(o.answerKey);
    QVERIFY(!o.answerSheet);
    QCOMPARE(o.pictureFolder, QStringLiteral("/data"));
    // The printed order is that of the items, not the order of the IDs.
    QCOMPARE(idsOf(authoring::assignPaperQuestions(items)), (QStringList{"3", "1", "2"}));
}

QTEST_MAIN(TestAssignDraft)
#include "tst_assigndraft.moc"
