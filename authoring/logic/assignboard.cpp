/*
 * Reads the assignments store into one AssignSnapshot and turns that snapshot into grid texts, an
 * exported workbook and the inputs for a printed paper. readSnapshot is the part that calls the
 * store; the row builders work on the snapshot alone, so the grids and the export agree with each
 * other. Rows are plain string lists whose order has to match the column lists, and the export
 * picks its number columns by index into them. assignTimeText and parseAssignTime convert between
 * store milliseconds and local time as typed text.
 */
#include "authoring/logic/assignboard.h"

#include <QDateTime>
#include <QRegularExpression>

#include "platform/clock.h"
#include "store/database.h"
#include "workbook/workbook.h"

namespace authoring {

namespace {

// Minutes are the finest unit shown, so a time printed with this and parsed again loses its
// seconds.
const QString kBoardTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");

QString scoreText(double value) { return QString::number(value, 'f', 1); }

// The percentage of `part` in `whole`, whole numbers: "75%".
QString shareText(int part, int whole) {
    // The double 100.0 keeps the division from truncating: 2 of 3 gives 66.67 and so "67%". With
    // nothing to divide by the cell stays blank instead of showing 0%.
    return whole > 0 ? QStringLiteral("%1%").arg(qRound(100.0 * part / whole)) : QString();
}

// Writes `rows` under `header` into a new sheet `name`; the columns listed
// in `numbers` as number cells where they hold a whole number.
void writeBoardSheet(workbook::NewWorkbook& book, const QString& name, const QStringList& header,
                     const QList<QStringList>& rows, const QList<int>& numbers) {
    book.addSheet(name);
    for (int c = 0; c < header.size(); ++c) book.setText(0, c, header[c]);
    // Row 0 holds the header, so data row r lands in sheet row r + 1.
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            bool whole = false;
            const qint64 number = rows[r][c].toLongLong(&whole);
            // Both conditions matter: a title such as "2024" converts too but stays text because
            // its column is not listed, and a blank cell in a listed column fails the conversion
            // and stays text.
            if (whole && numbers.contains(c))
                book.setNumber(r + 1, c, number);
            else
                book.setText(r + 1, c, rows[r][c]);
        }
    }
}

}  // namespace

// The pointer leads into this snapshot's own list, so it is good only while the snapshot lives and
// its assignments are unchanged.
const store::Assignment* AssignSnapshot::find(qint64 id) const {
    for (const store::Assignment& a : assignments)
        if (a.id == id) return &a;
    return nullptr;
}

AssignSnapshot readSnapshot(store::AssignmentStore& store, qint64 selected) {
    AssignSnapshot s;
    // Attempts whose students went away before the end count as handed in
    // at the end (a login without a teacher's rights leaves them).
    try {
        // Settled before anything is read, so that the counts and student rows below already
        // include those attempts.
        store.settleOverdue();
    } catch (const store::DbError& e) {
        // Only missing rights are tolerated; any other failure ends the reading and reaches the
        // caller.
        if (e.failure() != store::Failure::Rights) throw;
    }
    // One clock value is kept for the whole snapshot, so every row's state is judged at the same
    // moment.
    s.now = store.now();
    s.assignments = store.assignments();
    for (const store::AssignmentCounts& c : store.counts()) s.counts.insert(c.assignment, c);
    // An ID that is no longer in the list leaves `selected` at 0 and both detail lists empty, so
    // callers must check the snapshot's `selected`, not the one they asked for.
    if (selected != 0 && s.find(selected)) {
        s.selected = selected;
        s.students = store.students(selected);
        s.questions = store.questions(selected);
    }
    return s;
}

// The order is shared with assignmentRow, and exportAssignment names columns 5 and 6 by position;
// moving a column means changing all three.
const QStringList& assignmentColumns() {
    static const QStringList columns{QStringLiteral("标题"),     QStringLiteral("题库"),     QStringLiteral("状态"),
                                     QStringLiteral("开放时间"), QStringLiteral("截止时间"), QStringLiteral("已开始"),
                                     QStringLiteral("已交卷"),   QStringLiteral("平均分"),   QStringLiteral("中位分")};
    return columns;
}

const QStringList& assignStudentColumns() {
    static const QStringList columns{QStringLiteral("姓名"), QStringLiteral("状态"), QStringLiteral("得分"),
                                     QStringLiteral("用时"), QStringLiteral("交卷时间")};
    return columns;
}

const QStringList& assignQuestionColumns() {
    static const QStringList columns{QStringLiteral("题号"), QStringLiteral("标识"), QStringLiteral("题型"),
                                     QStringLiteral("正确率"), QStringLiteral("最常见错误答案")};
    return columns;
}

QStringList assignmentRow(const AssignSnapshot& s, const store::Assignment& a) {
    // An assignment without an entry in the hash gets a default-constructed count here, not an
    // error.
    const store::AssignmentCounts c = s.counts.value(a.id);
    // With nobody handed in there is no average or median, so those cells are left blank and
    // cannot be mistaken for a score of zero.
    const bool scored = c.handedIn > 0;
    return {a.title,
            a.bank,
            store::assignmentStateText(store::assignmentState(a, s.now)),
            assignTimeText(a.rules.opensAt),
            assignTimeText(a.rules.closesAt),
            QString::number(c.started),
            QString::number(c.handedIn),
            scored ? scoreText(c.average) : QString(),
            scored ? scoreText(c.median) : QString()};
}

QList<QStringList> assignmentRows(const AssignSnapshot& s) {
    QList<QStringList> rows;
    rows.reserve(s.assignments.size());
    for (const store::Assignment& a : s.assignments) rows << assignmentRow(s, a);
    return rows;
}

QList<QStringList> assignStudentRows(const AssignSnapshot& s) {
    QList<QStringList> rows;
    rows.reserve(s.students.size());
    for (const store::StudentSummary& st : s.students) {
        QString state = st.handedIn ? QStringLiteral("已交卷") : QStringLiteral("作答中");
        // The number of attempts is added only from the second on: three attempts with a paper
        // handed in read "已交卷(3 次)".
        if (st.attempts > 1) state += QStringLiteral("(%1 次)").arg(st.attempts);
        // Score, time used and hand-in time stay blank until a paper is handed in. The seconds are
        // widened to 64 bits before the multiplication by 1000, so a long attempt cannot overflow
        // an int.
        rows << QStringList{st.student, state, st.handedIn ? QString::number(st.score) : QString(),
                            st.handedIn ? platform::formatElapsed(qint64(st.seconds) * 1000) : QString(),
                            st.handedIn ? assignTimeText(st.handedInAt) : QString()};
    }
    return rows;
}

QList<QStringList> assignQuestionRows(const AssignSnapshot& s) {
    QList<QStringList> rows;
    rows.reserve(s.questions.size());
    for (const store::QuestionSummary& q : s.questions)
        rows << QStringList{QString::number(q.position), q.id, q.type, shareText(q.right, q.answered), q.commonWrong};
    return rows;
}

QString assignTimeText(qint64 ms) {
    // Zero or a negative value counts as no time set and gives a blank, not a date in 1970.
    return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms).toString(kBoardTimeFormat) : QString();
}

std::optional<qint64> parseAssignTime(const QString& text) {
    // Dates with "-", "/" or "." between year, month and day, full or short
    // numbers; a time of hours and minutes (and seconds) after a blank.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{4})[-/.年](\d{1,2})[-/.月](\d{1,2})日?(?:\s+(\d{1,2})[:：](\d{2})(?:[:：](\d{2}))?)?\s*$)"));
    // The pattern checks only the shape; a text like "2026-02-30" matches here and is turned down
    // by the validity checks below.
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Kept when no time was typed, so "2026-12-25" means 23:59 of that day; typed hours and
    // minutes replace it, with seconds 0 unless given.
    QTime time(23, 59);
    if (m.hasCaptured(4))
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0);
    const QDateTime at(date, time);
    if (!date.isValid() || !time.isValid() || !at.isValid()) return std::nullopt;
    return at.toMSecsSinceEpoch();
}

void exportAssignment(const AssignSnapshot& s, const QString& path) {
    const store::Assignment* a = s.find(s.selected);
    // Thrown before the workbook is created, so nothing is written without a selection.
    if (!a) throw workbook::Error(QStringLiteral("没有选择测试"));
    workbook::NewWorkbook book;
    // The last list holds zero-based columns to write as numbers: here the started and handed-in
    // counts, below the score and the question's position.
    writeBoardSheet(book, QStringLiteral("测试"), assignmentColumns(), {assignmentRow(s, *a)}, {5, 6});
    writeBoardSheet(book, QStringLiteral("学生"), assignStudentColumns(), assignStudentRows(s), {2});
    writeBoardSheet(book, QStringLiteral("题目"), assignQuestionColumns(), assignQuestionRows(s), {0});
    book.save(path);
}

paper::Options assignPaperOptions(const store::Assignment& a, const QList<store::PaperItem>& paper,
                                  const QString& pictureFolder) {
    paper::Options o;
    o.title = a.title;
    // Points are kept per type, so a later item overwrites an earlier one of the same type; this
    // loses nothing as long as a type has one value throughout the paper, as AssignDraft::paper
    // makes it.
    for (const store::PaperItem& item : paper) o.points.insert(item.question.type, item.points);
    o.answerSheet = false;
    o.answerKey = true;
    o.pictureFolder = pictureFolder;
    return o;
}

QList<store::Question> assignPaperQuestions(const QList<store::PaperItem>& paper) {
    QList<store::Question> questions;
    questions.reserve(paper.size());
    for (const store::PaperItem& item : paper) questions << item.question;
    return questions;
}

}  // namespace authoring
