#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <optional>

#include "practice/logic/grading.h"
#include "practice/logic/question.h"
#include "store/results.h"
#include "store/study.h"

namespace practice {

/// One confirmed answer of a mock test.
struct AnswerRecord {
    int number = 0;  ///< 1-based position of the question in the test
    QString answer;  ///< displayed letters given, possibly empty; the blanks joined by "|"
    bool right = false;
    QStringList blanks{};  ///< the texts of the answer fields of a question answered in blanks

    bool operator==(const AnswerRecord&) const = default;
};

/// A timed mock test: the questions drawn for it, the question on screen
/// with the option order it keeps for the whole test, one answer record per
/// confirmed question, the state mark of every question, the countdown, the
/// clock, and the ending (rating and result row), after which the answers
/// are locked.
///
/// The test holds its questions as positions into the bank's ID list, which
/// it shares, and one byte of mark per question, so that a test over every
/// question of a large bank costs little more than that list.
class MockTest {
public:
    /// The state of a question in the question grid.
    enum class Mark : char {
        Open = '*',      ///< not confirmed yet: "*"
        Answered = ' ',  ///< confirmed: empty until graded
        Right = 'd',     ///< graded right: "√"
        Wrong = 'e',     ///< graded wrong: "X"
    };

    /// Starts a test of the questions at `order` in `ids` (test order), of
    /// `seconds`, its clock at `tick`: every question open, no record, both
    /// counters at 0, the first question current.
    void begin(const QStringList& ids, QList<int> order, int seconds, quint32 tick);

    /// From a start until finish(); the answers are locked otherwise.
    bool running() const { return m_running; }
    /// Questions in the test.
    int n() const { return int(m_order.size()); }
    /// 0-based position of the question on screen.
    int cur() const { return m_cur; }
    bool hasQuestion() const { return m_cur >= 0 && m_cur < n(); }
    /// The ID of question `number` (1-based).
    const QString& id(int number) const { return m_ids[m_order[number - 1]]; }
    const QString& currentId() const { return id(m_cur + 1); }

    /// Shows `row` as the question on screen. The question keeps the option
    /// order of its first showing for the whole test, since its record holds
    /// displayed letters; a new order is drawn when its type changed the
    /// number of options meanwhile.
    /// Returns the question mapped onto the displayed positions, for the
    /// page to show; the test keeps its answer key.
    ShownQuestion show(const store::Question& row);
    /// What the study record keeps of question `number` (1-based), taken
    /// when it was shown; nothing for a question never shown.
    std::optional<store::StudyQuestion> shownKey(int number) const;
    /// No question on screen (while the next one is read).
    void clearQuestion() {
        m_key = AnswerKey{};
        m_blankFields = 0;
    }
    /// The fields of the question on screen when it is answered in blanks, else 0.
    int blankFields() const { return m_blankFields; }
    /// The column letter shown at each position.
    const QStringList& optorder() const { return m_key.optorder; }
    /// The standard answer of the question on screen in displayed letters.
    const QString& stdans() const { return m_key.stdans; }

    /// Records the ticked boxes A..D as the answer to the question on screen:
    /// replaces its earlier record (keeping its place) or appends one, and
    /// counts each question once, by its latest answer. Nothing while the
    /// test is not running.
    std::optional<AnswerRecord> confirm(const std::array<bool, 4>& ticked);
    /// Records the texts of the answer fields (in order) of a question
    /// answered in blanks, as confirm() records ticks.
    std::optional<AnswerRecord> confirmBlanks(const QStringList& blanks);
    /// Moves to the next question; false on the last one.
    bool next();
    /// Makes question `number` (1-based) the one on screen; false for a
    /// number outside the test. Allowed after the ending, for review.
    bool revisit(int number);

    /// Fixes the option order of question `number` (a paper whose order is
    /// given, not drawn): show() keeps it.
    void presetOptionOrder(int number, const QStringList& order) { m_optionOrders.insert(number, order); }
    /// Takes an answer given before (a resumed attempt) as the record of its
    /// question, confirmed and not counted right or wrong yet.
    void restoreRecord(const AnswerRecord& record);
    /// Marks every question by `correct` (index number - 1) as a marking
    /// from elsewhere says: the records and both counters follow it.
    void gradeBy(const QList<bool>& correct);

    /// The records in the order of the questions' first confirmation.
    const QList<AnswerRecord>& records() const { return m_records; }
    /// The record of question `number`, or nothing when it was not confirmed.
    std::optional<AnswerRecord> record(int number) const;
    int rightnum() const { return m_rightnum; }
    int wrongnum() const { return m_wrongnum; }

    Mark mark(int number) const { return Mark(m_marks[number - 1]); }
    /// Marks every recorded question right or wrong.
    void grade();

    /// Seconds left.
    int testsecs() const { return m_testsecs; }
    /// One second of the countdown; true when it reaches zero (the test
    /// times out). A negative time never does.
    bool countDown();
    quint32 starttick() const { return m_starttick; }
    /// Takes the clock's reading at `now`.
    void clockTick(quint32 now) { m_elapsed = qint32(now - m_starttick); }
    /// The clock as last read, "hh:mm:ss" ("00:00:00" at the start).
    QString clockText() const;

    /// The rating of the answers so far.
    QString rating() const { return cj(m_rightnum, n()); }
    /// The result row of the test as it stands, for `name` on `bank`.
    store::ResultRow resultRow(const QString& name, const QString& bank) const;
    /// Ends the test: the answers are locked.
    void finish() { m_running = false; }

    /// "当前测试题量: <cur + 1> / <n>".
    QString progressText() const;

private:
    std::optional<AnswerRecord> keep(const AnswerRecord& record);

    QStringList m_ids;
    QList<int> m_order;
    QByteArray m_marks;
    QList<AnswerRecord> m_records;
    QHash<int, qsizetype> m_recordAt;              ///< number -> index in m_records
    QHash<int, QStringList> m_optionOrders;        ///< number -> option order
    QHash<int, store::StudyQuestion> m_shownKeys;  ///< number -> study key
    int m_cur = 0;
    AnswerKey m_key;
    int m_blankFields = 0;
    int m_rightnum = 0;
    int m_wrongnum = 0;
    int m_testsecs = 0;
    quint32 m_starttick = 0;
    qint32 m_elapsed = 0;
    bool m_running = false;
};

}  // namespace practice
