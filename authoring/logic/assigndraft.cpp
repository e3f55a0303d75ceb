/*
 * Holds an assignment while it is being put together and turns it into the record and paper items
 * to publish. Questions come from a draw or from the caller and are then reordered or dropped by
 * row. Points are stored per type, not per question, so pointsOf feeds the total, the assignment
 * and the paper alike. assignment() and paper() check nothing themselves; problem() is the check
 * to make first.
 */
#include "authoring/logic/assigndraft.h"

#include <algorithm>

#include "store/questiontype.h"

namespace authoring {

namespace {

// How much of a stem a list row shows.
constexpr int kStemStart = 40;

}  // namespace

QString draftRowText(const store::Question& q) {
    // Line breaks and runs of blanks in the stem become single blanks, which keeps the row on one
    // line.
    QString stem = q.stem.simplified();
    if (stem.size() > kStemStart) stem = stem.left(kStemStart) + QStringLiteral("…");
    const QString type = q.type.isEmpty() ? QStringLiteral("其他") : q.type;
    // All three texts go into one arg call, so a "%1" inside a stem is not taken for a
    // placeholder.
    return QStringLiteral("%1  %2  %3").arg(q.id, type, stem);
}

AssignDraft::AssignDraft(const QString& bank, qint64 now) : m_bank(bank) {
    for (const store::QuestionType& type : store::questionTypes()) m_points.insert(type.name, type.defaultPoints);
    // The empty name is the key for every type that is not a known one; pointsOf and setPoints use
    // the same key.
    m_points.insert(QString(), store::typeEntry(store::TypeKind::Other).defaultPoints);
    m_rules.opensAt = now;
    m_rules.closesAt = now + kDefaultOpenMs;
}

void AssignDraft::draw(const store::Bank& bank, const PaperChoice& choice) {
    // The list is replaced only after the draw has returned, so a draw that throws leaves the old
    // questions in place.
    m_questions = drawQuestions(bank, choice);
}

int AssignDraft::moveUp(int row) {
    if (row <= 0 || row >= m_questions.size()) return row;
    m_questions.swapItemsAt(row, row - 1);
    return row - 1;
}

int AssignDraft::moveDown(int row) {
    if (row < 0 || row >= m_questions.size() - 1) return row;
    m_questions.swapItemsAt(row, row + 1);
    return row + 1;
}

int AssignDraft::remove(int row) {
    if (row < 0 || row >= m_questions.size())
        return m_questions.isEmpty() ? -1 : std::min(row, int(m_questions.size()) - 1);
    m_questions.removeAt(row);
    // After the removal the next question has moved into `row`; only dropping the last one needs
    // the minimum, as removing row 2 of three selects row 1.
    return m_questions.isEmpty() ? -1 : std::min(row, int(m_questions.size()) - 1);
}

int AssignDraft::pointsOf(const QString& type) const {
    const store::QuestionType& entry = store::typeOf(type);
    return m_points.value(entry.isOther() ? QString() : entry.name);
}

void AssignDraft::setPoints(const QString& type, int points) {
    // A known type is stored under the text passed in, while pointsOf looks up the stored name, so
    // callers must pass the stored name.
    const QString key = store::typeOf(type).isOther() ? QString() : type;
    // Values outside the range are pulled in silently: 0 becomes 1 and 150 becomes 100.
    m_points.insert(key, std::clamp(points, 1, 100));
}

int AssignDraft::total() const {
    int sum = 0;
    for (const store::Question& q : m_questions) sum += pointsOf(q.type);
    return sum;
}

// The checks run in order and the first that fails supplies the message, so the teacher sees one
// problem at a time.
QString AssignDraft::problem(qint64 now) const {
    if (m_title.trimmed().isEmpty()) return QStringLiteral("请填写测试标题。");
    if (m_questions.isEmpty()) return QStringLiteral("测试中还没有题目,请先抽题。");
    if (m_rules.minutes < 0 || m_rules.minutes > kMaxAssignMinutes)
        return QStringLiteral("限时应在 0 至 %1 分钟之间(0 为不限时)。").arg(kMaxAssignMinutes);
    if (m_rules.closesAt <= m_rules.opensAt) return QStringLiteral("截止时间必须晚于开放时间。");
    if (m_rules.closesAt <= now) return QStringLiteral("截止时间已经过去,请设置一个将来的截止时间。");
    return {};
}

store::Assignment AssignDraft::assignment() const {
    store::Assignment a;
    a.title = m_title.trimmed();
    a.bank = m_bank;
    a.rules = m_rules;
    a.questions = int(m_questions.size());
    a.totalPoints = total();
    return a;
}

QList<store::PaperItem> AssignDraft::paper() const {
    QList<store::PaperItem> items;
    items.reserve(m_questions.size());
    // Positions count from 1 while rows count from 0.
    for (int i = 0; i < m_questions.size(); ++i) items.append({i + 1, m_questions[i], pointsOf(m_questions[i].type)});
    return items;
}

}  // namespace authoring
