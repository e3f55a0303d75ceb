/*
 * Unpacks the shared texts of a workbook once, then answers lookups by position. load() streams
 * the part and has readRichText() gather the text of each si element, which add() converts to
 * UTF-16 and appends to the last block. m_refs follows the order of the file, so at() reaches a
 * text by its index without a search. The running total m_held ends the load with an Error once
 * the table grows too large.
 */
#include "workbook/sharedstrings.h"

#include <algorithm>
#include <charconv>

#include "workbook/cells.h"

namespace workbook::detail {

namespace {

// Counted in UTF-16 units, so a full block takes 2 MiB.
constexpr qsizetype kBlock = 1 << 20;
// What the table may hold: a bank of 100,000 questions needs about 50 MB.
// The unpacked size of the part is no guide (an archive may understate it,
// and short Latin strings double as UTF-16), so the held bytes are counted
// instead.
constexpr std::int64_t kMaxHeldBytes = std::int64_t(160) << 20;

}  // namespace

// The start tag of `element` must already have been read; its end tag is consumed here.
void readRichText(XmlPull& xml, std::string_view element, std::string& out) {
    int phonetic = 0;
    bool inText = false;
    for (;;) {
        XmlPull::Token t = xml.nextInside(Unfinished::Markup);
        if (t == XmlPull::StartTag) {
            if (xml.name() == "rPh" && !xml.selfClosing())
                ++phonetic;
            else if (xml.name() == "t" && !xml.selfClosing())
                inText = true;
        } else if (t == XmlPull::EndTag) {
            if (xml.name() == element) return;
            if (xml.name() == "rPh")
                --phonetic;
            else if (xml.name() == "t")
                inText = false;
        } else if (t == XmlPull::Text && inText && phonetic == 0) {
            xml.appendText(out);
        }
    }
}

void SharedStrings::load(const Zip& zip, const std::string& part) {
    if (part.empty()) return;
    auto index = zip.find(part);
    if (!index) return;
    ZipStream stream(zip, *index, kMaxSharedStrings);
    XmlPull xml(stream, kWorkbookWords);
    std::string utf8;
    for (;;) {
        XmlPull::Token t = xml.next();
        if (t == XmlPull::End) break;
        if (t == XmlPull::StartTag && xml.name() == "si") {
            utf8.clear();
            // An empty si still gets an entry, or the indexes after it would shift.
            if (!xml.selfClosing()) readRichText(xml, "si", utf8);
            add(utf8);
        }
    }
}

QString SharedStrings::at(std::string_view indexText) const {
    std::size_t i = 0;
    auto [end, ec] = std::from_chars(indexText.data(), indexText.data() + indexText.size(), i);
    if (ec != std::errc() || i >= m_refs.size()) return QString();
    const Ref& r = m_refs[i];
    return QString(m_blocks[r.block].constData() + r.start, qsizetype(r.length));
}

void SharedStrings::add(const std::string& utf8) {
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    decodeEscapes(text);
    // A text of 5 units counts 12 bytes for its Ref plus 10, so 22.
    m_held += std::int64_t(sizeof(Ref)) + std::int64_t(text.size()) * 2;
    if (m_held > kMaxHeldBytes)
        throw Error(QStringLiteral("工作簿中的共享文本解压后过大,已拒绝读取(文件可能已损坏或为恶意文件)"));
    // A text stays whole within one block; one longer than kBlock gets a block of its own size.
    if (m_blocks.empty() || m_blocks.back().size() + text.size() > kBlock) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max(kBlock, text.size()));
    }
    m_refs.push_back({quint32(m_blocks.size() - 1), quint32(m_blocks.back().size()), quint32(text.size())});
    m_blocks.back().append(text);
}

}  // namespace workbook::detail
