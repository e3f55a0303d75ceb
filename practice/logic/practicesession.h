#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>

#include "practice/logic/question.h"
#include "practice/logic/selection.h"

namespace practice {

/// A practice: the questions picked by a start, the question on screen with
/// its option order and its standard answer in displayed letters, the
/// judgement of each confirmation, the counters and the practice clock.
///
/// The practice page forwards the student's actions to it and shows what it
/// holds; it reads nothing back from the page.
class PracticeSession {
public:
    /// What a confirmation found.
    struct Judgement {
        QString answer;      ///< the letters given, in displayed letters
        bool right = false;  ///< answer equals stdans()
        bool last = false;   ///< the last question of the practice: the summary follows
        bool first = false;  ///< the question's first judgement: the one that counts
        QList<bool> blanks;  ///< per blank of a question answered in blanks: right or not
    };

    /// Starts a practice of `selection` (already checked), its clock at
    /// `tick`: the first question, both counters at 0.
    void begin(Selection selection, quint32 tick);

    /// Questions the practice asks (may be fewer than picked()).
    int n() const { return m_n; }
    /// 0-based position in picked() of the question on screen.
    int cur() const { return m_cur; }
    /// The IDs in asking order.
    const QStringList& picked() const { return m_picked; }
    /// True when there is a question at cur() to show.
    bool hasQuestion() const { return m_cur >= 0 && m_cur < m_n && m_cur < m_picked.size(); }
    /// The ID of the question at cur(); hasQuestion() must hold.
    const QString& currentId() const { return m_picked[m_cur]; }

    /// No question on screen (while the next one is read): no option order,
    /// an empty standard answer.
    void clearQuestion();
    /// Shows `row` as the question at cur() with a new random option order
    /// (see show(row, optorder)).
    ShownQuestion show(const store::Question& row);
    /// Shows `row` with the option columns in the order `optorder`: the
    /// question mapped onto the displayed positions, for the page to show.
    /// The session keeps its answer key; the question is then unjudged.
    ShownQuestion show(const store::Question& row, const QStringList& optorder);
    QuestionType type() const { return m_key.type; }
    /// The column letter shown at each position.
    const QStringList& optorder() const { return m_key.optorder; }
    /// The standard answer of the question on screen in displayed letters.
    const QString& stdans() const { return m_key.stdans; }
    /// True when the answer boxes of the question on screen exclude each other.
    bool exclusiveBoxes() const { return practice::exclusiveBoxes(m_key.type); }

    /// Judges the ticked boxes A..D against stdans(). Each question counts
    /// once in the summary, by its first judgement; a later confirmation is
    /// judged (mark and sound) but not counted again.
    Judgement confirm(const std::array<bool, 4>& ticked);
    /// Judges the texts of the answer fields (in order) of a question
    /// answered in blanks, counted as confirm() counts.
    Judgement confirmBlanks(const QStringList& blanks);
    /// The fields of the question on screen when it is answered in blanks, else 0.
    int blankFields() const { return m_blankFields; }
    /// Moves to the next question; false on the last one.
    bool next();

    int rightnum() const { return m_rightnum; }
    int wrongnum() const { return m_wrongnum; }

    /// The clock counts from this tick.
    quint32 starttick() const { return m_starttick; }
    /// Opening the analysis costs 5 seconds on the clock, at every press.
    void analysisOpened() { m_starttick -= 5000; }
    /// Milliseconds on the clock at `now` (across a wrap of the tick count).
    qint32 elapsed(quint32 now) const { return qint32(now - m_starttick); }

    /// "当前练习题量: <cur + 1> / <n>".
    QString progressText() const;
    /// The closing box of the practice.
    QString summary() const;

private:
    Judgement count(const Judged& judged);

    QStringList m_picked;
    int m_n = 0;
    int m_cur = 0;
    AnswerKey m_key;
    int m_blankFields = 0;
    bool m_judged = false;
    int m_rightnum = 0;
    int m_wrongnum = 0;
    quint32 m_starttick = 0;
};

}  // namespace practice
