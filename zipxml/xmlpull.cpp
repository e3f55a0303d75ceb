/*
 * Splits a byte stream into XML tokens through one sliding buffer, of which the bytes from m_pos
 * to m_end are still unread. next() drops the token it returned last, looks at the first bytes of
 * what follows and sets m_tokLen to the length of the new token; raw(), attr() and appendText()
 * then read that stretch in place, decoding only on request. Scanning methods call more() whenever
 * they run out of bytes. As that can move or reallocate the buffer, positions are kept as offsets
 * from m_pos, and pointers and views are taken afresh after each refill.
 */
#include "zipxml/xmlpull.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zipxml {

XmlPull::XmlPull(ByteSource& source, const Wording& words) : m_source(source), m_words(words) { m_buf.resize(1 << 16); }

// Slides the unread bytes to the front before reading, so offsets relative to m_pos stay right
// while raw pointers into m_buf do not. Once the source has returned 0, m_eof keeps it from being
// read again.
bool XmlPull::more() {
    if (m_eof) return false;
    if (m_pos > 0) {
        std::memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    // Still full after the slide means that the token being scanned fills the whole buffer.
    // Doubling takes it from 64 KiB to the 64 MiB of kMaxToken in ten steps; after that the token
    // is refused, which bounds memory use. Growing first also leaves room for the read, so a
    // result of 0 can only mean the end.
    if (m_end == m_buf.size()) {
        if (m_buf.size() >= kMaxToken) throw Error(QString::fromUtf8(m_words.oversizedText));
        m_buf.resize(std::min(m_buf.size() * 2, kMaxToken));
    }
    std::size_t n = m_source.read(m_buf.data() + m_end, m_buf.size() - m_end);
    if (n == 0) {
        m_eof = true;
        return false;
    }
    m_end += n;
    return true;
}

std::size_t XmlPull::find(std::size_t from, std::string_view pattern) {
    for (;;) {
        std::string_view hay(m_buf.data() + m_pos, m_end - m_pos);
        std::size_t at = from < hay.size() ? hay.find(pattern, from) : std::string_view::npos;
        if (at != std::string_view::npos) return at;
        // Resumes just early enough to catch a pattern split by the refill: with 10 bytes held and
        // "-->" sought, the search goes on at 8, where a trailing "--" would begin. The max keeps
        // it from going back before the caller's start.
        if (hay.size() >= pattern.size()) from = std::max(from, hay.size() - pattern.size() + 1);
        if (!more()) return std::string_view::npos;
    }
}

// The length of a token that ends with `close`, searched from `from`;
// throws malformed(`unclosed`) where the input ends first.
std::size_t XmlPull::lengthUpTo(std::size_t from, std::string_view close, const char* unclosed) {
    const std::size_t at = find(from, close);
    if (at == std::string_view::npos) throw malformed(m_words, unclosed);
    return at + close.size();
}

// Returns the offset of the '>' that closes the tag, passing over any inside quotes: in <a
// b="x>y"> it is 10, not 7. Both i and quote live outside the loop, so a refill in the middle of a
// value loses nothing.
std::size_t XmlPull::tagEnd(std::size_t from) {
    char quote = 0;
    std::size_t i = from;
    for (;;) {
        const char* p = m_buf.data() + m_pos;
        std::size_t n = m_end - m_pos;
        for (; i < n; ++i) {
            char c = p[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i;
            } else if (c == '<') {
                throw malformed(m_words, "标记未结束");
            }
        }
        if (!more()) throw endsEarly(m_words, Unfinished::Markup);
    }
}

// Needs the whole tag in the buffer and m_tokLen already set. For <x:row r="1"> it leaves the
// prefix "x:", the name "row" and m_attrStart 6, where attribute scanning begins. The name and
// prefix are views into m_buf, so nothing may refill it while they are in use.
void XmlPull::parseName() {
    const char* p = m_buf.data() + m_pos;
    std::size_t i = (p[1] == '/') ? 2 : 1;
    std::size_t start = i;
    while (i < m_tokLen && p[i] != ' ' && p[i] != '\t' && p[i] != '\r' && p[i] != '\n' && p[i] != '/' && p[i] != '>')
        ++i;
    std::string_view full(p + start, i - start);
    std::size_t colon = full.find(':');
    if (colon == std::string_view::npos) {
        m_prefix = std::string_view();
        m_name = full;
    } else {
        m_prefix = full.substr(0, colon + 1);
        m_name = full.substr(colon + 1);
    }
    m_attrStart = i;
}

// A UTF-8 byte order mark is passed over; UTF-16 is refused. False when
// nothing follows the mark.
bool XmlPull::skipByteOrderMark() {
    // A source may deliver fewer than three bytes at a time, so this reads on until a mark could
    // be recognised or the input ends.
    while (m_end - m_pos < 3 && more()) {
    }
    std::string_view head(m_buf.data() + m_pos, m_end - m_pos);
    if (head.size() >= 3 && head.substr(0, 3) == "\xEF\xBB\xBF") {
        m_pos += 3;
        return m_pos != m_end || more();
    }
    if (head.size() >= 2 && (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF"))
        throw malformed(m_words, "不支持UTF-16编码");
    return true;
}

XmlPull::Token XmlPull::next() {
    // The previous token is released only here, which is why its views last until this call. At
    // the end of input m_tokLen stays 0, so further calls return End again.
    m_pos += m_tokLen;
    m_tokLen = 0;
    m_cdata = false;
    m_selfClosing = false;
    if (m_pos == m_end && !more()) return End;
    if (!m_started) {
        m_started = true;
        if (!skipByteOrderMark()) return End;
    }
    if (m_buf[m_pos] != '<') {
        std::size_t lt = find(0, "<");
        // Without a '<', find() has read the input to its end, so the rest is one text token. Text
        // is not cut at refills, but a comment or CDATA section does divide it: a<!--b-->c gives
        // Text, Other, Text.
        m_tokLen = lt == std::string_view::npos ? m_end - m_pos : lt;
        return Text;
    }
    // Nine bytes are the length of "<![CDATA[", the longest opening compared below; near the end
    // of input fewer may be there, and the comparisons then simply fail.
    while (m_end - m_pos < 9 && more()) {
    }
    std::string_view head(m_buf.data() + m_pos, m_end - m_pos);
    if (head.substr(0, 4) == "<!--") {
        // Searching from 4 keeps the dashes of the opening from counting as part of the close, as
        // they would in "<!-->".
        m_tokLen = lengthUpTo(4, "-->", "注释未结束");
        return Other;
    }
    if (head.substr(0, 9) == "<![CDATA[") {
        m_tokLen = lengthUpTo(9, "]]>", "CDATA未结束");
        m_cdata = true;
        return Text;
    }
    // Must come after the comment and CDATA tests, since it refuses whatever else begins with
    // "<!".
    if (head.substr(0, 2) == "<!") throw doctypeRefused(m_words);
    if (head.substr(0, 2) == "<?") {
        m_tokLen = lengthUpTo(2, "?>", "处理指令未结束");
        return Other;
    }
    // Read before tagEnd(), whose refills may leave head pointing at moved or freed bytes.
    bool endTag = head.size() > 1 && head[1] == '/';
    m_tokLen = tagEnd(1) + 1;
    parseName();
    if (m_name.empty()) throw malformed(m_words, "元素名为空");
    if (endTag) return EndTag;
    // Looks at the byte before the '>': in <a/> the length is 4 and index 2 holds the '/'. No
    // EndTag follows such a tag, so callers that count depth must check selfClosing().
    m_selfClosing = m_buf[m_pos + m_tokLen - 2] == '/';
    return StartTag;
}

// Moves pos past the closing quote, ready for the next call: on the text ` r="A1" s="2">` from 0
// it gives r and A1 and leaves pos at 7. Both results are views into tag.
bool nextAttr(std::string_view tag, std::size_t& pos, std::string_view& name, std::string_view& value,
              const Wording& words) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (pos < tag.size() && space(tag[pos])) ++pos;
    if (pos >= tag.size() || tag[pos] == '/' || tag[pos] == '>') return false;
    std::size_t start = pos;
    while (pos < tag.size() && !space(tag[pos]) && tag[pos] != '=' && tag[pos] != '>' && tag[pos] != '/') ++pos;
    name = tag.substr(start, pos - start);
    while (pos < tag.size() && space(tag[pos])) ++pos;
    if (pos >= tag.size() || tag[pos] != '=') throw malformed(words, "属性缺少值");
    ++pos;
    while (pos < tag.size() && space(tag[pos])) ++pos;
    if (pos >= tag.size() || (tag[pos] != '"' && tag[pos] != '\'')) throw malformed(words, "属性值缺少引号");
    char quote = tag[pos++];
    // Only the same kind of quote closes the value, so the other kind may stand inside it.
    std::size_t close = tag.find(quote, pos);
    if (close == std::string_view::npos) throw malformed(words, "属性值未结束");
    value = tag.substr(pos, close - pos);
    pos = close + 1;
    return true;
}

// Scans from the first attribute on each call and stops at the first match, so qname must include
// any prefix, and errors in later attributes go unnoticed. Use forEachAttr() to read several in
// one pass.
std::optional<std::string_view> XmlPull::attr(std::string_view qname) const {
    std::string_view tag = raw();
    std::size_t pos = m_attrStart;
    std::string_view n, v;
    while (nextAttr(tag, pos, n, v, m_words))
        if (n == qname) return v;
    return std::nullopt;
}

// Does not check cp itself; decodeXml() rules out surrogates and values above 0x10FFFF beforehand.
// As an example, 0x20AC takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Copies plain runs whole and stops only at special characters. A carriage return written as &#13;
// is kept even with normalizeNewlines, which affects literal ones only. If it throws, out keeps
// what was appended before the error.
void decodeXml(std::string_view raw, std::string& out, bool normalizeNewlines, const Wording& words) {
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t special = raw.find_first_of(normalizeNewlines ? "&\r" : "&", i);
        if (special == std::string_view::npos) {
            out.append(raw.substr(i));
            return;
        }
        out.append(raw.substr(i, special - i));
        if (raw[special] == '\r') {
            out += '\n';  // XML reads CR LF and a lone CR as one LF
            i = special + 1;
            if (i < raw.size() && raw[i] == '\n') ++i;
            continue;
        }
        std::size_t semi = raw.find(';', special);
        // The limit stops a stray '&' from pairing with a distant ';', yet leaves room for the
        // longest usual form, &#x10FFFF;, where the distance is 9.
        if (semi == std::string_view::npos || semi - special > 12) throw malformed(words, "实体引用未结束");
        std::string_view ent = raw.substr(special + 1, semi - special - 1);
        if (ent == "lt")
            out += '<';
        else if (ent == "gt")
            out += '>';
        else if (ent == "amp")
            out += '&';
        else if (ent == "quot")
            out += '"';
        else if (ent == "apos")
            out += '\'';
        else if (!ent.empty() && ent[0] == '#') {
            std::uint32_t cp = 0;
            bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
            std::string_view digits = ent.substr(hex ? 2 : 1);
            if (digits.empty()) throw malformed(words, "字符引用无效");
            for (char c : digits) {
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    throw malformed(words, "字符引用无效");
                cp = cp * (hex ? 16 : 10) + std::uint32_t(d);
                // Checked after each digit, so cp is at most 0x10FFFF before the next
                // multiplication and cannot wrap round 32 bits.
                if (cp > 0x10FFFF) throw malformed(words, "字符引用无效");
            }
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) throw malformed(words, "字符引用无效");
            appendUtf8(out, char32_t(cp));
        } else {
            throw malformed(words, "未定义的实体引用");
        }
        i = semi + 1;
    }
}

void XmlPull::appendText(std::string& out) const {
    std::string_view r = raw();
    if (m_cdata) {
        // Cuts off the 9 bytes of "<![CDATA[" and the 3 of "]]>"; the search from 9 in next()
        // guarantees at least 12. References are not decoded here, so &lt; stays as four
        // characters, but line ends are still normalised.
        r = r.substr(9, r.size() - 12);
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (r[i] == '\r') {
                out += '\n';
                if (i + 1 < r.size() && r[i + 1] == '\n') ++i;
            } else {
                out += r[i];
            }
        }
        return;
    }
    // A text token runs to the next '<' or the end of input, so no reference or CR LF pair is
    // split by a refill.
    decodeXml(r, out, true, m_words);
}

XmlPull::Token XmlPull::nextInside(Unfinished what) {
    const Token t = next();
    if (t == End) throw endsEarly(m_words, what);
    return t;
}

std::string_view XmlPull::raw() const { return std::string_view(m_buf.data() + m_pos, m_tokLen); }

}  // namespace zipxml
