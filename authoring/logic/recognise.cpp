// Recognising numbered questions in lines of text: a small state machine
// over the lines (stem, options, answer, analysis), then a check of each
// question against what a bank can hold.

#include <QRegularExpression>
#include <QSet>
#include <optional>

#include "authoring/logic/pictures.h"
#include "authoring/logic/textimport.h"
#include "store/questiontype.h"

namespace authoring {

namespace {

using RE = QRegularExpression;

// The Unicode option lets \s match the full-width blank. It would also let \d take digits of other
// scripts, so the patterns below spell out 0-9 and ０-９, the two forms that halfWidth() can bring
// to ASCII.
RE pattern(const char* text) { return RE(QString::fromUtf8(text), RE::UseUnicodePropertiesOption); }

const QString kDefaultChapter = QStringLiteral("默认");
using store::TypeKind;
const QString& typeName(TypeKind kind) { return store::typeEntry(kind).name; }
const QString kTrue = QStringLiteral("对");
const QString kFalse = QStringLiteral("错");

// What a heading, a "题型" line or the answer says about the kind of question.
enum class Kind { Unknown, Single, Multiple, TrueFalse, Choice, FillIn, Open };

Kind kindOf(TypeKind type) {
    switch (type) {
        case TypeKind::Single:
            return Kind::Single;
        case TypeKind::Multiple:
            return Kind::Multiple;
        case TypeKind::TrueFalse:
            return Kind::TrueFalse;
        case TypeKind::FillIn:
            return Kind::FillIn;
        case TypeKind::Other:
            break;
    }
    return Kind::Unknown;
}

// Words are matched at the start of the name: "计算题(共2题)" matches 计算, while "列式计算" does not. The
// bank's own types are tried first, so their words win over the table below.
Kind kindOfName(const QString& name) {
    // The types of the bank by the words that name them; then the words of
    // a choice of unknown kind and of questions no bank holds.
    for (const store::QuestionType& type : store::questionTypes())
        for (const QString& word : type.importWords)
            if (name.startsWith(word)) return kindOf(type.kind);
    static const QList<std::pair<const char*, Kind>> words{
        {"选择", Kind::Choice}, {"简答", Kind::Open}, {"问答", Kind::Open}, {"解答", Kind::Open},
        {"计算", Kind::Open},   {"论述", Kind::Open}, {"阅读", Kind::Open}, {"作文", Kind::Open},
        {"实验", Kind::Open},   {"探究", Kind::Open}, {"材料", Kind::Open}, {"综合", Kind::Open},
    };
    for (const auto& [word, kind] : words)
        if (name.startsWith(QString::fromUtf8(word))) return kind;
    return Kind::Unknown;
}

// Full-width letters, digits and signs as their ASCII forms.
QString halfWidth(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        // U+FF01 to U+FF5E mirror ASCII 0x21 to 0x7E at a distance of 0xFEE0: Ａ (0xFF21) becomes
        // 0x41, A. One character replaces one, so lengths and positions stay the same.
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(char16_t(c.unicode() - 0xFEE0));
        else if (c.unicode() == 0x3000)
            c = QLatin1Char(' ');
    }
    return out;
}

struct Patterns {
    // Captures the number, the sign after it and the rest. A sign or 题 is required, so "第3题" and
    // "3." match while "3 apples" does not; startQuestion() sorts out decimals and times.
    RE number = pattern(R"(^(?:第\s*)?([0-9０-９]{1,5})\s*(题\s*[.．、:：]?|[.．、:：)）])\s*(.*)$)");
    RE bracketNumber = pattern(R"(^[(（]\s*([0-9０-９]{1,5})\s*[)）]\s*(.*)$)");
    RE option = pattern(R"(^(?:[(（]\s*([A-HＡ-Ｈ])\s*[)）]|([A-HＡ-Ｈ])\s*[.．、)）:：])\s*(.*)$)");
    // The 是 or 为 after 答案 is dropped when something follows it: "答案为B" gives "B". The lookahead
    // spares a 是 that ends the line, so "答案:是" still gives 是, which readAnswer() takes as true.
    RE answer = pattern(
        R"(^[【\[［]?\s*(?:正确答案|参考答案|标准答案|答案)\s*[】\]］]?\s*[:：]?\s*(?:(?:是|为)(?=.))?\s*(.*)$)");
    RE shortAnswer = pattern(R"(^答\s*[:：]\s*(.*)$)");
    // A closing bracket or a colon is required, so that a sentence that merely starts with 分析 is
    // not taken for the start of an analysis.
    RE analysis = pattern(
        R"(^[【\[［]?\s*(?:答案解析|试题解析|试题分析|解析|分析|点评|详解|解答)\s*(?:[】\]］]\s*[:：]?|[:：])\s*(.*)$)");
    RE inlineAnalysis = pattern(R"(\s*[【\[［]?\s*(?:答案解析|试题解析|解析|分析)\s*(?:[】\]］]\s*[:：]?|[:：]))");
    RE chapter = pattern(R"(^[【\[［]?\s*(?:所属章节|章节)\s*(?:[】\]］]\s*[:：]?|[:：])\s*(.*)$)");
    RE type = pattern(R"(^[【\[［]?\s*题型\s*(?:[】\]］]\s*[:：]?|[:：])\s*(.*)$)");
    RE numeralHeading = pattern(R"(^[一二三四五六七八九十]{1,3}\s*[、.．]\s*(.*)$)");
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

// Where in `text` (from `from`) the option with `letter` begins after a
// blank, or -1; `length` gets the length of its marker.
qsizetype findOption(const QString& text, qsizetype from, QChar letter, qsizetype& length) {
    // The full-width form is searched for too, so that A also finds Ａ; `letter` itself must be
    // ASCII. A blank is required before the marker, which keeps the B in "维生素AB." from counting as
    // an option, and that blank is included in both the returned start and `length`.
    const QChar wide(char16_t(letter.unicode() + 0xFEE0));
    const RE re(QStringLiteral("[\\s　]+(?:[(（]\\s*[%1%2]\\s*[)）]|[%1%2]\\s*[.．、)）:：])\\s*").arg(letter, wide),
                RE::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = re.match(text, from);
    if (!m.hasMatch()) return -1;
    length = m.capturedLength();
    return m.capturedStart();
}

enum class Stage { None, Stem, Options, Answer, Analysis };

struct Draft {
    ImportQuestion q;
    QString stem;
    QMap<QChar, QString> options;  // by letter A-H
    QChar lastOption;
    // Unset means that no answer line was seen; an empty text means that the line had nothing
    // after its label.
    std::optional<QString> answer;
    QString analysis;
    QString chapter;
    Kind explicitKind = Kind::Unknown;
    Kind sectionKind = Kind::Unknown;
    QList<SourcePicture> pictures;
};

void addNote(ImportQuestion& q, const QString& note) {
    if (!q.notes.contains(note)) q.notes << note;
}

// The answer as letters, true/false or neither.
struct Answer {
    enum { Letters, True, False, Text } kind = Text;
    QString letters;
};

Answer readAnswer(const QString& raw) {
    // Width, case and punctuation are evened out first, then the letters are rebuilt in the order
    // A to H without repeats: "ｃ、a,a" becomes "CAA" and then "AC".
    QString a = halfWidth(raw).toUpper();
    static const QString drop = QStringLiteral(" \t,;.()[]、,;。【】()《》\"'");
    QString compact;
    for (const QChar c : a)
        if (!drop.contains(c) && !c.isSpace()) compact += c;
    static const QStringList trueWords{QStringLiteral("对"),  QStringLiteral("√"),    QStringLiteral("✓"),
                                       QStringLiteral("✔"),   QStringLiteral("正确"), QStringLiteral("是"),
                                       QStringLiteral("TRUE")};
    static const QStringList falseWords{QStringLiteral("错"), QStringLiteral("×"),    QStringLiteral("✗"),
                                        QStringLiteral("✘"),  QStringLiteral("╳"),    QStringLiteral("错误"),
                                        QStringLiteral("否"), QStringLiteral("FALSE")};
    if (trueWords.contains(compact)) return {Answer::True, {}};
    if (falseWords.contains(compact)) return {Answer::False, {}};
    if (compact.isEmpty()) return {};
    // One character outside A to H makes the whole answer text, so "AB型" is not read as the
    // letters A and B.
    for (const QChar c : compact)
        if (c < QLatin1Char('A') || c > QLatin1Char('H')) return {};
    QString letters;
    for (char c = 'A'; c <= 'H'; ++c)
        if (compact.contains(QLatin1Char(c))) letters += QLatin1Char(c);
    return {Answer::Letters, letters};
}

bool isTrueText(const QString& t) {
    static const QStringList words{QStringLiteral("对"), QStringLiteral("正确"), QStringLiteral("√"),
                                   QStringLiteral("✓"), QStringLiteral("是")};
    return words.contains(t.trimmed());
}
bool isFalseText(const QString& t) {
    static const QStringList words{QStringLiteral("错"), QStringLiteral("错误"), QStringLiteral("×"),
                                   QStringLiteral("✗"), QStringLiteral("否")};
    return words.contains(t.trimmed());
}

// The answers of `blanks` blanks as teachers write them: separated by "|",
// by "；", by blanks or line ends, or by "，" and "、", and perhaps numbered
// "(1)…(2)…" or "①…②…". The first way that gives as many answers as there
// are blanks wins; none: empty. One blank takes the whole answer unless it
// holds "|". A blank's alternatives stay as written ("H2O/水").
QStringList blankAnswersOf(const QString& raw, qsizetype blanks) {
    static const RE numbering = pattern(R"([(（]\s*[0-9０-９]{1,2}\s*[)）]|[①-⑳])");
    QString text = raw.trimmed();
    const bool numbered = numbering.match(text).hasMatch();
    // The numbers become separators: "(1)水(2)冰" turns into "|水|冰", and the empty piece in front is
    // dropped by `parts`.
    if (numbered) text.replace(numbering, QStringLiteral("|"));
    auto parts = [&](const RE& separator) {
        QStringList out;
        static const RE ends = pattern(R"(^[\s　；;，,、|]+|[\s　；;，,、|]+$)");
        for (QString part : text.split(separator)) {
            part.remove(ends);
            if (!part.isEmpty()) out << part;
        }
        return out;
    };
    static const QList<RE> separators{pattern(R"(\|)"), pattern(R"([；;]+)"), pattern(R"([\s　]+)"),
                                      pattern(R"([，,、]+)")};
    // A single blank keeps its answer whole, so "红 黄" is not split in two; just the separators in
    // front are removed.
    if (blanks == 1 && !text.contains(QLatin1Char('|'))) return {text.remove(pattern(R"(^[\s　；;，,、]+)"))};
    // The order of `separators` matters: for two blanks, "New York；Paris" is split at ； and
    // accepted. Trying blanks earlier would also give two pieces, but the wrong ones, "New" and
    // "York；Paris".
    for (const RE& separator : separators) {
        const QStringList out = parts(separator);
        if (out.size() == blanks) return out;
        // Numbered answers are separated by their numbers alone.
        if (numbered) return {};
    }
    return {};
}

// Checks a finished question against what a bank holds and fills in the
// stored columns; sets problem when it cannot be imported.
void finish(Draft& d) {
    ImportQuestion& q = d.q;
    store::Question& s = q.question;
    s.stem = d.stem.trimmed();
    s.analysis = d.analysis.trimmed();
    s.chapter = d.chapter.trimmed().isEmpty() ? kDefaultChapter : d.chapter.trimmed();
    // The question's own 题型 line outweighs the heading it stands under.
    const Kind declared = d.explicitKind != Kind::Unknown ? d.explicitKind : d.sectionKind;

    // The picture: the first one a bank can show.
    for (const SourcePicture& p : std::as_const(d.pictures)) {
        // Decodes the picture as well, so a damaged one is noted and the next is tried. This comes
        // before the checks that can return, so a refused question still carries its picture and
        // notes.
        const QString ext = storedPictureExtension(p.data);
        if (ext.isEmpty()) {
            addNote(q, QStringLiteral("图片“%1”的格式无法识别(如EMF、WMF),未导入").arg(p.name));
            continue;
        }
        if (q.picture.data.isEmpty()) {
            q.picture = p;
            q.pictureExtension = ext;
        }
    }
    if (d.pictures.size() > 1) addNote(q, QStringLiteral("有%1张图片,只导入第一张").arg(d.pictures.size()));

    auto fail = [&q](const QString& problem) {
        // The first problem stays. Checks that call this without returning let later steps go on
        // filling in the columns, and a later problem does not replace the first.
        if (q.problem.isEmpty()) q.problem = problem;
    };
    if (s.stem.isEmpty()) fail(QStringLiteral("没有题目内容"));

    // A fill-in question: its answers per blank, "|" between them.
    const auto fillIn = [&](const QString& raw) {
        s.type = typeName(TypeKind::FillIn);
        s.options = {};
        const qsizetype blanks = store::findBlanks(s.stem).size();
        if (blanks == 0) return fail(QStringLiteral("标为填空题,但题目中没有空(每个空用“____”或“（ ）”标出)"));
        const QStringList answers = blankAnswersOf(raw, blanks);
        if (answers.isEmpty())
            return fail(QStringLiteral("题目中有%1个空,答案“%2”分不出%1个(各空的答案以“|”、“；”或空格分隔)")
                            .arg(blanks)
                            .arg(raw));
        s.answer = answers.join(QLatin1Char('|'));
        if (const QString problem = store::fillInProblem(s); !problem.isEmpty()) fail(problem);
    };

    if (declared == Kind::Open)
        return fail(QStringLiteral("问答题(简答、解答等):题库只能保存单选、多选、判断和填空题,未导入"));
    // Settled before the answer is read as letters: in a declared fill-in question the answer "C"
    // means the text C, not option C.
    if (declared == Kind::FillIn) {
        if (!d.options.isEmpty()) return fail(QStringLiteral("标为填空题,但题目有选项"));
        if (!d.answer) return fail(QStringLiteral("没有答案(应有一行“答案:…”)"));
        return fillIn(d.answer->trimmed());
    }

    QString letters;
    for (auto it = d.options.cbegin(); it != d.options.cend(); ++it) letters += it.key();
    // The map is sorted by letter, so the last key is the highest. With no options this is the
    // null character, which passes the two checks below.
    const QChar highest = letters.isEmpty() ? QChar() : letters.back();
    if (highest > QLatin1Char('D'))
        fail(QStringLiteral("有%1个选项,题库只能保存A到D四个选项").arg(highest.unicode() - 'A' + 1));
    // Options A, B and D give the highest letter D, and the loop reports the missing C.
    for (char c = 'A'; !letters.isEmpty() && c < highest.unicode(); ++c)
        if (!d.options.contains(QLatin1Char(c))) fail(QStringLiteral("缺少选项%1").arg(QLatin1Char(c)));
    // There are four option columns, so E to H are left out here; a question that has them was
    // given a problem above.
    for (auto it = d.options.cbegin(); it != d.options.cend(); ++it)
        if (it.key() <= QLatin1Char('D')) s.options[size_t(it.key().unicode() - 'A')] = it.value().trimmed();

    if (!d.answer) return fail(QStringLiteral("没有答案(应有一行“答案:…”)"));
    const QString raw = d.answer->trimmed();
    const Answer answer = readAnswer(raw);

    if (answer.kind == Answer::True || answer.kind == Answer::False) {
        const bool yes = answer.kind == Answer::True;
        // A judgement without options gets 对 and 错 as options A and B, so that its answer can be
        // stored as a letter like that of a choice.
        if (d.options.isEmpty()) {
            s.options = {kTrue, kFalse, QString(), QString()};
            s.answer = yes ? QStringLiteral("A") : QStringLiteral("B");
        } else if (d.options.size() == 2 && isTrueText(d.options.value(QLatin1Char('A'))) &&
                   isFalseText(d.options.value(QLatin1Char('B')))) {
            s.answer = yes ? QStringLiteral("A") : QStringLiteral("B");
        } else {
            // Two options in the order 错, 对 end here too, since A must be the true one.
            return fail(QStringLiteral("答案是“%1”(判断题),但题目有选项").arg(raw));
        }
        if (declared == Kind::Single || declared == Kind::Multiple)
            addNote(q, QStringLiteral("标为选择题,但答案是对或错,已作为判断题导入"));
        s.type = typeName(TypeKind::TrueFalse);
        return;
    }
    if (answer.kind == Answer::Text) {
        if (!d.options.isEmpty()) return fail(QStringLiteral("答案“%1”无法识别(应为选项字母,或对、错)").arg(raw));
        if (!store::findBlanks(s.stem).isEmpty()) return fillIn(raw);
        return fail(QStringLiteral("问答题(简答、解答等):题库只能保存单选、多选、判断和填空题,未导入"));
    }

    // Letters.
    if (d.options.isEmpty()) {
        // "碳的元素符号是____。答案：C": a line to write on asks for no option;
        // brackets may be the place of a choice whose options were lost.
        for (const store::Blank& b : store::findBlanks(s.stem))
            if (s.stem[b.start] != QLatin1Char('(') && s.stem[b.start] != QChar(0xFF08)) return fillIn(raw);
        return fail(QStringLiteral("答案是选项字母,但没有找到选项(选项应以“A.”开头)"));
    }
    for (const QChar c : answer.letters)
        if (!d.options.contains(c)) return fail(QStringLiteral("答案中的%1没有对应的选项").arg(c));
    if (d.options.size() < 2)
        return fail(QStringLiteral("只有%1个选项,选择题至少要有A、B两个选项").arg(d.options.size()));
    s.answer = answer.letters;
    const bool trueFalseOptions = d.options.size() == 2 && isTrueText(d.options.value(QLatin1Char('A'))) &&
                                  isFalseText(d.options.value(QLatin1Char('B')));
    // Two options reading 对 and 错 with a one-letter answer make a true/false question even when
    // multiple choice was declared; a question declared as single choice stays one.
    if (declared == Kind::TrueFalse || (trueFalseOptions && answer.letters.size() == 1 && declared != Kind::Single)) {
        if (answer.letters.size() != 1 || d.options.size() != 2)
            return fail(QStringLiteral("标为判断题,但有%1个选项、答案为“%2”").arg(d.options.size()).arg(raw));
        s.type = typeName(TypeKind::TrueFalse);
    } else if (declared == Kind::Single) {
        if (answer.letters.size() > 1) return fail(QStringLiteral("标为单选题,但答案“%1”有多个字母").arg(raw));
        s.type = typeName(TypeKind::Single);
    } else if (declared == Kind::Multiple) {
        // A declared multiple choice may have just one right letter, so the number of letters is
        // not checked.
        s.type = typeName(TypeKind::Multiple);
    } else {
        // With no kind declared, or just 选择, the answer decides: "C" makes a single choice and
        // "AC" a multiple one.
        s.type = typeName(answer.letters.size() == 1 ? TypeKind::Single : TypeKind::Multiple);
    }
}

class Recogniser {
public:
    Recognised run(const QList<SourceLine>& lines, const ProgressFn& progress);

private:
    void line(const SourceLine& l);
    void text(const SourceLine& l);
    bool startQuestion(const SourceLine& l, const QString& text);
    bool addOptions(const SourceLine& l, const QString& text);
    void setAnswer(const SourceLine& l, const QString& rest);
    void close();
    void unread(const SourceLine& l, const QString& reason) { m_out.unread << UnreadLine{l.number, l.text, reason}; }
    bool answerIsText() const { return m_q && m_q->answer && readAnswer(*m_q->answer).kind == Answer::Text; }

    Recognised m_out;
    // Empty before the first question and after a heading has closed one; m_stage is None at those
    // times.
    std::optional<Draft> m_q;
    Stage m_stage = Stage::None;
    QString m_chapter;               // the chapter a question without its own gets
    Kind m_section = Kind::Unknown;  // the kind the last heading named
    int m_lastNumber = 0;
};

Recognised Recogniser::run(const QList<SourceLine>& lines, const ProgressFn& progress) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Progress is reported at index 0 and every 4096 lines after it; a false return abandons
        // the run by an exception, so no partial result comes back.
        if (i % 4096 == 0) {
            if (progress && !progress(i, lines.size())) throw ReadCancelled();
        }
        line(lines[i]);
    }
    // A question is otherwise finished by the next number or heading, so the last one needs this
    // call.
    close();
    return std::move(m_out);
}

void Recogniser::close() {
    if (!m_q) return;
    // A question without a chapter line of its own takes the last chapter seen; finish() falls
    // back to 默认 when there was none.
    if (m_q->chapter.isEmpty()) m_q->chapter = m_chapter;
    finish(*m_q);
    if (m_out.questions.size() >= kMaxImportQuestions)
        throw SourceError(QStringLiteral("文件中的题目过多(超过%1万道),已拒绝导入;请把文件分成几份,分别导入")
                              .arg(kMaxImportQuestions / 10000));
    m_out.questions << std::move(m_q->q);
    m_q.reset();
    m_stage = Stage::None;
}

bool Recogniser::startQuestion(const SourceLine& l, const QString& text) {
    const Patterns& p = patterns();
    QRegularExpressionMatch m = p.number.match(text);
    QString number, rest;
    if (m.hasMatch()) {
        // A full stop or colon may belong to a decimal or a time, so a digit right after one rules
        // the line out. 题, 、 and a bracket are exempt from that test: "3、5的倍数" starts question 3,
        // while "3.5的倍数" starts none.
        const QString separator = m.captured(2);
        rest = m.captured(3);
        // "1.5米…", "10:30…" are no numbers of questions.
        if (!separator.startsWith(QStringLiteral("题")) && separator != QStringLiteral("、") &&
            separator != QStringLiteral(")") && separator != QStringLiteral("）") && !rest.isEmpty() &&
            halfWidth(rest.left(1))[0].isDigit())
            return false;
        number = halfWidth(m.captured(1));
    } else if ((m = p.bracketNumber.match(text)).hasMatch()) {
        number = halfWidth(m.captured(1));
        rest = m.captured(2);
    } else {
        return false;
    }
    // Inside an analysis "1." "2." are its own points, unless the number is
    // the next question's.
    if (m_stage == Stage::Analysis && number.toInt() != m_lastNumber + 1) return false;
    // Must run before the new draft is made, as it finishes and empties m_q. It stands after the
    // tests above, so a line that starts no question leaves the open one alone.
    close();
    m_q.emplace();
    m_q->q.line = l.number;
    m_q->q.number = number;
    m_q->sectionKind = m_section;
    m_lastNumber = number.toInt();
    m_stage = Stage::Stem;
    // Options may follow the stem on its line: "1. 题目 A.甲 B.乙".
    qsizetype length = 0;
    const qsizetype at = findOption(rest, 0, QLatin1Char('A'), length);
    // Both A and a later B are needed before the stem is cut, so a lone " A." in a sentence stays
    // in it. For "题目 A.甲 B.乙", A is found at 2 with length 3, so the search for B starts at 5 and
    // finds it at 6.
    if (at >= 0 && findOption(rest, at + length, QLatin1Char('B'), length) >= 0) {
        m_q->stem = rest.left(at);
        addOptions(l, rest.mid(at).trimmed());
    } else {
        m_q->stem = rest;
    }
    return true;
}

bool Recogniser::addOptions(const SourceLine& l, const QString& text) {
    const QRegularExpressionMatch m = patterns().option.match(text);
    if (!m.hasMatch()) return false;
    // Kept in half width, so that Ａ and A are the same key and the step to the next letter works.
    QChar letter = halfWidth(m.captured(1).isEmpty() ? m.captured(2) : m.captured(1))[0];
    QString rest = m.captured(3);
    for (;;) {
        const QChar next(char16_t(letter.unicode() + 1));
        qsizetype length = 0;
        // Only the next letter ends an option: "A.甲 B.乙" is cut at B, but in "A.甲 C.丙" the C stays
        // inside the text of A.
        const qsizetype at = next <= QLatin1Char('H') ? findOption(rest, 0, next, length) : -1;
        const QString own = at < 0 ? rest : rest.left(at);
        if (m_q->options.contains(letter)) {
            addNote(m_q->q, QStringLiteral("选项%1出现了多次,只取第一个").arg(letter));
        } else {
            m_q->options.insert(letter, own.trimmed());
        }
        m_q->lastOption = letter;
        if (at < 0) break;
        rest = rest.mid(at + length);
        letter = next;
    }
    Q_UNUSED(l);
    m_stage = Stage::Options;
    return true;
}

void Recogniser::setAnswer(const SourceLine& l, const QString& rest) {
    // "答案:B 解析:…" on one line.
    QString answer = rest;
    QString analysis;
    const QRegularExpressionMatch inline_ = patterns().inlineAnalysis.match(rest);
    // A marker at the very start would leave no answer before it, so the text is then kept whole
    // as the answer.
    const bool withAnalysis = inline_.hasMatch() && inline_.capturedStart() > 0;
    if (withAnalysis) {
        answer = rest.left(inline_.capturedStart());
        analysis = rest.mid(inline_.capturedEnd());
    }
    // The first answer stays, and neither the stage nor the analysis changes; the second line is
    // listed as unread, so the user can still see its text.
    if (m_q->answer) {
        addNote(m_q->q, QStringLiteral("答案出现了多次,只取第一个"));
        unread(l, QStringLiteral("同一题的第二个答案"));
        return;
    }
    m_q->answer = answer;
    m_stage = Stage::Answer;
    if (withAnalysis) {
        m_q->analysis = analysis;
        m_stage = Stage::Analysis;
    }
}

void Recogniser::line(const SourceLine& l) {
    text(l);
    // What the reader noted and the pictures go with the question the line
    // belongs to, which the line itself may have begun.
    if (m_q) {
        for (const QString& n : l.notes) addNote(m_q->q, n);
        // A line with a picture and no text gets here too, since text() returns at once on it and
        // leaves the open question as it is.
        m_q->pictures << l.pictures;
    } else if (!l.pictures.isEmpty()) {
        unread(l, QStringLiteral("图片不属于任何题目(图片应放在题目之后、下一题之前)"));
    }
}

void Recogniser::text(const SourceLine& l) {
    const QString text = l.text.trimmed();
    if (text.isEmpty()) return;
    const Patterns& p = patterns();

    // The order of the tests matters. Numbers come first; answer and 题型 lines come before
    // headings, because a short line with 题 in it may pass for a heading; what no test takes goes
    // on from the line before.
    if (startQuestion(l, text)) return;
    QRegularExpressionMatch m;
    if ((m = p.answer.match(text)).hasMatch() || (m = p.shortAnswer.match(text)).hasMatch()) {
        if (!m_q) return unread(l, QStringLiteral("答案不属于任何题目"));
        return setAnswer(l, m.captured(1));
    }
    if ((m = p.analysis.match(text)).hasMatch()) {
        if (!m_q) return unread(l, QStringLiteral("解析不属于任何题目"));
        if (!m_q->analysis.isEmpty()) m_q->analysis += QLatin1Char('\n');
        m_q->analysis += m.captured(1);
        m_stage = Stage::Analysis;
        return;
    }
    if ((m = p.chapter.match(text)).hasMatch()) {
        const QString chapter = m.captured(1).trimmed();
        // Counts for the open question and, through m_chapter, for those that follow until the
        // next chapter line.
        if (m_q) m_q->chapter = chapter;
        m_chapter = chapter;
        return;
    }
    if ((m = p.type.match(text)).hasMatch()) {
        if (!m_q) return unread(l, QStringLiteral("题型不属于任何题目"));
        const QString name = m.captured(1).trimmed();
        m_q->explicitKind = kindOfName(name);
        if (m_q->explicitKind == Kind::Unknown)
            addNote(m_q->q, QStringLiteral("题型“%1”无法识别,按答案判断").arg(name));
        return;
    }
    // A heading: "一、单项选择题(每题2分)", or "判断题" alone.
    {
        QString heading;
        if ((m = p.numeralHeading.match(text)).hasMatch())
            heading = m.captured(1);
        else if (text.size() <= 30 && text.contains(QStringLiteral("题")))
            heading = text;
        const Kind kind = heading.isEmpty() ? Kind::Unknown : kindOfName(heading);
        // While a stem is being read, a line that looks like a heading belongs to the stem.
        // Elsewhere a known kind closes the question and sets the section; a line of unknown kind
        // leaves the section as it was and goes on to the tests below.
        if (kind != Kind::Unknown && m_stage != Stage::Stem) {
            close();
            m_section = kind;
            return;
        }
    }
    // Not tried once the answer has been read, so that a point "A. …" within an analysis stays in
    // the analysis.
    if (m_q && (m_stage == Stage::Stem || m_stage == Stage::Options) && addOptions(l, text)) return;

    // A line that goes on from the one before.
    if (!m_q) return unread(l, QStringLiteral("不属于任何题目(题目应以题号开头,如“1.”)"));
    switch (m_stage) {
        case Stage::Stem:
            m_q->stem += QLatin1Char('\n') + text;
            return;
        case Stage::Options: {
            QString& option = m_q->options[m_q->lastOption];
            option += (option.isEmpty() ? QString() : QStringLiteral(" ")) + text;
            addNote(m_q->q, QStringLiteral("选项%1跨了多行,已合并为一行").arg(m_q->lastOption));
            return;
        }
        case Stage::Answer:
            // A free text may run over several lines, whereas letters or a true/false mark are
            // complete, so what follows them is reported as unread.
            if (answerIsText()) {
                *m_q->answer += QLatin1Char('\n') + text;
                return;
            }
            return unread(l, QStringLiteral("答案之后的内容无法识别(解析应以“解析:”开头)"));
        case Stage::Analysis:
            m_q->analysis += QLatin1Char('\n') + text;
            return;
        case Stage::None:
            return unread(l, QStringLiteral("不属于任何题目(题目应以题号开头,如“1.”)"));
    }
}

}  // namespace

int Recognised::importable() const {
    int n = 0;
    for (const ImportQuestion& q : questions) n += q.importable();
    return n;
}

Recognised recognise(const QList<SourceLine>& lines, const ProgressFn& progress) {
    // A new Recogniser for each call, since run() moves its result out and does not reset the
    // chapter, section or last number.
    return Recogniser().run(lines, progress);
}

}  // namespace authoring
