#pragma once

// A pull parser for streaming XML: worksheets, shared string tables and Word
// documents are read token by token, never held whole.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zipxml/error.h"

namespace zipxml {

/// Largest single XML token (a cell's text, a run of a paragraph).
constexpr std::size_t kMaxToken = std::size_t(64) << 20;

/// A source of bytes for the pull parser.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    /// Reads up to `max` bytes; 0 at the end. Throws Error.
    virtual std::size_t read(char* buffer, std::size_t max) = 0;
};

/// A forward-only XML tokenizer over a ByteSource. Knows only the five
/// predefined entities and character references; a document type
/// declaration is refused, so no entity can expand. Element names are given
/// without their namespace prefix. Views stay valid until the next call.
class XmlPull {
public:
    enum Token { StartTag, EndTag, Text, Other, End };

    /// Reads `source`; messages name the file in `words` (which must outlive
    /// the parser).
    XmlPull(ByteSource& source, const Wording& words);
    /// The next token. Throws Error for malformed XML.
    Token next();
    /// The next token inside an element that is still open: where the input
    /// ends instead, throws endsEarly(`what`).
    Token nextInside(Unfinished what);

    /// Local name of the current start or end tag.
    std::string_view name() const { return m_name; }
    /// Namespace prefix of the current tag including its colon ("x:"), or "".
    std::string_view prefix() const { return m_prefix; }
    bool selfClosing() const { return m_selfClosing; }
    /// The current token exactly as it stands in the input.
    std::string_view raw() const;
    /// The raw (undecoded) value of attribute `qname` of the current start tag.
    std::optional<std::string_view> attr(std::string_view qname) const;
    /// Calls f(qualified name, raw value) for each attribute of the current start tag.
    template <typename F>
    void forEachAttr(F&& f) const;
    /// Appends the decoded character data of the current text token (UTF-8).
    void appendText(std::string& out) const;

private:
    bool more();
    std::size_t find(std::size_t from, std::string_view pattern);
    std::size_t lengthUpTo(std::size_t from, std::string_view close, const char* unclosed);
    std::size_t tagEnd(std::size_t from);
    void parseName();
    bool skipByteOrderMark();

    ByteSource& m_source;
    const Wording& m_words;
    std::vector<char> m_buf;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::size_t m_tokLen = 0;
    bool m_eof = false;
    bool m_started = false;
    bool m_cdata = false;
    bool m_selfClosing = false;
    std::string_view m_name;
    std::string_view m_prefix;
    std::size_t m_attrStart = 0;
};

/// Decodes the predefined entities and character references of `raw`,
/// appending UTF-8 to `out`. Throws Error (in `words`) for an unknown entity.
void decodeXml(std::string_view raw, std::string& out, bool normalizeNewlines, const Wording& words);

/// Appends the code point `cp` encoded as UTF-8.
void appendUtf8(std::string& out, char32_t cp);

/// Attribute scanning over a raw start tag from `pos` (just after the name):
/// the next attribute's qualified name and raw value, false after the last.
/// Throws Error (in `words`) for a malformed attribute.
bool nextAttr(std::string_view tag, std::size_t& pos, std::string_view& name, std::string_view& value,
              const Wording& words);

template <typename F>
void XmlPull::forEachAttr(F&& f) const {
    std::string_view tag = raw();
    std::size_t pos = m_attrStart;
    std::string_view n, v;
    while (nextAttr(tag, pos, n, v, m_words)) f(n, v);
}

}  // namespace zipxml
