#include "practice/logic/question.h"
#include "practice/logic/selection.h"

#include "store/database.h"
#include "store/sqltext.h"

#include <QHash>

#include <algorithm>

namespace practice {

namespace {

const QString kLetters = QStringLiteral("ABCD");

}  // namespace

namespace {

QuestionRow rowOf(const store::Statement& st) {
    QHash<QString, int> index;
    for (int c = 0; c < st.columnCount(); ++c) index.insert(st.columnName(c), c);
    auto col = [&](const QString& name) {
        const int c = index.value(name, -1);
        return c < 0 ? QString() : st.text(c);
    };

    QuestionRow row;
    row.found = true;
    row.id = col(QStringLiteral("标识"));
    row.stem = col(QStringLiteral("题目"));
    row.answer = col(QStringLiteral("标准答案"));
    row.chapter = col(QStringLiteral("章节"));
    row.type = col(QStringLiteral("题型"));
    row.analysis = col(QStringLiteral("题目分析"));
    row.picture = col(QStringLiteral("图片"));
    for (int i = 0; i < 4; ++i) row.columns[i] = col(QString(kLetters[i]));
    return row;
}

}  // namespace

QuestionRow readQuestion(store::Database& db, const QString& bank, const QString& id, std::optional<qint64> rowid) {
    // A bank has no index on 标识, so finding an ID means reading the table
    // up to it: tens of milliseconds at 100,000 questions. The row where the
    // ID was at login is read directly instead, and is taken only while it
    // still holds that ID.
    if (rowid) {
        store::Statement st = db.prepare(QStringLiteral("SELECT * FROM ") + store::quoted(bank) +
                                         QStringLiteral(" WHERE rowid = ?1 AND CAST(标识 AS TEXT) = ?2"));
        st.bind(1, *rowid);
        st.bind(2, id);
        if (st.step()) return rowOf(st);
    }
    // The IDs were read as text from the bank, so comparing the text form of
    // 标识 finds the row whatever the column's affinity or the stored type.
    store::Statement st = db.prepare(QStringLiteral("SELECT * FROM ") + store::quoted(bank) +
                                     QStringLiteral(" WHERE CAST(标识 AS TEXT) = ?1 LIMIT 1"));
    st.bind(1, id);
    if (!st.step()) return QuestionRow{};
    return rowOf(st);
}

ShownQuestion mapQuestion(const QuestionRow& row, const QStringList& optorder) {
    ShownQuestion shown;
    shown.row = row;
    shown.optorder = optorder;
    shown.type = questionType(row.type);
    const int positions = std::min<int>(optionCount(shown.type), optorder.size());
    for (int pos = 0; pos < positions; ++pos) {
        const QString& letter = optorder[pos];
        const int column = letter.size() == 1 ? kLetters.indexOf(letter[0]) : -1;
        if (column < 0) continue;
        if (row.answer.contains(letter)) shown.stdans += kLetters[pos];
        shown.optionText[pos] = row.columns[column];
    }
    return shown;
}

QString answerText(QuestionType type, const std::array<bool, 4>& ticked) {
    QString answer;
    const bool multiple = type == QuestionType::Multiple;
    for (int i = 0; i < 4; ++i) {
        if (!ticked[i]) continue;
        if (multiple)
            answer += kLetters[i];
        else
            answer = kLetters[i];
    }
    return answer;
}

bool exclusiveBoxes(QuestionType type) { return type == QuestionType::Single || type == QuestionType::TrueFalse; }

QuestionType questionType(const QString& text) {
    if (text == QStringLiteral("单选题")) return QuestionType::Single;
    if (text == QStringLiteral("多选题")) return QuestionType::Multiple;
    if (text == QStringLiteral("判断题")) return QuestionType::TrueFalse;
    return QuestionType::Other;
}

int optionCount(QuestionType type) { return type == QuestionType::TrueFalse ? 2 : 4; }

QStringList drawOptionOrder(QuestionType type) {
    const int count = optionCount(type);
    QStringList letters;
    for (int i = 0; i < count; ++i) letters << QString(kLetters[i]);
    return getrandom(count, letters);
}

}  // namespace practice
