// Reading an xlsx worksheet: the package map finds its part, the shared
// strings and the cell formats are loaded, and the rows are streamed through
// the pull parser one at a time.

#include <algorithm>
#include <charconv>

#include "workbook/cells.h"
#include "workbook/package.h"
#include "workbook/sharedstrings.h"
#include "workbook/sheetsource.h"
#include "workbook/styles.h"

namespace workbook::detail {

namespace {

class XlsxSheet : public SheetReader::Source {
public:
    XlsxSheet(const QString& path, const QString& sheet);

    int announcedLastRow() const override { return m_announced; }
    bool nextRow(int& row, std::vector<QString>& cells, int& width) override;

private:
    void readPrologue(const QString& sheet);
    void readCells(std::vector<QString>& cells, int& width);
    QString readCell(const std::string& type, int style);
    QString cellText(const std::string& type, int style) const;

    Zip m_zip;
    SharedStrings m_strings;
    std::vector<NumberKind> m_styles;
    std::unique_ptr<ZipStream> m_stream;
    std::unique_ptr<XmlPull> m_xml;
    std::string m_value;
    std::string m_inline;
    bool m_date1904 = false;
    bool m_done = false;
    int m_row = -1;
    int m_announced = -1;
};

XlsxSheet::XlsxSheet(const QString& path, const QString& sheet) : m_zip(path, Zip::Mode::Read, kWorkbookWords) {
    Package pkg = readPackage(m_zip);
    const SheetEntry* entry = nullptr;
    for (const SheetEntry& s : pkg.sheets)
        if (s.worksheet && s.name == sheet && !entry) entry = &s;
    if (!entry) throw noSuchSheet(path, sheet);
    auto index = m_zip.find(entry->part);
    if (!index) throw Error(QStringLiteral("工作簿“%1”已损坏(缺少工作表“%2”)").arg(displayName(path), sheet));
    m_date1904 = pkg.date1904;
    m_strings.load(m_zip, pkg.sharedStrings);
    m_styles = readNumberKinds(m_zip, pkg.styles);
    m_stream = std::make_unique<ZipStream>(m_zip, *index, kMaxStreamedPart);
    m_xml = std::make_unique<XmlPull>(*m_stream, kWorkbookWords);
    readPrologue(sheet);
}

// Everything before the rows: only the announced size matters.
void XlsxSheet::readPrologue(const QString& sheet) {
    for (;;) {
        XmlPull::Token t = m_xml->next();
        if (t == XmlPull::End) throw Error(QStringLiteral("工作表“%1”已损坏(缺少数据区)").arg(sheet));
        if (t != XmlPull::StartTag) continue;
        if (m_xml->name() == "dimension") {
            std::string_view ref = m_xml->attr("ref").value_or("");
            std::size_t colon = ref.find(':');
            int r, c;
            if (parseCellRef(colon == std::string_view::npos ? ref : ref.substr(colon + 1), r, c)) m_announced = r;
        } else if (m_xml->name() == "sheetData") {
            m_done = m_xml->selfClosing();
            return;
        }
    }
}

bool XlsxSheet::nextRow(int& row, std::vector<QString>& cells, int& width) {
    for (int i = 0; i < width; ++i) cells[std::size_t(i)].clear();
    width = 0;
    while (!m_done) {
        XmlPull::Token t = m_xml->nextInside(Unfinished::Content);
        if (t == XmlPull::EndTag && m_xml->name() == "sheetData") {
            m_done = true;
            break;
        }
        if (t != XmlPull::StartTag || m_xml->name() != "row") continue;
        m_row = rowNumber(m_xml->attr("r"), m_row + 1);
        row = m_row;
        if (!m_xml->selfClosing()) readCells(cells, width);
        return true;
    }
    return false;
}

void XlsxSheet::readCells(std::vector<QString>& cells, int& width) {
    int column = -1;
    for (;;) {
        XmlPull::Token t = m_xml->nextInside(Unfinished::Content);
        if (t == XmlPull::EndTag && m_xml->name() == "row") return;
        if (t != XmlPull::StartTag || m_xml->name() != "c") continue;
        int r, c = column + 1;
        if (auto ref = m_xml->attr("r")) {
            if (!parseCellRef(*ref, r, c)) c = column + 1;
        }
        column = c;
        if (c >= kMaxColumns) throw Error(QStringLiteral("工作表已损坏(列号超出范围)"));
        std::string type(m_xml->attr("t").value_or(""));
        int style = 0;
        if (auto s = m_xml->attr("s")) std::from_chars(s->data(), s->data() + s->size(), style);
        if (m_xml->selfClosing()) continue;
        QString text = readCell(type, style);
        if (text.isEmpty()) continue;
        if (std::size_t(c) >= cells.size()) cells.resize(std::size_t(c) + 1);
        cells[std::size_t(c)] = std::move(text);
        width = std::max(width, c + 1);
    }
}

// Reads a cell's value (or inline string) up to its end tag.
QString XlsxSheet::readCell(const std::string& type, int style) {
    m_value.clear();
    m_inline.clear();
    bool inValue = false;
    for (;;) {
        XmlPull::Token t = m_xml->nextInside(Unfinished::Content);
        if (t == XmlPull::StartTag) {
            if (m_xml->name() == "v" && !m_xml->selfClosing())
                inValue = true;
            else if (m_xml->name() == "is" && !m_xml->selfClosing())
                readRichText(*m_xml, "is", m_inline);
        } else if (t == XmlPull::EndTag) {
            if (m_xml->name() == "c") break;
            if (m_xml->name() == "v") inValue = false;
        } else if (t == XmlPull::Text && inValue) {
            m_xml->appendText(m_value);
        }
    }
    return cellText(type, style);
}

// The text of the cell just read, by its type and its format.
QString XlsxSheet::cellText(const std::string& type, int style) const {
    QString text;
    if (type == "s") {
        text = m_strings.at(m_value);
    } else if (type == "inlineStr") {
        text = QString::fromUtf8(m_inline.data(), qsizetype(m_inline.size()));
        decodeEscapes(text);
    } else if (type == "str" || type == "e" || type == "d") {
        text = QString::fromUtf8(m_value.data(), qsizetype(m_value.size()));
        decodeEscapes(text);
    } else if (type == "b") {
        if (!m_value.empty()) text = m_value == "0" ? QStringLiteral("FALSE") : QStringLiteral("TRUE");
    } else if (!m_value.empty()) {
        NumberKind kind =
            style >= 0 && std::size_t(style) < m_styles.size() ? m_styles[std::size_t(style)] : NumberKind::Plain;
        text = kind == NumberKind::Plain ? plainNumber(m_value) : serialText(m_value, kind, m_date1904);
    }
    return text;
}

}  // namespace

std::unique_ptr<SheetReader::Source> openXlsxSheet(const QString& path, const QString& sheet) {
    return std::make_unique<XlsxSheet>(path, sheet);
}

QStringList xlsxSheetNames(const QString& path) {
    Zip zip(path, Zip::Mode::Read, kWorkbookWords);
    QStringList names;
    for (const SheetEntry& s : readPackage(zip).sheets)
        if (s.worksheet) names << s.name;
    return names;
}

}  // namespace workbook::detail
