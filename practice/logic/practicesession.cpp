/*
 * Holds the state of one running practice: begin() takes the selection, show() derives the answer
 * key from the mapped question, confirm() or confirmBlanks() judges against that key, and next()
 * moves the position. Of a shown question only the key and the field count stay here. next()
 * leaves the key and the judged flag as they were, so show() must follow it before another
 * confirmation.
 */
#include "practice/logic/practicesession.h"

namespace practice {

void PracticeSession::begin(Selection selection, quint32 tick) {
    m_picked = std::move(selection.picked);
    m_n = selection.n;
    m_cur = 0;
    m_rightnum = 0;
    m_wrongnum = 0;
    m_starttick = tick;
    clearQuestion();
}

void PracticeSession::clearQuestion() {
    m_key = AnswerKey{};
    m_blankFields = 0;
    m_judged = false;
}

ShownQuestion PracticeSession::show(const store::Question& row) {
    return show(row, drawOptionOrder(questionType(row.type)));
}

ShownQuestion PracticeSession::show(const store::Question& row, const QStringList& optorder) {
    ShownQuestion shown = mapQuestion(row, optorder);
    m_key = AnswerKey(shown);
    m_blankFields = shown.blankFields;
    m_judged = false;
    return shown;
}

PracticeSession::Judgement PracticeSession::confirm(const std::array<bool, 4>& ticked) {
    return count(judge(m_key, ticked));
}

PracticeSession::Judgement PracticeSession::confirmBlanks(const QStringList& blanks) {
    return count(judge(m_key, {}, blanks));
}

PracticeSession::Judgement PracticeSession::count(const Judged& judged) {
    Judgement judgement;
    judgement.answer = judged.answer;
    judgement.right = judged.right;
    judgement.blanks = judged.blanks;
    judgement.last = m_cur == m_n - 1;
    // Only the first confirmation after a show() gets in here; showing the same row again lets it
    // count once more.
    if (!m_judged) {
        m_judged = true;
        judgement.first = true;
        ++(judgement.right ? m_rightnum : m_wrongnum);
    }
    return judgement;
}

bool PracticeSession::next() {
    // With m_n at 0 the bound is -1, so an empty practice stays at position 0.
    if (m_cur >= m_n - 1) return false;
    ++m_cur;
    return true;
}

QString PracticeSession::progressText() const {
    return QStringLiteral("当前练习题量: %1 / %2").arg(m_cur + 1).arg(m_n);
}

QString PracticeSession::summary() const {
    return QStringLiteral("练习完成!\r\n共 %1 题,答对 %2 道题,答错 %3 道题.\r\n请继续努力!加油!")
        .arg(m_n)
        .arg(m_rightnum)
        .arg(m_wrongnum);
}

}  // namespace practice
