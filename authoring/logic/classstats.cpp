/*
 * Tallies judged answers in four hash tables, by question, chapter, student and question type, and
 * turns each table into a sorted list or a workbook sheet. The questions given to the constructor
 * are the lookup that add() consults, so they have to be in place before the first answer arrives,
 * as read() arranges. One answer counts once in each table. Nothing is sorted while answers come
 * in: the accessors build a fresh list on each call, and exportTo() writes what those same
 * accessors return.
 */
#include "authoring/logic/classstats.h"

#include <algorithm>

#include "store/questiontype.h"
#include "workbook/workbook.h"

namespace authoring {

namespace {

// Whole-number keys by value before texts, texts in their order.
bool keyLess(const QString& a, const QString& b) {
    // By value "2" comes before "10", which a text comparison would reverse. A number too large
    // for 64 bits fails to convert and counts as text. Two spellings of one number, such as "7"
    // and "07", fall through to the text comparison, so different keys never tie.
    bool aNumber = false;
    bool bNumber = false;
    const qint64 x = a.toLongLong(&aNumber);
    const qint64 y = b.toLongLong(&bNumber);
    if (aNumber != bNumber) return aNumber;
    if (aNumber && x != y) return x < y;
    return a < b;
}

QString stemStart(const QString& stem) {
    // One character beyond the limit is taken to tell a stem that just fits from a longer one: 40
    // characters without extra spaces stay whole, 41 become 40 and an ellipsis.
    QString line = stem.left(ClassStats::kStemStart + 1).simplified();
    if (line.size() > ClassStats::kStemStart) line = line.left(ClassStats::kStemStart) + QStringLiteral("…");
    return line;
}

}  // namespace

// Halves round up: 1 wrong of 8 is 12.5 and gives "13%".
QString percentText(double share) { return QString::number(qRound(share * 100)) + QLatin1Char('%'); }

ClassStats::ClassStats(const QList<store::Question>& questions) {
    // When an id occurs twice, the first question with it is kept.
    for (const store::Question& q : questions)
        if (!m_bank.contains(q.id)) m_bank.insert(q.id, q);
}

void ClassStats::add(const store::StudyAnswer& answer) {
    ++m_answers;
    // The iterator stays valid to the end of the method because the counting below inserts into
    // the other tables, not into m_bank.
    const auto it = m_bank.constFind(answer.question);
    const QString chapter = it != m_bank.constEnd() ? it->chapter : answer.chapter;
    // Creates the key's line on first use. The set keeps students distinct: three answers by one
    // student give answers 3 and students 1.
    const auto count = [&](QHash<QString, Count>& counts, const QString& key) -> StatLine& {
        Count& c = counts[key];
        c.line.key = key;
        ++c.line.answers;
        if (!answer.right) ++c.line.wrong;
        c.students.insert(answer.student);
        c.line.students = int(c.students.size());
        return c.line;
    };
    StatLine& question = count(m_questions, answer.question);
    // Written anew with each answer, so for a question that left the bank the chapter of the
    // answer added last stands.
    question.chapter = chapter;
    if (it != m_bank.constEnd()) question.stem = stemStart(it->stem);
    count(m_chapters, chapter);
    count(m_students, answer.student);
    QString type = kGoneType;
    if (it != m_bank.constEnd()) type = it->type.trimmed().isEmpty() ? QStringLiteral("其他") : it->type.trimmed();
    count(m_types, type);
}

QList<StatLine> ClassStats::sorted(const QHash<QString, Count>& counts, bool worstFirst) {
    QList<StatLine> lines;
    lines.reserve(counts.size());
    for (const Count& c : counts) lines.append(c.line);
    // Multiplying crosswise avoids rounding, and 64 bits hold the product of two ints. For 1 of 3
    // against 2 of 6 both products are 6, so the line with 2 wrong answers goes first.
    std::sort(lines.begin(), lines.end(), [worstFirst](const StatLine& a, const StatLine& b) {
        if (worstFirst) {
            // Compare the shares exactly: wrong_a / answers_a against wrong_b / answers_b.
            const qint64 left = qint64(a.wrong) * b.answers;
            const qint64 right = qint64(b.wrong) * a.answers;
            if (left != right) return left > right;
            if (a.wrong != b.wrong) return a.wrong > b.wrong;
        }
        // Keys are unique within a table, so this settles every tie and the result does not depend
        // on the hash's iteration order.
        return keyLess(a.key, b.key);
    });
    return lines;
}

QList<StatLine> ClassStats::questions() const { return sorted(m_questions, true); }
QList<StatLine> ClassStats::chapters() const { return sorted(m_chapters, true); }
QList<StatLine> ClassStats::students() const { return sorted(m_students, false); }

QList<StatLine> ClassStats::types() const {
    const QStringList known = store::questionTypeNames();
    QList<StatLine> lines = sorted(m_types, false);
    // With 5 known types they rank 0 to 4, an unknown type 5 and the type of departed questions 6,
    // which puts that one last.
    const auto rank = [&known](const StatLine& l) {
        const qsizetype at = known.indexOf(l.key);
        return at >= 0 ? at : l.key == kGoneType ? known.size() + 1 : known.size();
    };
    // The sort has to be stable: unknown types share one rank and keep the key order that sorted()
    // gave them.
    std::stable_sort(lines.begin(), lines.end(),
                     [&rank](const StatLine& a, const StatLine& b) { return rank(a) < rank(b); });
    return lines;
}

ClassStats ClassStats::read(const store::StudyStore& study, const QString& bank,
                            const QList<store::Question>& questions) {
    ClassStats stats(questions);
    store::StudyScope scope;
    scope.bank = bank;
    // Answers are tallied as they are visited; no list of them is built.
    study.eachAnswer(scope, [&stats](const store::StudyAnswer& answer) { stats.add(answer); });
    return stats;
}

void ClassStats::exportTo(const QString& path) const {
    workbook::NewWorkbook book;
    // Row 0 takes the header, so line r goes to row r + 1. The columns in each row function below
    // must follow the order of its header list.
    const auto sheet = [&book](const QString& name, const QStringList& header, const QList<StatLine>& lines,
                               const auto& row) {
        book.addSheet(name);
        for (int c = 0; c < header.size(); ++c) book.setText(0, c, header[c]);
        for (int r = 0; r < lines.size(); ++r) row(r + 1, lines[r]);
    };
    sheet(QStringLiteral("题目"),
          {QStringLiteral("标识"), QStringLiteral("章节"), QStringLiteral("题目"), QStringLiteral("作答次数"),
           QStringLiteral("答错次数"), QStringLiteral("错误率"), QStringLiteral("学生数")},
          questions(), [&book](int r, const StatLine& l) {
              book.setText(r, 0, l.key);
              book.setText(r, 1, l.chapter);
              book.setText(r, 2, l.stem);
              book.setNumber(r, 3, l.answers);
              book.setNumber(r, 4, l.wrong);
              book.setText(r, 5, percentText(l.wrongShare()));
              book.setNumber(r, 6, l.students);
          });
    sheet(QStringLiteral("章节"),
          {QStringLiteral("章节"), QStringLiteral("作答次数"), QStringLiteral("答错次数"), QStringLiteral("错误率"),
           QStringLiteral("学生数")},
          chapters(), [&book](int r, const StatLine& l) {
              book.setText(r, 0, l.key);
              book.setNumber(r, 1, l.answers);
              book.setNumber(r, 2, l.wrong);
              book.setText(r, 3, percentText(l.wrongShare()));
              book.setNumber(r, 4, l.students);
          });
    sheet(QStringLiteral("学生"),
          {QStringLiteral("学生"), QStringLiteral("作答次数"), QStringLiteral("答对次数"), QStringLiteral("正确率")},
          students(), [&book](int r, const StatLine& l) {
              book.setText(r, 0, l.key);
              book.setNumber(r, 1, l.answers);
              book.setNumber(r, 2, l.answers - l.wrong);
              book.setText(r, 3, percentText(l.accuracy()));
          });
    sheet(QStringLiteral("题型"),
          {QStringLiteral("题型"), QStringLiteral("作答次数"), QStringLiteral("答错次数"), QStringLiteral("错误率"),
           QStringLiteral("学生数")},
          types(), [&book](int r, const StatLine& l) {
              book.setText(r, 0, l.key);
              book.setNumber(r, 1, l.answers);
              book.setNumber(r, 2, l.wrong);
              book.setText(r, 3, percentText(l.wrongShare()));
              book.setNumber(r, 4, l.students);
          });
    book.save(path);
}

}  // namespace authoring
