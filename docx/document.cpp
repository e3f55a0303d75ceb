// The body of a Word document streamed token by token: paragraphs, runs,
// line breaks, tables, numbering, pictures, formulas.

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "docx/docx.h"
#include "docx/numbering.h"
#include "platform/regularfile.h"
#include "zipxml/archive.h"
#include "zipxml/package.h"
#include "zipxml/xmlpull.h"

namespace docx {

namespace {

using namespace detail;
using zipxml::XmlPull;
using zipxml::Zip;

// These phrases go to the archive, the XML reader and the entity decoder, so their errors name a
// Word document. They are matched by position: the order has to follow the members of
// zipxml::Wording.
const zipxml::Wording kWords{
    "Word文档",
    "有效的Word文档(.docx)",
    "Word文档中的一段文字过大,已拒绝读取",
    "Word文档已损坏(文件提前结束)",
};

/// Largest unpacked size of the document's body, streamed.
constexpr std::int64_t kMaxBody = std::int64_t(256) << 20;
/// Largest unpacked size of the small parts (relationships).
constexpr std::int64_t kMaxSmallPart = std::int64_t(16) << 20;
/// Largest picture read, and all pictures together.
constexpr std::int64_t kMaxPicture = std::int64_t(16) << 20;
constexpr std::int64_t kMaxPictures = std::int64_t(256) << 20;
/// Most characters of text read: far more than a bank of 100,000 questions
/// needs, far less than would exhaust memory.
constexpr qsizetype kMaxText = qsizetype(32) << 20;

/// How often (in elements read) the reader tells its progress.
constexpr int kProgressEvery = 4096;

// isCompoundFile() and checkKind() both read exactly eight bytes and compare them with this array,
// so its length and the two reads have to change together.
const std::array<unsigned char, 8> kCompoundSignature{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The namespaces the reader tells apart, in their transitional and strict forms.
enum class Ns { Other, W, M, A, R, V, Mc };

// Both forms of a namespace give the same value, so the rest of the reader compares one enum and
// needs no separate path for strict documents. The match is on the exact URI; an unknown one gives
// Other, which none of the handlers acts on.
Ns namespaceOf(std::string_view uri) {
    // The keys are views of string literals, which live as long as the program, so the map can
    // hold them without copies.
    static const std::map<std::string_view, Ns> known{
        {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", Ns::W},
        {"http://purl.oclc.org/ooxml/wordprocessingml/main", Ns::W},
        {"http://schemas.openxmlformats.org/officeDocument/2006/math", Ns::M},
        {"http://purl.oclc.org/ooxml/officeDocument/math", Ns::M},
        {"http://schemas.openxmlformats.org/drawingml/2006/main", Ns::A},
        {"http://purl.oclc.org/ooxml/drawingml/main", Ns::A},
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", Ns::R},
        {"http://purl.oclc.org/ooxml/officeDocument/relationships", Ns::R},
        {"urn:schemas-microsoft-com:vml", Ns::V},
        {"http://schemas.openxmlformats.org/markup-compatibility/2006", Ns::Mc},
    };
    const auto it = known.find(uri);
    return it == known.end() ? Ns::Other : it->second;
}

// The prefixes every producer we know uses, for a document that declares
// its namespaces below the root.
Ns namespaceByCustom(std::string_view prefix) {
    // Used by nsOf() only for a prefix the root did not declare. A prefix that the root binds to
    // an unknown URI stays Other and does not come here.
    if (prefix == "w") return Ns::W;
    if (prefix == "m") return Ns::M;
    if (prefix == "a") return Ns::A;
    if (prefix == "r") return Ns::R;
    if (prefix == "v") return Ns::V;
    if (prefix == "mc") return Ns::Mc;
    return Ns::Other;
}

// Superscript and subscript forms of the characters that have one.
QChar raised(QChar c, bool super) {
    // The superscripts of 1, 2 and 3 lie apart from the other digits in Unicode, so a table
    // indexed by the digit is used instead of adding an offset. Each string needs its ten digits
    // in order from 0.
    static const char16_t supDigits[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
    static const char16_t subDigits[] = u"₀₁₂₃₄₅₆₇₈₉";
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return QChar((super ? supDigits : subDigits)[c.unicode() - '0']);
    switch (c.unicode()) {
        case '+':
            return QChar(super ? u'⁺' : u'₊');
        case '-':
        case u'−':
            return QChar(super ? u'⁻' : u'₋');
        case '=':
            return QChar(super ? u'⁼' : u'₌');
        case '(':
            return QChar(super ? u'⁽' : u'₍');
        case ')':
            return QChar(super ? u'⁾' : u'₎');
        case 'n':
            // Here only the superscript form is offered. A null QChar tells end() that the
            // character has no form, and the whole text then falls back to the bracketed notation.
            return super ? QChar(u'ⁿ') : QChar();
        case 'i':
            return super ? QChar(u'ⁱ') : QChar();
        default:
            return QChar();
    }
}

const QString kRaisedNote = QStringLiteral("含上标或下标,已改写为上标、下标字符");
const QString kRaisedPlainNote = QStringLiteral("含上标或下标,无法保留格式,已写作^(…)或_(…)");
const QString kFormulaNote = QStringLiteral("含公式,已按文字读入(上标写作^(…),分式写作(…)/(…)),请核对");
const QString kObjectNote = QStringLiteral("含公式对象(如MathType公式),无法读入,以“[公式]”代替");
const QString kTextBoxNote = QStringLiteral("含文本框,其中的文字已并入本行");

// A character of a symbol font (w:sym) as text: the check marks and crosses
// that true/false answers are written with; other symbols of the private
// area have no text.
QString symbolText(std::string_view font, unsigned code) {
    // Symbol fonts are often addressed through the private range F000 to F0FF. Folding it down
    // lets one test serve both spellings: F0FC and FC in Wingdings both give "√".
    if (code >= 0xF000 && code <= 0xF0FF) code -= 0xF000;
    if (font == "Wingdings") {
        if (code == 0xFC) return QStringLiteral("√");
        if (code == 0xFB || code == 0xFD) return QStringLiteral("×");
    } else if (font == "Wingdings 2") {
        if (code == 0x50 || code == 0x52) return QStringLiteral("√");
        if (code == 0x4F || code == 0x53 || code == 0x54) return QStringLiteral("×");
    } else if (font == "Symbol") {
        if (code == 0xD6) return QStringLiteral("√");
        if (code == 0xB4) return QStringLiteral("×");
    }
    // A code below 0x100 that was not matched above is only a position in some font, and one in
    // the private area has no agreed meaning. An empty result makes start() leave a note instead
    // of a wrong character. Code 0, which is what an unreadable number becomes, ends here too.
    if (code < 0x100 || (code >= 0xE000 && code <= 0xF8FF)) return QString();
    return QString(QChar(char16_t(code)));
}

// The body's bytes as they are unpacked, counted for the progress.
class CountingSource : public zipxml::ByteSource {
public:
    // Keeps a reference, so the stream has to outlive this object.
    explicit CountingSource(zipxml::ZipStream& stream) : m_stream(stream) {}
    std::size_t read(char* buffer, std::size_t max) override {
        const std::size_t n = m_stream.read(buffer, max);
        m_count += qint64(n);
        return n;
    }
    qint64 count() const { return m_count; }

private:
    zipxml::ZipStream& m_stream;
    qint64 m_count = 0;
};

// Turns the token stream into lines with one paragraph and one table row under construction.
// start() and end() act on the elements and keep the nesting counters; text collects characters
// for the open text element. When the outermost paragraph closes, endParagraph() sends its lines
// to the output or, inside a table, into the current cell, and endRow() later makes one line of
// the cells. Text boxes and nested tables have no state of their own: their content flows into the
// outer paragraph or cell.
class BodyReader {
public:
    // The body part must exist in the archive, because the result of find() is dereferenced
    // unchecked; readLines() tests this first. The archive, numbering, picture map and progress
    // function are held by reference and must outlive the reader.
    BodyReader(const Zip& zip, const std::string& bodyPart, Numbering& numbering,
               const std::map<std::string, std::string>& pictures, const ProgressFn& progress)
        : m_zip(zip), m_numbering(numbering), m_pictureParts(pictures), m_progress(progress) {
        const auto index = zip.find(bodyPart);
        m_stream = std::make_unique<zipxml::ZipStream>(zip, *index, kMaxBody);
        m_counted = std::make_unique<CountingSource>(*m_stream);
        m_xml = std::make_unique<XmlPull>(*m_counted, kWords);
    }

    QList<Line> read();

private:
    // The namespace is stored already resolved, so handlers do not depend on the prefix a document
    // chose.
    struct Element {
        Ns ns;
        std::string local;
    };
    // A paragraph being read: its lines (a break starts one), its list place.
    struct Paragraph {
        // Starts with one empty line and never loses it, which is what allows line() and
        // endParagraph() to take the last and first line without a test.
        QList<Line> lines{Line{}};
        ListPlace place;
        // These two flags record that the paragraph gave a value itself. Without them a given 0
        // could not be told from a missing one, and the style's value would win.
        bool ownNumId = false;
        bool ownLevel = false;
        std::string style;
    };
    // A table row being read: its cells' texts, and what its paragraphs hold
    // besides text.
    struct Row {
        QStringList cells;
        QStringList notes;
        QList<Picture> pictures;
    };

    Ns nsOf(std::string_view prefix) const;
    // The prefix does not matter here: w:p and x:p are the same element if both prefixes lead to
    // the same namespace.
    bool is(const Element& e, Ns ns, std::string_view local) const { return e.ns == ns && e.local == local; }
    bool inside(Ns ns, std::string_view local) const;
    std::string attr(Ns ns, std::string_view local) const;

    void start(const Element& e);
    void end(const Element& e);
    void text();

    Line& line() { return m_paragraph.lines.last(); }
    void append(const QString& s);
    void note(const QString& s);
    void picture(const std::string& relationshipId, bool linked);
    void endParagraph();
    void endRow();
    void output(Line line);
    void checkLines(qsizetype more) const;
    void tell();

    const Zip& m_zip;
    Numbering& m_numbering;
    const std::map<std::string, std::string>& m_pictureParts;
    const ProgressFn& m_progress;
    int m_sinceTold = 0;
    // Each of these three reads through the one before it. Members are destroyed in reverse order,
    // so the XML reader goes first and the zip stream last; keep this order.
    std::unique_ptr<zipxml::ZipStream> m_stream;
    std::unique_ptr<CountingSource> m_counted;
    std::unique_ptr<XmlPull> m_xml;

    // The transparent comparison lets nsOf() search with a string_view without building a string
    // for every element and attribute.
    std::map<std::string, Ns, std::less<>> m_prefixes;
    // The open ancestors. An element is pushed after start() and popped before end(), so in both
    // handlers back() is the parent and not the element itself.
    std::vector<Element> m_open;
    int m_skip = 0;        // depth inside content that is not read
    int m_paragraphs = 0;  // nesting of paragraphs (text boxes hold paragraphs)
    int m_tables = 0;      // nesting of tables
    int m_math = 0;        // nesting of formulas
    Paragraph m_paragraph;
    Row m_row;
    int m_vertAlign = 0;  // 1 superscript, 2 subscript, in the run being read
    bool m_inText = false;
    std::string m_raw;
    qsizetype m_total = 0;
    std::int64_t m_pictureBytes = 0;
    // Keyed by part name, not relationship id, so two ids that lead to the same part share one
    // entry.
    QHash<QString, QByteArray> m_pictureCache;
    QList<Line> m_lines;
};

Ns BodyReader::nsOf(std::string_view prefix) const {
    // Takes a prefix with or without its trailing colon. An empty prefix finds the root's default
    // namespace if there is one, and is Other if not.
    if (!prefix.empty() && prefix.back() == ':') prefix.remove_suffix(1);
    const auto it = m_prefixes.find(prefix);
    if (it != m_prefixes.end()) return it->second;
    return namespaceByCustom(prefix);
}

bool BodyReader::inside(Ns ns, std::string_view local) const {
    // Looks at ancestors at any distance. The element being started is not among them yet.
    for (const Element& e : m_open)
        if (is(e, ns, local)) return true;
    return false;
}

std::string BodyReader::attr(Ns ns, std::string_view local) const {
    std::string out;
    m_xml->forEachAttr([&](std::string_view qname, std::string_view raw) {
        const std::size_t colon = qname.find(':');
        const std::string_view name = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
        // An attribute without a prefix is taken to be in the namespace asked for, so both
        // w:val="1" and val="1" answer a request for W "val".
        const Ns attrNs = colon == std::string_view::npos ? ns : nsOf(qname.substr(0, colon));
        // The first match with a non-empty value wins. A missing attribute and an empty one both
        // give an empty string, and callers do not tell them apart.
        if (name == local && attrNs == ns && out.empty()) zipxml::decodeXml(raw, out, false, kWords);
    });
    return out;
}

void BodyReader::append(const QString& s) {
    // Counted before the text is added and over the whole document, so the limit stops many small
    // pieces as well as one large one. The sizes are UTF-16 units: the limit is 33,554,432 of
    // them, shown in the message as 3355 (万).
    m_total += s.size();
    if (m_total > kMaxText)
        throw Error(QStringLiteral("Word文档中的文字过多(超过%1万字),已拒绝读取").arg(kMaxText / 10000));
    line().text += s;
}

void BodyReader::note(const QString& s) {
    // The comparison is by text, so a line with five formulas carries the formula note once, while
    // the next line gets its own.
    if (!line().notes.contains(s)) line().notes << s;
}

void BodyReader::picture(const std::string& relationshipId, bool linked) {
    const auto part = m_pictureParts.find(relationshipId);
    // A linked picture is refused even if its id is known. The archive is searched as well, since
    // a relationship can name a part that is not there.
    if (linked || part == m_pictureParts.end() || !m_zip.find(part->second)) {
        note(QStringLiteral("图片未嵌入文档(链接到外部文件或已缺失),未读入"));
        return;
    }
    const QString name = QString::fromStdString(part->second);
    if (!m_pictureCache.contains(name)) {
        QByteArray data;
        try {
            const std::string bytes = m_zip.readAll(*m_zip.find(part->second), kMaxPicture);
            data = QByteArray(bytes.data(), qsizetype(bytes.size()));
        } catch (const Error&) {
            note(QStringLiteral("图片“%1”已损坏或过大(超过16MB),未读入").arg(name));
            return;
        }
        // Only a picture that is not in the cache adds to the total. A refused one stays counted:
        // at 250 MB a new 10 MB picture passes the 256 MB limit, and each new one after it is
        // refused too, while cached ones can still be placed.
        m_pictureBytes += data.size();
        if (m_pictureBytes > kMaxPictures) {
            note(QStringLiteral("文档中的图片总量过大,图片“%1”未读入").arg(name));
            return;
        }
        m_pictureCache.insert(name, data);
    }
    // QByteArray shares its data between copies, so a picture repeated on many lines is held in
    // memory once.
    line().pictures << Picture{m_pictureCache.value(name), name};
}

void BodyReader::start(const Element& e) {
    // Inside skipped content only the depth is tracked. The element that begins the skip sets 1,
    // each descendant adds one, and end() takes one off for each, so reading resumes after exactly
    // that element. A self-closing one works too, because read() calls end() for it at once.
    if (m_skip > 0) {
        ++m_skip;
        return;
    }
    // Alternative content: the first choice is read, the fallback (the same
    // drawing for older readers) is not.
    if (is(e, Ns::Mc, "Fallback")) {
        m_skip = 1;
        return;
    }
    if (e.ns == Ns::W) {
        // The two change records hold earlier formatting. Read as normal properties, they would
        // overwrite the paragraph's present style and numbering or the run's present vertAlign.
        if (e.local == "delText" || e.local == "instrText" || e.local == "sectPr" || e.local == "rPrChange" ||
            e.local == "pPrChange") {
            m_skip = 1;
        } else if (e.local == "p") {
            // Only the outermost paragraph starts afresh. One inside a text box goes on in the
            // line of the paragraph that holds it, separated by a space if that line already has
            // text.
            if (++m_paragraphs == 1) {
                m_paragraph = Paragraph{};
            } else {
                note(kTextBoxNote);
                if (!line().text.isEmpty()) append(QStringLiteral(" "));
            }
        } else if (e.local == "r") {
            // Reset at the start of a run, not at its end, because the paragraph mark's own
            // properties can also carry a vertAlign, which must not reach the first run.
            m_vertAlign = 0;
        } else if (e.local == "vertAlign") {
            const std::string v = attr(Ns::W, "val");
            m_vertAlign = v == "superscript" ? 1 : v == "subscript" ? 2 : 0;
        } else if (e.local == "t") {
            m_inText = true;
            m_raw.clear();
        } else if (e.local == "tab" || e.local == "ptab") {
            // A tab stop of the paragraph's properties is no tab character.
            if (!inside(Ns::W, "pPr") && m_paragraphs > 0) append(QStringLiteral("\t"));
        } else if (e.local == "br" || e.local == "cr") {
            // A break makes a new line only in a plain paragraph of the body. In a table the row
            // has to remain one line, and a text box is merged into its surroundings, so there it
            // becomes a space.
            if (m_paragraphs == 1 && m_tables == 0) {
                // The lines of the open paragraph are not in m_lines yet. Counting them here stops
                // a single paragraph made of endless breaks before it fills memory.
                checkLines(m_paragraph.lines.size() + 1);
                m_paragraph.lines << Line{};
            } else if (m_paragraphs > 0) {
                append(QStringLiteral(" "));
            }
        } else if (e.local == "noBreakHyphen") {
            if (m_paragraphs > 0) append(QStringLiteral("-"));
        } else if (e.local == "sym") {
            const std::string code = attr(Ns::W, "char");
            // The code is hexadecimal. An unreadable or missing one becomes 0, for which
            // symbolText() gives no text, so it ends as a note.
            const QString s = symbolText(attr(Ns::W, "font"), QString::fromStdString(code).toUInt(nullptr, 16));
            if (m_paragraphs > 0) {
                if (s.isEmpty())
                    note(QStringLiteral("含无法识别的符号,未读入"));
                else
                    append(s);
            }
        } else if (e.local == "object") {
            if (m_paragraphs > 0) {
                append(QStringLiteral("[公式]"));
                note(kObjectNote);
            }
            // Skipping the object also keeps its preview image, a v:imagedata inside it, from
            // being read as a picture of the line.
            m_skip = 1;
        } else if (e.local == "pStyle" && m_paragraphs == 1 && inside(Ns::W, "pPr")) {
            // The test for the outermost paragraph keeps a text box's style and numbering from
            // replacing those of the paragraph around it.
            m_paragraph.style = attr(Ns::W, "val");
        } else if (e.local == "numId" && m_paragraphs == 1 && inside(Ns::W, "numPr")) {
            m_paragraph.place.numId = QString::fromStdString(attr(Ns::W, "val")).toInt();
            m_paragraph.ownNumId = true;
        } else if (e.local == "ilvl" && m_paragraphs == 1 && inside(Ns::W, "numPr")) {
            m_paragraph.place.level = QString::fromStdString(attr(Ns::W, "val")).toInt();
            m_paragraph.ownLevel = true;
        } else if (e.local == "tbl") {
            ++m_tables;
        } else if (e.local == "tr" && m_tables == 1) {
            // Only rows and cells of the outermost table open a new row or cell, so the paragraphs
            // of a nested table fall into the outer cell that is open.
            m_row = Row{};
        } else if (e.local == "tc" && m_tables == 1) {
            checkLines(m_row.cells.size() + 1);
            m_row.cells << QString();
        }
    } else if (e.ns == Ns::M) {
        if (e.local == "oMath") {
            // Formulas can nest; the note is made at the outermost one, and the counter comes down
            // again in end().
            if (m_math++ == 0 && m_paragraphs > 0) note(kFormulaNote);
        } else if (e.local == "t") {
            m_inText = true;
            m_raw.clear();
        } else if (e.local == "sup") {
            // The opening half of the linear notation; end() writes the matching close. A base x
            // with superscript 2 gives "x^(2)", a over b gives "(a)/(b)", and a cube root gives
            // "√[3](x)".
            append(QStringLiteral("^("));
        } else if (e.local == "sub") {
            append(QStringLiteral("_("));
        } else if (e.local == "num" || e.local == "den") {
            append(QStringLiteral("("));
        } else if (e.local == "rad") {
            append(QStringLiteral("√"));
        } else if (e.local == "deg") {
            // The element "e" is the base of many formula structures. Only directly under a root
            // does it get brackets, so the x in x^(2) stays bare.
            append(QStringLiteral("["));
        } else if (e.local == "e" && !m_open.empty() && is(m_open.back(), Ns::M, "rad")) {
            append(QStringLiteral("("));
        }
    } else if (is(e, Ns::A, "blip")) {
        if (m_paragraphs > 0) {
            const std::string embedded = attr(Ns::R, "embed");
            // An embedded id is preferred. With only a link, the second argument is true and
            // picture() just leaves its note.
            picture(embedded.empty() ? attr(Ns::R, "link") : embedded, embedded.empty());
        }
    } else if (is(e, Ns::V, "imagedata")) {
        if (m_paragraphs > 0) picture(attr(Ns::R, "id"), false);
    }
}

void BodyReader::end(const Element& e) {
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    if (e.ns == Ns::W) {
        if (e.local == "t") {
            m_inText = false;
            // Decoded once the element has closed, so a character's UTF-8 bytes are never
            // converted in separate pieces.
            QString s = QString::fromUtf8(m_raw.data(), qsizetype(m_raw.size()));
            // Blank text is left as it is: a raised space would otherwise become "^( )".
            if (m_vertAlign != 0 && !s.trimmed().isEmpty()) {
                QString converted;
                for (const QChar c : s) {
                    const QChar r = raised(c, m_vertAlign == 1);
                    // The text is converted as a whole or not at all. Superscript "2+" becomes
                    // "²⁺", but "2x" becomes "^(2x)", because x has no form in raised() and a
                    // half-raised text would be misread.
                    if (r.isNull()) {
                        converted.clear();
                        break;
                    }
                    converted += r;
                }
                if (!converted.isEmpty()) {
                    s = converted;
                    note(kRaisedNote);
                } else {
                    s = (m_vertAlign == 1 ? QStringLiteral("^(") : QStringLiteral("_(")) + s + QStringLiteral(")");
                    note(kRaisedPlainNote);
                }
            }
            if (m_paragraphs > 0) append(s);
        } else if (e.local == "p") {
            // The counter falls for every paragraph, but only the outermost one is finished here,
            // so numbering is asked for once per outer paragraph.
            if (--m_paragraphs == 0) endParagraph();
        } else if (e.local == "tbl") {
            --m_tables;
        } else if (e.local == "tr" && m_tables == 1) {
            endRow();
        } else if (e.local == "tc" && m_tables > 1) {
            append(QStringLiteral(" "));
        }
    } else if (e.ns == Ns::M) {
        if (e.local == "oMath") {
            --m_math;
        } else if (e.local == "t") {
            m_inText = false;
            if (m_paragraphs > 0) append(QString::fromUtf8(m_raw.data(), qsizetype(m_raw.size())));
        } else if (e.local == "sup" || e.local == "sub" || e.local == "den") {
            append(QStringLiteral(")"));
        } else if (e.local == "num") {
            // The slash is written with the end of the numerator, so the denominator adds only its
            // own brackets.
            append(QStringLiteral(")/"));
        } else if (e.local == "deg") {
            append(QStringLiteral("]"));
        } else if (e.local == "e" && !m_open.empty() && is(m_open.back(), Ns::M, "rad")) {
            append(QStringLiteral(")"));
        }
    }
}

void BodyReader::text() {
    // Characters count only inside a text element; the white space that indents the XML between
    // other elements is dropped here.
    if (m_skip > 0 || !m_inText) return;
    m_xml->appendText(m_raw);
}

void BodyReader::endParagraph() {
    // The paragraph's own numbering wins over its style's, level and list each.
    ListPlace place = m_paragraph.style.empty() ? ListPlace{} : m_numbering.styleList(m_paragraph.style);
    // The two values are overridden separately: a paragraph that gives only a level keeps its
    // style's list. An own numId of 0 also replaces the style's list.
    if (m_paragraph.ownNumId) place.numId = m_paragraph.place.numId;
    if (m_paragraph.ownLevel) place.level = m_paragraph.place.level;
    QStringList notes;
    const QString label = m_numbering.next(place, notes);
    Line& first = m_paragraph.lines.first();
    // The label belongs to the paragraph, so only its first line gets it; lines after a break
    // begin without a number. Notes about the numbering go to the same line.
    first.text.prepend(label);
    for (const QString& n : notes)
        if (!first.notes.contains(n)) first.notes << n;

    if (m_tables == 0) {
        for (Line& l : m_paragraph.lines) output(std::move(l));
        return;
    }
    // In a table the paragraph belongs to the cell being read.
    if (m_row.cells.isEmpty()) m_row.cells << QString();
    QString& cell = m_row.cells.last();
    for (const Line& l : std::as_const(m_paragraph.lines)) {
        // Paragraphs and lines within a cell are joined by one space, and an empty one adds none:
        // "A", "" and "B" become "A B".
        if (!cell.isEmpty() && !l.text.isEmpty()) cell += QLatin1Char(' ');
        cell += l.text;
        for (const QString& n : l.notes)
            if (!m_row.notes.contains(n)) m_row.notes << n;
        m_row.pictures << l.pictures;
    }
}

void BodyReader::endRow() {
    Line row;
    for (qsizetype i = 0; i < m_row.cells.size(); ++i) {
        const QString cell = m_row.cells[i].trimmed();
        // Empty cells leave no tab behind, so a tab separates filled cells and says nothing about
        // the column number.
        if (cell.isEmpty()) continue;
        // The cells "A", "Paris", "B", "Rome" become "A.Paris", a tab, then "B.Rome": after a
        // letter the text ends in a dot, and the next cell follows without a tab.
        if (!row.text.isEmpty() && !row.text.endsWith(QLatin1Char('.'))) row.text += QLatin1Char('\t');
        row.text += cell;
        // A cell that holds only an option's letter names the next cell.
        const bool letter = cell.size() == 1 && cell[0] >= QLatin1Char('A') && cell[0] <= QLatin1Char('H');
        // A letter in the last cell has no cell to name and stays bare, so the row "1",
        // "Question", "B" ends in a tab and "B".
        if (letter && i + 1 < m_row.cells.size()) row.text += QLatin1Char('.');
    }
    row.notes = m_row.notes;
    row.pictures = m_row.pictures;
    output(std::move(row));
    m_row = Row{};
}

void BodyReader::checkLines(qsizetype more) const {
    // The limit itself is still allowed: with 1,999,999 lines read one more passes, and the next
    // throws.
    if (m_lines.size() + more > kMaxLines)
        throw Error(QStringLiteral("Word文档的段落过多(超过%1万段),已拒绝读取").arg(kMaxLines / 10000));
}

void BodyReader::output(Line line) {
    checkLines(1);
    m_lines << std::move(line);
}

void BodyReader::tell() {
    // The counter grows by one per tag, opening or closing, and starts again after each report.
    // Without a progress function nothing is reported and reading cannot be cancelled.
    if (++m_sinceTold < kProgressEvery || !m_progress) return;
    m_sinceTold = 0;
    if (!m_progress(m_counted->count(), m_stream->unpackedSize())) throw Cancelled();
}

QList<Line> BodyReader::read() {
    bool root = true;
    for (;;) {
        const XmlPull::Token t = m_xml->next();
        if (t == XmlPull::End) break;
        if (t == XmlPull::Text) {
            text();
            continue;
        }
        tell();
        if (t == XmlPull::StartTag) {
            if (root) {
                // The namespaces the root declares name every element below.
                root = false;
                // This has to come before the first nsOf() call, since the root's own prefix is
                // looked up in the same map. The map does not change afterwards, so an element's
                // start and end tags resolve alike.
                m_xml->forEachAttr([&](std::string_view qname, std::string_view uri) {
                    if (qname.substr(0, 6) == "xmlns:") m_prefixes[std::string(qname.substr(6))] = namespaceOf(uri);
                    if (qname == "xmlns") m_prefixes[std::string()] = namespaceOf(uri);
                });
                if (nsOf(m_xml->prefix()) != Ns::W || m_xml->name() != "document")
                    throw Error(QStringLiteral("Word文档的正文部件无效(不是document元素)"));
            }
            const Element e{nsOf(m_xml->prefix()), std::string(m_xml->name())};
            start(e);
            // A self-closing tag brings no end token, so end() is called here. It never enters
            // m_open and does not count towards the depth limit.
            if (m_xml->selfClosing()) {
                end(e);
            } else {
                if (m_open.size() >= std::size_t(kMaxDepth))
                    throw Error(QStringLiteral("Word文档的结构嵌套过深(超过%1层),已拒绝读取").arg(kMaxDepth));
                m_open.push_back(e);
            }
        } else if (t == XmlPull::EndTag) {
            if (m_open.empty()) throw zipxml::malformed(kWords, "结束标记多余");
            const Element e = m_open.back();
            // Closing tags are checked by resolved name against the innermost open element. The
            // counters and the start()/end() pairs depend on this: a crossed pair would leave them
            // out of balance.
            if (m_xml->name() != e.local || nsOf(m_xml->prefix()) != e.ns)
                throw zipxml::malformed(kWords, "结束标记与开始标记不符");
            m_open.pop_back();
            end(e);
        }
    }
    // Input that ends with elements still open was cut short. The lines read so far are dropped
    // instead of being returned as if complete.
    if (!m_open.empty()) throw zipxml::endsEarly(kWords, zipxml::Unfinished::Content);
    // Moves the result out, so a reader can be used for one reading only.
    return std::move(m_lines);
}

// Runs before the archive is opened, so that a common mistake gets its own message instead of a
// general complaint about a bad archive. The kind is judged by the first bytes, not by the file
// name's extension.
void checkKind(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) throw zipxml::fileMissing(path);
    if (info.isDir()) throw Error(QStringLiteral("“%1”是文件夹,不是Word文档").arg(path));
    QFile file;
    if (const QString why = platform::openRegularFile(file, path); !why.isEmpty())
        throw Error(QStringLiteral("无法打开文件“%1”:%2").arg(path, why));
    const QByteArray head = file.read(8);
    // Zip archives begin with these letters. This only lets the file through to the archive
    // reader; whether it holds a Word document is decided in readLines().
    if (head.startsWith("PK")) return;
    if (head == QByteArray(reinterpret_cast<const char*>(kCompoundSignature.data()), 8))
        throw Error(QStringLiteral("“%1”是Word 97-2003或WPS格式的文档(或是加密的文档),不能直接读取。"
                                   "请在Word或WPS中把它另存为.docx格式(不加密)后再导入。")
                        .arg(zipxml::displayName(path)));
    throw Error(QStringLiteral("“%1”不是Word文档(.docx)").arg(zipxml::displayName(path)));
}

}  // namespace

Cancelled::Cancelled() : Error(QStringLiteral("已取消读取Word文档")) {}

bool isCompoundFile(const QString& path) {
    QFile file;
    // A file that cannot be opened also gives false, so false does not prove that the file is of
    // another kind. A file shorter than eight bytes cannot match either.
    if (!platform::openRegularFile(file, path).isEmpty()) return false;
    return file.read(8) == QByteArray(reinterpret_cast<const char*>(kCompoundSignature.data()), 8);
}

QList<Line> readLines(const QString& path, const ProgressFn& progress) {
    checkKind(path);
    const Zip zip(path, Zip::Mode::Read, kWords);
    const std::string body = zipxml::mainDocumentPart(zip, "word/document.xml", kMaxSmallPart);
    if (!zip.find(body)) {
        // A workbook is a valid zip archive too and passes checkKind(), so it is recognised here
        // by its main part and the user is sent to the right button.
        if (zip.find("xl/workbook.xml"))
            throw Error(QStringLiteral("“%1”是Excel工作簿,不是Word文档;工作簿请用“导 入”按钮导入")
                            .arg(zipxml::displayName(path)));
        throw zipxml::damaged(kWords, path, QStringLiteral("缺少正文部件"));
    }

    std::string numbering, styles;
    std::map<std::string, std::string> pictures;
    const std::string rels = zipxml::relationshipsOf(body);
    // The relationships are optional. Without them the numbering and style names stay empty and no
    // picture id is known, but the text is still read.
    if (zip.find(rels)) {
        for (const zipxml::Relationship& r :
             zipxml::readRelationships(zip, rels, zipxml::folderOf(body), kMaxSmallPart)) {
            // Transitional and strict documents use different URIs for a relationship type but the
            // same last segment, so only the ending is compared.
            if (zipxml::endsWith(r.type, "/numbering"))
                numbering = r.part;
            else if (zipxml::endsWith(r.type, "/styles"))
                styles = r.part;
            else if (zipxml::endsWith(r.type, "/image"))
                pictures[r.id] = r.part;
        }
    }
    Numbering lists;
    // The lists must be loaded before reading starts, because endParagraph() asks for labels while
    // the body is streamed.
    lists.load(zip, numbering, styles);
    BodyReader reader(zip, body, lists, pictures, progress);
    return reader.read();
}

}  // namespace docx
