/*
 * Keeps one table of question types and looks entries up by name or kind, with a separate
 * catch-all entry when nothing matches. Each entry carries plain settings plus two function
 * pointers, one giving the printed key and one judging an answer. The rest handles fill-in
 * questions: findBlanks() reads the marks in a stem, blankAnswers() splits the stored answer, and
 * the judging, numbering, field count and author's check build on these two.
 */
#include "store/questiontype.h"

#include <QRegularExpression>
#include <algorithm>

namespace store {

namespace {

// ---- What the entries do -----------------------------------------------------

QString storedAnswer(const Question& q) { return q.answer; }

// A true/false answer names the option that says it ("对" or "错").
QString trueFalseKey(const Question& q) {
    // "B" gives index 1 and so the text of options[1]. An empty answer, a first character outside
    // A–D or an empty option falls back to the stored text.
    const int i = q.answer.isEmpty() ? -1 : q.answer[0].unicode() - 'A';
    if (i >= 0 && i < 4 && !q.options[size_t(i)].isEmpty()) return q.options[size_t(i)];
    return q.answer;
}

// "H2O 或 水", or with several blanks "（1）H2O 或 水　（2）氧气".
QString fillInKey(const Question& q) {
    const QList<QStringList> blanks = blankAnswers(q.answer);
    if (blanks.isEmpty()) return q.answer;
    QStringList parts;
    for (qsizetype i = 0; i < blanks.size(); ++i) {
        const QString accepted = blanks[i].join(QStringLiteral(" 或 "));
        // The number is put in first, so a "%1" inside an accepted answer is not taken for a place
        // marker.
        parts << (blanks.size() == 1 ? accepted : QStringLiteral("（%1）%2").arg(i + 1).arg(accepted));
    }
    return parts.join(QStringLiteral("　"));
}

// A choice is right when the displayed letters given are the standard
// answer's, exactly.
bool sameLetters(const QStringList& given, const QString& standard) { return given.value(0) == standard; }

bool allBlanks(const QStringList& given, const QString& standard) { return judgeBlanks(given, standard).right; }

const QString kBoxes = QStringLiteral("［A］［B］［C］［D］");

// A field that a block does not set keeps its default from QuestionType. The order of the blocks
// is the order questionTypeNames() returns.
QList<QuestionType> makeTypes() {
    QList<QuestionType> types;
    {
        QuestionType t;
        t.kind = TypeKind::Single;
        t.key = QStringLiteral("Single");
        t.name = QStringLiteral("单选题");
        t.answerForm = QStringLiteral("正确选项的字母,如 B");
        t.input = AnswerInput::Options;
        t.options = 4;
        t.exclusiveBoxes = true;
        t.defaultPoints = 2;
        t.sheetChoices = kBoxes;
        t.importWords = {QStringLiteral("单项选择"), QStringLiteral("单选")};
        t.keyText = storedAnswer;
        t.judge = sameLetters;
        types << t;
    }
    {
        QuestionType t;
        t.kind = TypeKind::Multiple;
        t.key = QStringLiteral("Multiple");
        t.name = QStringLiteral("多选题");
        t.answerForm = QStringLiteral("每个正确选项的字母,如 BD");
        t.input = AnswerInput::Options;
        t.options = 4;
        // sameLetters compares whole texts, so the ticked letters must be joined in A..D order:
        // "DB" does not match a stored "BD".
        t.everyTicked = true;
        t.defaultPoints = 4;
        t.sheetChoices = kBoxes;
        t.importWords = {QStringLiteral("多项选择"), QStringLiteral("多选"), QStringLiteral("不定项")};
        t.keyText = storedAnswer;
        t.judge = sameLetters;
        types << t;
    }
    {
        QuestionType t;
        t.kind = TypeKind::TrueFalse;
        t.key = QStringLiteral("TrueFalse");
        t.name = QStringLiteral("判断题");
        t.answerForm = QStringLiteral("A(对)或 B(错),选项A写“对”、B写“错”");
        t.input = AnswerInput::TrueFalse;
        t.options = 2;
        t.exclusiveBoxes = true;
        t.printsOptions = false;
        t.defaultPoints = 2;
        t.sheetChoices = QStringLiteral("［对］［错］");
        t.importWords = {QStringLiteral("判断"), QStringLiteral("是非")};
        t.keyText = trueFalseKey;
        t.judge = sameLetters;
        types << t;
    }
    {
        QuestionType t;
        t.kind = TypeKind::FillIn;
        t.key = QStringLiteral("FillIn");
        t.name = QStringLiteral("填空题");
        t.answerForm = QStringLiteral("各空的答案按顺序以“|”分隔,一空可接受几种答案时以“/”分隔,如 H2O/水|氧气");
        t.input = AnswerInput::Blanks;
        t.options = 0;
        t.printsOptions = false;
        t.defaultPoints = 2;
        t.importWords = {QStringLiteral("填空")};
        t.keyText = fillInKey;
        t.judge = allBlanks;
        types << t;
    }
    return types;
}

// Kept out of questionTypes(), so it is missing from the list of names. Its own name stays empty,
// and the lookups return it when no listed entry matches.
QuestionType makeOther() {
    QuestionType t;
    t.kind = TypeKind::Other;
    t.key = QStringLiteral("Other");
    t.answerForm = QStringLiteral("正确选项的字母");
    t.input = AnswerInput::Options;
    t.options = 4;
    t.sheetChoices = kBoxes;
    t.keyText = storedAnswer;
    t.judge = sameLetters;
    return t;
}

const QuestionType& other() {
    static const QuestionType t = makeOther();
    return t;
}

}  // namespace

const QList<QuestionType>& questionTypes() {
    static const QList<QuestionType> types = makeTypes();
    return types;
}

QStringList questionTypeNames() {
    QStringList names;
    for (const QuestionType& t : questionTypes()) names << t.name;
    return names;
}

const QuestionType& typeOf(const QString& typeText) {
    for (const QuestionType& t : questionTypes())
        if (t.name == typeText) return t;
    return other();
}

const QuestionType& typeEntry(TypeKind kind) {
    for (const QuestionType& t : questionTypes())
        if (t.kind == kind) return t;
    return other();
}

// ---- Fill-in questions -------------------------------------------------------

const QString& blankPattern() {
    // Half-width and full-width brackets may be mixed, so "(）" counts too. A run is taken whole:
    // "_____" is one blank, a single "_" none, and "__＿＿" two.
    static const QString pattern = QStringLiteral("_{2,}|＿{2,}|[(（][\\s　]*[)）]");
    return pattern;
}

QList<Blank> findBlanks(const QString& stem) {
    static const QRegularExpression re(blankPattern(), QRegularExpression::UseUnicodePropertiesOption);
    QList<Blank> blanks;
    for (auto it = re.globalMatch(stem); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        blanks << Blank{m.capturedStart(), m.capturedLength()};
    }
    return blanks;
}

QList<QStringList> blankAnswers(const QString& answer) {
    QList<QStringList> blanks;
    // Splitting an empty text would give one empty part, which would count as one blank.
    if (answer.trimmed().isEmpty()) return blanks;
    // Empty parts are kept so that positions still match the stem: "H2O||氧气" gives three blanks,
    // the second with no accepted answer.
    for (const QString& part : answer.split(QLatin1Char('|'))) {
        QStringList accepted;
        for (const QString& alternative : part.split(QLatin1Char('/'))) {
            const QString text = alternative.trimmed();
            if (!text.isEmpty()) accepted << text;
        }
        blanks << accepted;
    }
    return blanks;
}

QString joinBlankAnswers(const QList<QStringList>& blanks) {
    QStringList parts;
    for (const QStringList& accepted : blanks) parts << accepted.join(QLatin1Char('/'));
    return parts.join(QLatin1Char('|'));
}

QString foldBlankAnswer(const QString& text) {
    QString out = text.trimmed();
    for (QChar& c : out) {
        // These full-width forms lie 0xFEE0 above ASCII: "Ａ", U+FF21, becomes U+0041. The
        // ideographic space is outside that range and is handled on its own.
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(char16_t(c.unicode() - 0xFEE0));
        else if (c.unicode() == 0x3000)
            c = QLatin1Char(' ');
    }
    return out.toCaseFolded();
}

BlankJudgement judgeBlanks(const QStringList& given, const QString& answer) {
    const QList<QStringList> accepted = blankAnswers(answer);
    BlankJudgement judgement;
    // Without the test for an empty list, giving nothing to a question with no stored answer would
    // count as right, 0 being equal to 0.
    judgement.right = !accepted.isEmpty() && given.size() == accepted.size();
    // Runs over what was given, so the result has one entry per given text even when the counts
    // differ; entries past the stored blanks are wrong.
    for (qsizetype i = 0; i < given.size(); ++i) {
        bool right = false;
        if (i < accepted.size()) {
            const QString folded = foldBlankAnswer(given[i]);
            for (const QString& one : accepted[i])
                if (foldBlankAnswer(one) == folded) right = true;
        }
        judgement.blanks << right;
        if (!right) judgement.right = false;
    }
    return judgement;
}

int blankFields(const Question& q) {
    const qsizetype blanks = findBlanks(q.stem).size();
    if (blanks > 0) return int(blanks);
    // With no marks and no stored answer this is max(1, 0) = 1, so there is still a field to type
    // in.
    return int(std::max<qsizetype>(1, blankAnswers(q.answer).size()));
}

QString numberedBlanks(const QString& stem) {
    QString out;
    qsizetype at = 0;
    int number = 0;
    // Relies on the blanks coming in order without overlap; `at` is the end of the last mark
    // replaced. "a__b（）" becomes "a(1)______b(2)______".
    for (const Blank& b : findBlanks(stem)) {
        out += QStringView(stem).mid(at, b.start - at);
        out += QStringLiteral("(%1)______").arg(++number);
        at = b.start + b.length;
    }
    out += QStringView(stem).mid(at);
    return out;
}

QString fillInProblem(const Question& q) {
    const qsizetype blanks = findBlanks(q.stem).size();
    const QList<QStringList> answers = blankAnswers(q.answer);
    if (blanks == 0) return QStringLiteral("填空题的题目中没有空(每个空用“____”或“（ ）”标出)");
    if (answers.isEmpty()) return QStringLiteral("填空题没有答案");
    // Counts are compared before single answers are looked at, so the number reported below is
    // also the blank's position in the stem.
    if (answers.size() != blanks)
        return QStringLiteral("题目中有%1个空,答案有%2个(各空的答案以“|”分隔)").arg(blanks).arg(answers.size());
    for (qsizetype i = 0; i < answers.size(); ++i)
        if (answers[i].isEmpty()) return QStringLiteral("第%1个空没有答案").arg(i + 1);
    return {};
}

}  // namespace store
