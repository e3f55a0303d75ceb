// The update of the first worksheet in place: the old worksheet is streamed
// row by row and merged with the written cells into a temporary file, which
// then replaces the worksheet's entry in the archive.

#include <unistd.h>

#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <set>

#include "workbook/calcchain.h"
#include "workbook/cells.h"
#include "workbook/filekind.h"
#include "workbook/package.h"
#include "workbook/workbook.h"
#include "workbook/zipparts.h"

namespace workbook {

using namespace detail;

namespace {

/// Output with a known byte offset, flushed to a file in large pieces.
class Output {
public:
    explicit Output(QFile& file);
    std::string& buf() { return m_buf; }
    /// Writes the buffer once it has grown large.
    void maybeFlush();
    void flush();
    /// Bytes written so far, the buffer included.
    std::size_t offset() const { return m_written + m_buf.size(); }

private:
    static constexpr std::size_t kFlush = 1 << 20;
    QFile& m_file;
    std::string m_buf;
    std::size_t m_written = 0;
};

Output::Output(QFile& file) : m_file(file) { m_buf.reserve(kFlush + 65536); }

void Output::maybeFlush() {
    if (m_buf.size() >= kFlush) flush();
}

void Output::flush() {
    if (!m_buf.empty() && m_file.write(m_buf.data(), qint64(m_buf.size())) != qint64(m_buf.size()))
        throw cannotWriteTemporary(m_file.errorString());
    m_written += m_buf.size();
    m_buf.clear();
}

/// The range of the cells the new worksheet holds.
class UsedRange {
public:
    void note(int row, int column);
    /// "A1:K20"; one cell's address for a single cell, "A1" for none.
    std::string ref() const;

private:
    int m_minRow = -1, m_maxRow = -1, m_minCol = -1, m_maxCol = -1;
};

void UsedRange::note(int row, int column) {
    if (m_maxRow < 0) {
        m_minRow = m_maxRow = row;
        m_minCol = m_maxCol = column;
        return;
    }
    m_minRow = std::min(m_minRow, row);
    m_maxRow = std::max(m_maxRow, row);
    m_minCol = std::min(m_minCol, column);
    m_maxCol = std::max(m_maxCol, column);
}

std::string UsedRange::ref() const {
    if (m_maxRow < 0) return "A1";
    std::string ref = cellRef(m_minRow, m_minCol);
    if (m_maxRow != m_minRow || m_maxCol != m_minCol) ref += ':' + cellRef(m_maxRow, m_maxCol);
    return ref;
}

/// A written cell: its column and its XML.
struct NewCell {
    int column;
    std::string xml;  // empty: the cell is cleared
};

/// A cell of the old worksheet, as it stands in the file (with an address).
struct OldCell {
    int column;
    std::string xml;
    bool formula;
};

/// A row of the old worksheet.
struct OldRow {
    int row = -1;
    std::string attrs;  // its attributes but the address and the spans, as written
    std::string extra;  // what it holds besides cells
    std::vector<OldCell> cells;
};

/// The rows of the old worksheet, read one at a time from its stream.
class OldRows {
public:
    /// Reads from `xml`, standing just inside the sheet data; `empty` for a
    /// worksheet whose sheet data is a self-closing tag.
    OldRows(XmlPull& xml, bool empty);
    /// Reads the next row into row(); false after the last.
    bool next();
    OldRow& row() { return m_row; }

private:
    void readAttributes();
    void readCell(int& column);
    void copyElement(std::string& out);

    XmlPull& m_xml;
    bool m_empty;
    OldRow m_row;
};

OldRows::OldRows(XmlPull& xml, bool empty) : m_xml(xml), m_empty(empty) {}

bool OldRows::next() {
    if (m_empty) return false;
    m_row.cells.clear();
    m_row.attrs.clear();
    m_row.extra.clear();
    for (;;) {
        XmlPull::Token t = m_xml.nextInside(Unfinished::Content);
        if (t == XmlPull::EndTag && m_xml.name() == "sheetData") return false;
        if (t == XmlPull::StartTag && m_xml.name() == "row") break;
    }
    readAttributes();
    if (m_xml.selfClosing()) return true;
    int column = -1;
    for (;;) {
        XmlPull::Token t = m_xml.nextInside(Unfinished::Content);
        if (t == XmlPull::EndTag && m_xml.name() == "row") return true;
        if (t != XmlPull::StartTag) continue;
        if (m_xml.name() == "c")
            readCell(column);
        else
            copyElement(m_row.extra);
    }
}

void OldRows::readAttributes() {
    int r = m_row.row + 1;
    m_xml.forEachAttr([&](std::string_view name, std::string_view value) {
        if (name == "r") {
            r = rowNumber(value, r);
        } else if (name != "spans") {
            // The spans hint would be stale once cells change; it is optional.
            m_row.attrs += ' ';
            m_row.attrs += name;
            m_row.attrs += "=\"";
            m_row.attrs += value;
            m_row.attrs += '"';
        }
    });
    m_row.row = r;
}

// Reads the cell whose start tag is current; `column` is the previous
// cell's and becomes this one's.
void OldRows::readCell(int& column) {
    int rr, c = column + 1;
    bool hasRef = false;
    if (auto ref = m_xml.attr("r")) hasRef = parseCellRef(*ref, rr, c);
    if (!hasRef) c = column + 1;
    column = c;
    OldCell cell{c, std::string(), false};
    if (hasRef) {
        cell.xml = std::string(m_xml.raw());
    } else {
        // Written cells may now sit before it, so it needs its own address.
        std::string_view raw = m_xml.raw();
        std::size_t nameEnd = 1 + m_xml.prefix().size() + 1;
        cell.xml = std::string(raw.substr(0, nameEnd)) + " r=\"" + cellRef(m_row.row, c) + '"' +
                   std::string(raw.substr(nameEnd));
    }
    if (!m_xml.selfClosing()) {
        for (;;) {
            XmlPull::Token u = m_xml.nextInside(Unfinished::Content);
            cell.xml += m_xml.raw();
            if (u == XmlPull::StartTag && m_xml.name() == "f") cell.formula = true;
            if (u == XmlPull::EndTag && m_xml.name() == "c") break;
        }
    }
    m_row.cells.push_back(std::move(cell));
}

void OldRows::copyElement(std::string& out) {
    out += m_xml.raw();
    if (m_xml.selfClosing()) return;
    int depth = 1;
    while (depth > 0) {
        XmlPull::Token t = m_xml.nextInside(Unfinished::Content);
        if (t == XmlPull::StartTag && !m_xml.selfClosing()) ++depth;
        if (t == XmlPull::EndTag) --depth;
        out += m_xml.raw();
    }
}

// A stream of its own over the temporary file, at its start: asking the
// temporary file for its name would give the unnamed file a name in the
// temporary folder, left there when the program is killed. Null on failure.
std::FILE* reopenForReading(QTemporaryFile& temp) {
    const int fd = ::dup(temp.handle());
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (!file && fd >= 0) ::close(fd);
    // The descriptors share one position, and libzip reads from there.
    if (file && std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        file = nullptr;
    }
    return file;
}

}  // namespace

class FirstSheetUpdate::Impl {
public:
    explicit Impl(const QString& path);

    void setCell(int row, int column, std::string xml);
    std::string textCell(int row, int column, const QString& text) const;
    std::string numberCell(int row, int column, qint64 value) const;
    void save();

private:
    bool copyPrologue();
    void skipElement(std::string_view name);
    void reserveDimension();
    void writeDimension();
    void writeOldRow();
    void nextOldRow();
    void flushPending();

    QString m_path;
    std::unique_ptr<Zip> m_zip;
    Package m_pkg;
    std::uint64_t m_sheetIndex = 0;
    std::unique_ptr<ZipStream> m_in;
    std::unique_ptr<XmlPull> m_xml;
    QTemporaryFile m_temp;
    std::unique_ptr<Output> m_out;
    std::string m_prefix;
    std::size_t m_dimensionAt = 0;
    std::size_t m_dimensionWidth = 0;
    UsedRange m_used;

    std::unique_ptr<OldRows> m_old;
    bool m_haveOld = false;

    int m_pendingRow = -1;
    std::vector<NewCell> m_pending;
    std::set<std::string> m_formulasGone;
    CalcChainEdit m_calcChain;
};

FirstSheetUpdate::Impl::Impl(const QString& path) : m_path(path) {
    if (fileKind(path) == FileKind::Xls)
        throw Error(
            QStringLiteral("“%1”是Excel 97-2003格式(.xls)的工作簿,不能写入;请导出为.xlsx文件").arg(displayName(path)));
    m_zip = std::make_unique<Zip>(path, Zip::Mode::Update, kWorkbookWords);
    m_pkg = readPackage(*m_zip);
    if (m_pkg.sheets.empty() || !m_pkg.sheets.front().worksheet)
        throw Error(QStringLiteral("工作簿“%1”的第一个工作表不是普通工作表,不能写入").arg(displayName(path)));
    auto index = m_zip->find(m_pkg.sheets.front().part);
    if (!index) throw Error(QStringLiteral("工作簿“%1”已损坏(缺少第一个工作表)").arg(displayName(path)));
    m_sheetIndex = *index;
    m_in = std::make_unique<ZipStream>(*m_zip, m_sheetIndex, kMaxStreamedPart);
    m_xml = std::make_unique<XmlPull>(*m_in, kWorkbookWords);
    if (!m_temp.open()) throw Error(QStringLiteral("无法创建临时文件:%1").arg(m_temp.errorString()));
    m_out = std::make_unique<Output>(m_temp);
    m_old = std::make_unique<OldRows>(*m_xml, copyPrologue());
    nextOldRow();
}

void FirstSheetUpdate::Impl::setCell(int row, int column, std::string xml) {
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
        throw Error(QStringLiteral("单元格位置超出工作表范围"));
    if (row < m_pendingRow) throw Error(QStringLiteral("工作表的行必须按顺序写入"));
    if (row > m_pendingRow) flushPending();
    m_pendingRow = row;
    for (NewCell& c : m_pending) {
        if (c.column == column) {
            c.xml = std::move(xml);
            return;
        }
    }
    m_pending.push_back({column, std::move(xml)});
}

std::string FirstSheetUpdate::Impl::textCell(int row, int column, const QString& text) const {
    return textCellXml(m_prefix, row, column, text);
}

std::string FirstSheetUpdate::Impl::numberCell(int row, int column, qint64 value) const {
    return numberCellXml(m_prefix, row, column, value);
}

void FirstSheetUpdate::Impl::save() {
    flushPending();
    while (m_haveOld) {
        writeOldRow();
        nextOldRow();
    }
    std::string& out = m_out->buf();
    out += "</" + m_prefix + "sheetData>";
    // The rest of the sheet (merged cells, page set-up, drawings) stays as it was.
    for (;;) {
        XmlPull::Token t = m_xml->next();
        if (t == XmlPull::End) break;
        out += m_xml->raw();
        m_out->maybeFlush();
    }
    m_in->close();
    m_out->flush();
    writeDimension();
    if (!m_temp.flush()) throw cannotWriteTemporary(m_temp.errorString());

    if (!m_formulasGone.empty() && !m_pkg.calcChain.empty()) m_calcChain.removeCells(*m_zip, m_pkg, m_formulasGone);
    m_zip->replaceWithFile(m_sheetIndex, reopenForReading(m_temp));
    m_zip->commit();
}

// Copies everything up to the rows, putting a fixed-width slot where the
// used range goes; it is filled in once every cell is known. True when the
// old worksheet holds no rows (its sheet data is a self-closing tag).
bool FirstSheetUpdate::Impl::copyPrologue() {
    std::string& out = m_out->buf();
    int depth = 0;
    bool dimensionDone = false;
    for (;;) {
        XmlPull::Token t = m_xml->next();
        if (t == XmlPull::End)
            throw Error(QStringLiteral("工作簿“%1”的第一个工作表已损坏(缺少数据区)").arg(displayName(m_path)));
        if (t == XmlPull::StartTag) {
            if (depth == 0) m_prefix = std::string(m_xml->prefix());
            if (depth == 1 && !dimensionDone && m_xml->name() != "sheetPr") {
                reserveDimension();
                dimensionDone = true;
                if (m_xml->name() == "dimension") {
                    if (!m_xml->selfClosing()) skipElement("dimension");
                    continue;
                }
            }
            if (depth == 1 && m_xml->name() == "sheetData") {
                out += '<' + m_prefix + "sheetData>";
                return m_xml->selfClosing();
            }
            if (!m_xml->selfClosing()) ++depth;
        } else if (t == XmlPull::EndTag) {
            --depth;
        }
        out += m_xml->raw();
    }
}

void FirstSheetUpdate::Impl::skipElement(std::string_view name) {
    int depth = 1;
    while (depth > 0) {
        XmlPull::Token t = m_xml->nextInside(Unfinished::Content);
        if (t == XmlPull::StartTag && !m_xml->selfClosing() && m_xml->name() == name) ++depth;
        if (t == XmlPull::EndTag && m_xml->name() == name) --depth;
    }
}

void FirstSheetUpdate::Impl::reserveDimension() {
    m_dimensionAt = m_out->offset();
    m_dimensionWidth = m_prefix.size() + std::string_view("<dimension ref=\"A1:XFD1048576\"/>").size();
    m_out->buf().append(m_dimensionWidth, ' ');
}

void FirstSheetUpdate::Impl::writeDimension() {
    std::string text = '<' + m_prefix + "dimension ref=\"" + m_used.ref() + "\"/>";
    text.resize(m_dimensionWidth, ' ');
    if (!m_temp.seek(qint64(m_dimensionAt)) || m_temp.write(text.data(), qint64(text.size())) != qint64(text.size()))
        throw cannotWriteTemporary(m_temp.errorString());
}

void FirstSheetUpdate::Impl::nextOldRow() { m_haveOld = m_old->next(); }

void FirstSheetUpdate::Impl::writeOldRow() {
    const OldRow& old = m_old->row();
    std::string& out = m_out->buf();
    out += '<' + m_prefix + "row r=\"" + std::to_string(old.row + 1) + '"' + old.attrs;
    if (old.cells.empty() && old.extra.empty()) {
        out += "/>";
    } else {
        out += '>';
        for (const OldCell& c : old.cells) {
            out += c.xml;
            m_used.note(old.row, c.column);
        }
        out += old.extra;
        out += "</" + m_prefix + "row>";
    }
    m_out->maybeFlush();
}

// Writes the pending row, merged with the old row of that number: the old
// cells that no written cell replaces stay, in column order.
void FirstSheetUpdate::Impl::flushPending() {
    if (m_pendingRow < 0) return;
    while (m_haveOld && m_old->row().row < m_pendingRow) {
        writeOldRow();
        nextOldRow();
    }
    std::sort(m_pending.begin(), m_pending.end(),
              [](const NewCell& a, const NewCell& b) { return a.column < b.column; });
    std::string& out = m_out->buf();
    std::string attrs;
    std::vector<OldCell> kept;
    std::string extra;
    if (m_haveOld && m_old->row().row == m_pendingRow) {
        OldRow& old = m_old->row();
        attrs = old.attrs;
        extra = old.extra;
        for (OldCell& c : old.cells) {
            bool replaced =
                std::any_of(m_pending.begin(), m_pending.end(), [&](const NewCell& n) { return n.column == c.column; });
            if (!replaced)
                kept.push_back(std::move(c));
            else if (c.formula)
                m_formulasGone.insert(cellRef(old.row, c.column));
        }
        nextOldRow();
    }
    out += '<' + m_prefix + "row r=\"" + std::to_string(m_pendingRow + 1) + '"' + attrs + '>';
    std::size_t k = 0;
    for (const NewCell& n : m_pending) {
        while (k < kept.size() && kept[k].column < n.column) {
            out += kept[k].xml;
            m_used.note(m_pendingRow, kept[k].column);
            ++k;
        }
        if (!n.xml.empty()) {
            out += n.xml;
            m_used.note(m_pendingRow, n.column);
        }
    }
    for (; k < kept.size(); ++k) {
        out += kept[k].xml;
        m_used.note(m_pendingRow, kept[k].column);
    }
    out += extra;
    out += "</" + m_prefix + "row>";
    m_pending.clear();
    m_out->maybeFlush();
}

FirstSheetUpdate::FirstSheetUpdate(const QString& path) : m_impl(std::make_unique<Impl>(path)) {}

FirstSheetUpdate::~FirstSheetUpdate() = default;

void FirstSheetUpdate::setText(int row, int column, const QString& text) {
    m_impl->setCell(row, column, m_impl->textCell(row, column, text));
}

void FirstSheetUpdate::setNumber(int row, int column, qint64 value) {
    m_impl->setCell(row, column, m_impl->numberCell(row, column, value));
}

void FirstSheetUpdate::save() { m_impl->save(); }

}  // namespace workbook
