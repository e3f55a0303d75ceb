/*
 * Runs one test from the drawing of its questions to its result row. begin() resets everything;
 * show() then maps the current question and keeps its answer key, against which confirm() or
 * confirmBlanks() judges before keep() stores the record and moves the counters. Records, option
 * orders and study keys are looked up by 1-based number, while m_cur and the marks count from 0.
 */
#include "practice/logic/mocktest.h"

#include "platform/clock.h"

namespace practice {

void MockTest::begin(const QStringList& ids, QList<int> order, int seconds, quint32 tick) {
    m_ids = ids;
    m_order = std::move(order);
    // Sized from m_order, since `order` has been moved from.
    m_marks = QByteArray(m_order.size(), char(Mark::Open));
    m_records.clear();
    m_recordAt.clear();
    // Preset option orders and restored records are dropped here, so they have to be given after
    // begin().
    m_optionOrders.clear();
    m_shownKeys.clear();
    m_cur = 0;
    clearQuestion();
    m_rightnum = 0;
    m_wrongnum = 0;
    m_testsecs = seconds;
    m_starttick = tick;
    m_elapsed = 0;
    m_running = true;
}

ShownQuestion MockTest::show(const store::Question& row) {
    const QuestionType type = questionType(row.type);
    // A first showing inserts an empty list, whose size makes the next line draw an order; the
    // reference writes it back into the hash.
    QStringList& order = m_optionOrders[m_cur + 1];
    if (order.size() != optionCount(type)) order = drawOptionOrder(type);
    ShownQuestion shown = mapQuestion(row, order);
    m_key = AnswerKey(shown);
    m_blankFields = shown.blankFields;
    // A row without an ID leaves any key taken at an earlier showing in place.
    if (!row.id.isEmpty()) m_shownKeys.insert(m_cur + 1, {currentId(), store::stemHash(row.stem), row.chapter});
    return shown;
}

std::optional<store::StudyQuestion> MockTest::shownKey(int number) const {
    const auto found = m_shownKeys.constFind(number);
    if (found == m_shownKeys.cend()) return std::nullopt;
    return *found;
}

// Judges by the key of the last show(), so the current question must have been shown since next()
// or revisit().
std::optional<AnswerRecord> MockTest::confirm(const std::array<bool, 4>& ticked) {
    const Judged judged = judge(m_key, ticked);
    return keep(AnswerRecord{m_cur + 1, judged.answer, judged.right, {}});
}

std::optional<AnswerRecord> MockTest::confirmBlanks(const QStringList& blanks) {
    const Judged judged = judge(m_key, {}, blanks);
    return keep(AnswerRecord{m_cur + 1, judged.answer, judged.right, blanks});
}

std::optional<AnswerRecord> MockTest::keep(const AnswerRecord& record) {
    if (!m_running || !hasQuestion()) return std::nullopt;
    m_marks[m_cur] = char(Mark::Answered);

    const auto at = m_recordAt.constFind(record.number);
    if (at == m_recordAt.cend()) {
        m_recordAt.insert(record.number, m_records.size());
        m_records.append(record);
    } else {
        AnswerRecord& old = m_records[*at];
        // The old verdict leaves its counter before the record is overwritten: with 3 right and 1
        // wrong, correcting the wrong one gives 4 and 0.
        --(old.right ? m_rightnum : m_wrongnum);
        old = record;
    }
    ++(record.right ? m_rightnum : m_wrongnum);
    return record;
}

bool MockTest::next() {
    if (m_cur >= n() - 1) return false;
    ++m_cur;
    return true;
}

bool MockTest::revisit(int number) {
    if (number < 1 || number > n()) return false;
    m_cur = number - 1;
    return true;
}

std::optional<AnswerRecord> MockTest::record(int number) const {
    const auto at = m_recordAt.constFind(number);
    if (at == m_recordAt.cend()) return std::nullopt;
    return m_records[*at];
}

void MockTest::grade() {
    for (const AnswerRecord& record : std::as_const(m_records))
        m_marks[record.number - 1] = char(record.right ? Mark::Right : Mark::Wrong);
}

// Leaves both counters alone; gradeBy() recounts them from zero.
void MockTest::restoreRecord(const AnswerRecord& record) {
    if (record.number < 1 || record.number > n()) return;
    m_marks[record.number - 1] = char(Mark::Answered);
    const auto at = m_recordAt.constFind(record.number);
    if (at == m_recordAt.cend()) {
        m_recordAt.insert(record.number, m_records.size());
        m_records.append(record);
    } else {
        m_records[*at] = record;
    }
}

void MockTest::gradeBy(const QList<bool>& correct) {
    m_rightnum = 0;
    m_wrongnum = 0;
    for (AnswerRecord& record : m_records) {
        // A number past the end of `correct` counts as wrong: with three entries, record 4 is
        // wrong.
        record.right = record.number <= correct.size() && correct[record.number - 1];
        ++(record.right ? m_rightnum : m_wrongnum);
    }
    grade();
}

// Zero is reported again on each later call, and the test keeps running until finish() is called.
bool MockTest::countDown() {
    if (m_testsecs > 0) --m_testsecs;
    return m_testsecs == 0;
}

QString MockTest::clockText() const { return platform::formatElapsed(m_elapsed); }

// The time is that of the last clockTick(), and unanswered questions lower the rating: 6 right of
// 10 rates as 60 percent.
store::ResultRow MockTest::resultRow(const QString& name, const QString& bank) const {
    return store::ResultRow{name, bank, n(), rating(), m_rightnum, m_wrongnum, clockText()};
}

QString MockTest::progressText() const { return QStringLiteral("当前测试题量: %1 / %2").arg(m_cur + 1).arg(n()); }

}  // namespace practice
