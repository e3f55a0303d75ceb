/*
 * Reads a worksheet of an xlsx or xls workbook as records below a header row. SheetReader chooses
 * a Source by file kind; the source delivers rows as texts by column, streamed from the zip for
 * xlsx and fetched through freexl for xls. The constructor consumes rows up to the first one with
 * a value, which names the columns. After that next() moves to a record and text() reads from it.
 * Gaps between rows with values come out as empty records, while empty rows after the last value
 * are dropped. Damaged or unknown sheets raise Error.
 */
#include "platform/workbook/cells.h"
#include "platform/workbook/package.h"
#include "platform/workbook/workbook.h"

#include <QFile>

#include <freexl.h>
#include <pugixml.hpp>

#include <charconv>
#include <map>

namespace workbook {

using namespace detail;

/// A worksheet as rows of cell texts, in the order of the file.
class SheetReader::Source {
public:
    virtual ~Source() = default;
    /// Reads the next row present in the file: its 0-based number and its
    /// texts by column. `width` is 1 + the last column holding a text (0 when
    /// none); entries at or beyond `width` are empty. False at the end.
    virtual bool nextRow(int& row, std::vector<QString>& cells, int& width) = 0;
    /// The 0-based last row the worksheet announces, or -1.
    virtual int announcedLastRow() const = 0;
};

namespace {

// ------------------------------------------------------------------ xlsx

/// The shared string table, held as a few large blocks of UTF-16 so that
/// hundreds of thousands of strings cost no allocation each.
class SharedStrings {
public:
    void load(const Zip& zip, const std::string& part) {
        // A workbook without a shared string table is accepted: the table stays empty, and at()
        // then answers with an empty string.
        if (part.empty()) return;
        auto index = zip.find(part);
        if (!index) return;
        ZipStream stream(zip, *index, kMaxSharedStrings);
        XmlPull xml(stream);
        std::string utf8;
        for (;;) {
            XmlPull::Token t = xml.next();
            if (t == XmlPull::End) break;
            if (t == XmlPull::StartTag && xml.name() == "si") {
                utf8.clear();
                // A self-closing si still gets an entry, because cells refer to strings by
                // position and leaving one out would shift all that follow.
                if (!xml.selfClosing()) collectRichText(xml, "si", utf8);
                add(utf8);
            }
        }
    }

    QString at(std::string_view indexText) const {
        std::size_t i = 0;
        auto [end, ec] = std::from_chars(indexText.data(), indexText.data() + indexText.size(), i);
        // Text that does not start with a number, and an index beyond the table, give an empty
        // string instead of an error.
        if (ec != std::errc() || i >= m_refs.size()) return QString();
        const Ref& r = m_refs[i];
        return QString(m_blocks[r.block].constData() + r.start, qsizetype(r.length));
    }

    /// Collects the text of the `t` elements up to the end of `element`,
    /// leaving out phonetic runs.
    static void collectRichText(XmlPull& xml, std::string_view element, std::string& out) {
        // Runs until the end tag of `element` and consumes it, so the caller must have just read
        // its start tag. Text counts inside a t element and outside phonetic runs: a string with
        // the run 東京 and the phonetic run とうきょう yields 東京.
        int phonetic = 0;
        bool inText = false;
        for (;;) {
            XmlPull::Token t = xml.next();
            if (t == XmlPull::End) throw Error(QStringLiteral("工作簿内容格式错误(文件提前结束)"));
            if (t == XmlPull::StartTag) {
                if (xml.name() == "rPh" && !xml.selfClosing()) ++phonetic;
                else if (xml.name() == "t" && !xml.selfClosing()) inText = true;
            } else if (t == XmlPull::EndTag) {
                if (xml.name() == element) return;
                if (xml.name() == "rPh") --phonetic;
                else if (xml.name() == "t") inText = false;
            } else if (t == XmlPull::Text && inText && phonetic == 0) {
                xml.appendText(out);
            }
        }
    }

private:
    // Place of one string: the block's index, then start and length in UTF-16 units.
    struct Ref {
        quint32 block;
        quint32 start;
        quint32 length;
    };
    static constexpr qsizetype kBlock = 1 << 20;

    void add(const std::string& utf8) {
        QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        decodeEscapes(text);
        // A block is never filled past its reserve, so appending does not reallocate it. With
        // 1048570 units used, a text of 10 would reach 1048580, more than the 1048576 of kBlock,
        // and opens a new block at start 0. A text longer than kBlock gets a block of its own
        // size.
        if (m_blocks.empty() || m_blocks.back().size() + text.size() > kBlock) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(std::max(kBlock, text.size()));
        }
        // Recorded before the append, while the block's size is still the start of this text.
        m_refs.push_back({quint32(m_blocks.size() - 1), quint32(m_blocks.back().size()), quint32(text.size())});
        m_blocks.back().append(text);
    }

    std::vector<QString> m_blocks;
    std::vector<Ref> m_refs;
};

/// What each cell format index shows a number as.
std::vector<NumberKind> loadStyles(const Zip& zip, const std::string& part) {
    std::vector<NumberKind> kinds;
    if (part.empty()) return kinds;
    auto index = zip.find(part);
    if (!index) return kinds;
    std::string text = zip.readAll(*index, kMaxSmallPart);
    if (text.find("<!DOCTYPE") != std::string::npos) return kinds;
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) return kinds;  // numbers then read as plain numbers
    // Strips a namespace prefix, so "x:xf" and "xf" compare equal.
    auto local = [](const char* n) {
        std::string_view v(n);
        std::size_t c = v.find(':');
        return c == std::string_view::npos ? v : v.substr(c + 1);
    };
    pugi::xml_node root = doc.document_element();
    // Custom formats are gathered in a pass of their own, so the lookup below works wherever the
    // section stands in the part.
    std::map<int, NumberKind> custom;
    for (pugi::xml_node sec = root.first_child(); sec; sec = sec.next_sibling()) {
        if (local(sec.name()) == "numFmts") {
            for (pugi::xml_node f = sec.first_child(); f; f = f.next_sibling())
                custom[f.attribute("numFmtId").as_int()] = formatCodeKind(f.attribute("formatCode").value());
        }
    }
    for (pugi::xml_node sec = root.first_child(); sec; sec = sec.next_sibling()) {
        if (local(sec.name()) != "cellXfs") continue;
        for (pugi::xml_node xf = sec.first_child(); xf; xf = xf.next_sibling()) {
            // Other nodes must not take a place in `kinds`: a cell's style number counts the xf
            // elements from 0.
            if (local(xf.name()) != "xf") continue;
            int id = xf.attribute("numFmtId").as_int();
            // A format code defined in the workbook takes precedence over the built-in meaning of
            // the same id.
            auto it = custom.find(id);
            kinds.push_back(it != custom.end() ? it->second : builtinFormatKind(id));
        }
    }
    return kinds;
}

// Streams the rows of one xlsx worksheet. Shared strings and styles are loaded in the constructor,
// before the first row, because readCell() looks values up in them. The constructor leaves the
// parser just inside sheetData, where nextRow() goes on.
class XlsxSource : public SheetReader::Source {
public:
    XlsxSource(const QString& path, const QString& sheet) : m_zip(path, false) {
        Package pkg = readPackage(m_zip);
        const SheetEntry* entry = nullptr;
        for (const SheetEntry& s : pkg.sheets)
            if (s.worksheet && s.name == sheet && !entry) entry = &s;
        if (!entry)
            throw Error(QStringLiteral("工作簿“%1”中没有名为“%2”的工作表").arg(displayName(path), sheet));
        auto index = m_zip.find(entry->part);
        if (!index) throw Error(QStringLiteral("工作簿“%1”已损坏(缺少工作表“%2”)").arg(displayName(path), sheet));
        m_date1904 = pkg.date1904;
        m_strings.load(m_zip, pkg.sharedStrings);
        m_styles = loadStyles(m_zip, pkg.styles);
        m_stream = std::make_unique<ZipStream>(m_zip, *index, kMaxStreamedPart);
        m_xml = std::make_unique<XmlPull>(*m_stream);
        // Everything before the rows: only the announced size matters.
        for (;;) {
            XmlPull::Token t = m_xml->next();
            if (t == XmlPull::End) throw Error(QStringLiteral("工作表“%1”已损坏(缺少数据区)").arg(sheet));
            if (t != XmlPull::StartTag) continue;
            if (m_xml->name() == "dimension") {
                std::string_view ref = m_xml->attr("ref").value_or("");
                std::size_t colon = ref.find(':');
                int r, c;
                // For "A1:F200" the part after the colon gives the last row, 199 counted from 0; a
                // lone "A1" is used as it is. Without a usable reference m_announced stays -1.
                if (parseCellRef(colon == std::string_view::npos ? ref : ref.substr(colon + 1), r, c))
                    m_announced = r;
            } else if (m_xml->name() == "sheetData") {
                // A self-closing sheetData holds no rows, so nextRow() must not search on behind
                // it.
                m_done = m_xml->selfClosing();
                break;
            }
        }
    }

    int announcedLastRow() const override { return m_announced; }

    bool nextRow(int& row, std::vector<QString>& cells, int& width) override {
        // On entry `width` must still be the width of what `cells` holds. Clearing just that many
        // entries keeps the vector's memory and leaves no text from an earlier row.
        for (int i = 0; i < width; ++i) cells[std::size_t(i)].clear();
        width = 0;
        while (!m_done) {
            XmlPull::Token t = m_xml->next();
            if (t == XmlPull::End) throw Error(QStringLiteral("工作表已损坏(文件提前结束)"));
            if (t == XmlPull::EndTag && m_xml->name() == "sheetData") {
                m_done = true;
                break;
            }
            if (t != XmlPull::StartTag || m_xml->name() != "row") continue;
            // A row without a usable number follows the one before it: after row number 5, stored
            // as 4, it becomes 5. m_row starts at -1, which makes an unnumbered first row 0.
            int r = m_row + 1;
            if (auto ra = m_xml->attr("r")) {
                int n = 0;
                auto [end, ec] = std::from_chars(ra->data(), ra->data() + ra->size(), n);
                if (ec == std::errc() && n >= 1 && n <= kMaxRows) r = n - 1;
            }
            m_row = r;
            row = r;
            if (!m_xml->selfClosing()) readCells(cells, width);
            return true;
        }
        return false;
    }

private:
    void readCells(std::vector<QString>& cells, int& width) {
        int column = -1;
        for (;;) {
            XmlPull::Token t = m_xml->next();
            if (t == XmlPull::End) throw Error(QStringLiteral("工作表已损坏(文件提前结束)"));
            if (t == XmlPull::EndTag && m_xml->name() == "row") return;
            if (t != XmlPull::StartTag || m_xml->name() != "c") continue;
            int r, c = column + 1;
            if (auto ref = m_xml->attr("r")) {
                // parseCellRef() may have changed c before failing, so the fallback, the column
                // after the previous cell, is set again.
                if (!parseCellRef(*ref, r, c)) c = column + 1;
            }
            column = c;
            // Checked before the resize below, so a huge column number cannot make the vector grow
            // without bound.
            if (c >= kMaxColumns) throw Error(QStringLiteral("工作表已损坏(列号超出范围)"));
            // Copied, because readCell() moves the parser on before it looks at the type.
            std::string type(m_xml->attr("t").value_or(""));
            int style = 0;
            if (auto s = m_xml->attr("s")) std::from_chars(s->data(), s->data() + s->size(), style);
            // An empty cell has already advanced `column`, so a following cell without a reference
            // still lands in the right place.
            if (m_xml->selfClosing()) continue;
            QString text = readCell(type, style);
            if (text.isEmpty()) continue;
            if (std::size_t(c) >= cells.size()) cells.resize(std::size_t(c) + 1);
            cells[std::size_t(c)] = std::move(text);
            // Cells may come out of order, hence the maximum. Empty texts were skipped above and
            // do not widen the row.
            width = std::max(width, c + 1);
        }
    }

    // Collects the cell's value and inline text up to its end tag, then lets the type decide which
    // one counts. Type "s" with value 3 gives the fourth shared string, whose escapes add() has
    // already decoded; the other text types are decoded here. Any type not listed is treated as a
    // number.
    QString readCell(const std::string& type, int style) {
        m_value.clear();
        m_inline.clear();
        bool inValue = false;
        for (;;) {
            XmlPull::Token t = m_xml->next();
            if (t == XmlPull::End) throw Error(QStringLiteral("工作表已损坏(文件提前结束)"));
            if (t == XmlPull::StartTag) {
                if (m_xml->name() == "v" && !m_xml->selfClosing()) inValue = true;
                else if (m_xml->name() == "is" && !m_xml->selfClosing())
                    SharedStrings::collectRichText(*m_xml, "is", m_inline);
            } else if (t == XmlPull::EndTag) {
                if (m_xml->name() == "c") break;
                if (m_xml->name() == "v") inValue = false;
            } else if (t == XmlPull::Text && inValue) {
                m_xml->appendText(m_value);
            }
        }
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
            // A style number outside the table falls back to a plain number. Other kinds also need
            // m_date1904, since the same serial means a day 1462 days later in a workbook that
            // counts from 1904.
            NumberKind kind = style >= 0 && std::size_t(style) < m_styles.size() ? m_styles[std::size_t(style)]
                                                                                  : NumberKind::Plain;
            text = kind == NumberKind::Plain ? plainNumber(m_value) : serialText(m_value, kind, m_date1904);
        }
        return text;
    }

    // Declaration order matters: the parser reads from the stream and the stream from the zip, and
    // members are destroyed in reverse order.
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

// ------------------------------------------------------------------- xls

class Xls {
public:
    explicit Xls(const QString& path) : m_path(path) {
        QByteArray name = QFile::encodeName(path);
        int rc = freexl_open(name.constData(), &m_handle);
        if (rc != FREEXL_OK) {
            m_handle = nullptr;
            throw Error(QStringLiteral("无法读取Excel 97-2003工作簿“%1”(文件已损坏或已加密,错误代码%2)")
                            .arg(displayName(path))
                            .arg(rc));
        }
        unsigned int info = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
            throw Error(QStringLiteral("工作簿“%1”已加密,无法读取").arg(displayName(path)));
    }
    ~Xls() {
        if (m_handle) freexl_close(m_handle);
    }
    // Not copyable, since two copies would close the same freexl handle twice.
    Xls(const Xls&) = delete;
    Xls& operator=(const Xls&) = delete;

    const void* handle() const { return m_handle; }

    QStringList names() const {
        unsigned int count = 0;
        freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count);
        QStringList list;
        // The limit keeps the index within unsigned short. A sheet whose name cannot be read keeps
        // its place as an empty string, so that positions in the list equal freexl's sheet
        // indexes.
        for (unsigned int i = 0; i < count && i < 65536; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(m_handle, (unsigned short)i, &name) == FREEXL_OK && name)
                list << QString::fromUtf8(name);
            else
                list << QString();
        }
        return list;
    }

private:
    const void* m_handle = nullptr;
    QString m_path;
};

class XlsSource : public SheetReader::Source {
public:
    XlsSource(const QString& path, const QString& sheet) : m_xls(path) {
        int index = m_xls.names().indexOf(sheet);
        if (index < 0)
            throw Error(QStringLiteral("工作簿“%1”中没有名为“%2”的工作表").arg(displayName(path), sheet));
        // freexl reads cells from the worksheet selected on the handle. Each XlsSource has its own
        // handle, so readers do not disturb each other's selection.
        if (freexl_select_active_worksheet(m_xls.handle(), (unsigned short)index) != FREEXL_OK ||
            freexl_worksheet_dimensions(m_xls.handle(), &m_rows, &m_columns) != FREEXL_OK)
            throw Error(QStringLiteral("无法读取工作表“%1”").arg(sheet));
        m_columns = (unsigned short)std::min<int>(m_columns, kMaxColumns);
    }

    // An empty sheet has 0 rows and yields -1, the value for nothing announced.
    int announcedLastRow() const override { return int(m_rows) - 1; }

    bool nextRow(int& row, std::vector<QString>& cells, int& width) override {
        for (int i = 0; i < width; ++i) cells[std::size_t(i)].clear();
        width = 0;
        // Unlike the xlsx source, this one delivers every row up to m_rows, empty ones with width
        // 0; SheetReader skips those and finds the gaps from the row numbers.
        if (m_next >= m_rows) return false;
        row = int(m_next);
        if (cells.size() < m_columns) cells.resize(m_columns);
        for (unsigned short c = 0; c < m_columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(m_xls.handle(), m_next, c, &value) != FREEXL_OK) continue;
            QString text;
            switch (value.type) {
            case FREEXL_CELL_INT: text = QString::number(value.value.int_value); break;
            case FREEXL_CELL_DOUBLE: {
                char buf[64];
                // Writes the shortest form that reads back as the same double, at most 24
                // characters, so the buffer always suffices.
                auto res = std::to_chars(buf, buf + sizeof buf, value.value.double_value);
                text = plainNumber(std::string_view(buf, std::size_t(res.ptr - buf)));
                break;
            }
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            // freexl delivers dates and times as text already, such as 2024-03-01, so no serial
            // number is converted here.
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (value.value.text_value) text = QString::fromUtf8(value.value.text_value);
                break;
            default: break;
            }
            if (text.isEmpty()) continue;
            cells[c] = std::move(text);
            width = c + 1;
        }
        ++m_next;
        return true;
    }

private:
    Xls m_xls;
    unsigned int m_rows = 0;
    unsigned short m_columns = 0;
    unsigned int m_next = 0;
};

// text() returns a reference, so its empty answer needs an object that outlives the call.
const QString kEmpty;

}  // namespace

QStringList sheetNames(const QString& path) {
    if (fileKind(path) == FileKind::Xls) return Xls(path).names();
    Zip zip(path, false);
    QStringList names;
    for (const SheetEntry& s : readPackage(zip).sheets)
        if (s.worksheet) names << s.name;
    return names;
}

SheetReader::SheetReader(const QString& path, const QString& sheet) {
    if (fileKind(path) == FileKind::Xls)
        m_source = std::make_unique<XlsSource>(path, sheet);
    else
        m_source = std::make_unique<XlsxSource>(path, sheet);
    int row = 0, width = 0;
    while (m_source->nextRow(row, m_row, width)) {
        if (width == 0) continue;
        // Blank header cells between filled ones become empty column names, which keeps each
        // column's position equal to its index in the sheet.
        for (int i = 0; i < width; ++i) m_columns << m_row[std::size_t(i)];
        m_headerRow = row;
        m_lastUsed = row;
        break;
    }
    // The header's width is not handed on to m_width, so nextRow() would not clear these texts.
    // After a five-column header, a row with values in columns 0 and 4 would otherwise show header
    // texts in between.
    for (int i = 0; i < width; ++i) m_row[std::size_t(i)].clear();
    if (m_columns.isEmpty()) m_atEnd = true;
}

// Defined here, where Source is a complete type that the smart pointer can delete.
SheetReader::~SheetReader() = default;

// Moves to the next record, in three stages: pending empty records, then the held row, then a
// fresh row from the source. With the header in row 0 and values in rows 1 and 4, the second call
// reads row 4, finds a gap of 2, holds the row and returns the first empty record; the third
// returns the other, and the fourth brings row 4 back.
bool SheetReader::next() {
    if (m_pendingEmpty > 0) {
        --m_pendingEmpty;
        ++m_recNo;
        return true;
    }
    if (m_held) {
        m_held = false;
        m_currentEmpty = false;
        std::swap(m_row, m_heldRow);
        std::swap(m_width, m_heldWidth);
        ++m_recNo;
        return true;
    }
    if (m_atEnd) {
        m_currentEmpty = true;
        return false;
    }
    int row = 0;
    for (;;) {
        if (!m_source->nextRow(row, m_row, m_width)) {
            m_atEnd = true;
            m_currentEmpty = true;
            return false;
        }
        if (m_width > 0) break;  // a row without any value counts only when a later one has values
    }
    // A repeated or lower row number gives a gap of 0 or less and therefore no empty records. The
    // maximum keeps m_lastUsed from falling back, which would count a gap twice.
    int gap = row - m_lastUsed - 1;
    m_lastUsed = std::max(m_lastUsed, row);
    ++m_recNo;
    if (gap > 0) {
        // Rows in between are empty records; the row just read waits its turn.
        std::swap(m_row, m_heldRow);
        // Each width travels with its buffer, because nextRow() relies on it to clear the old
        // texts.
        std::swap(m_width, m_heldWidth);
        m_held = true;
        // One less than the gap, as this call already returns the first empty record.
        m_pendingEmpty = gap - 1;
        m_currentEmpty = true;
    } else {
        m_currentEmpty = false;
    }
    return true;
}

const QString& SheetReader::text(int column) const {
    // The reference stays good until the next call of next(), which clears or swaps the row.
    if (m_currentEmpty || column < 0 || column >= m_width) return kEmpty;
    return m_row[std::size_t(column)];
}

// Exact once next() has reached the end, an estimate before that. With the header in row 2 and 199
// announced as last row it says 197, and the figure can drop at the end if the last announced rows
// are empty. Without an announced size, the records known so far win the maximum.
int SheetReader::recordCount() const {
    if (m_atEnd && !m_held && m_pendingEmpty == 0) return m_recNo;
    int known = m_recNo + m_pendingEmpty + (m_held ? 1 : 0);
    int announced = m_source->announcedLastRow() - m_headerRow;
    return std::max(known, announced);
}

}  // namespace workbook
