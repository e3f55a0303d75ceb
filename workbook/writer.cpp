/*
 * Creates a one-sheet workbook from fixed XML texts, and changes cells in the first sheet of an
 * existing one by merging two streams of rows. For the merge, the constructor copies the sheet up
 * to its rows into a temporary file and reads one old row ahead. setCell() collects the cells of
 * one row, and flushPending() merges them with the old rows. save() copies the rest, fills in the
 * used range and puts the new sheet into the archive. Parser, output and look-ahead row are shared
 * by these steps, so save() has to be the last call.
 */
#include "workbook/cells.h"
#include "workbook/package.h"
#include "workbook/workbook.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>
#include <sstream>

#include <unistd.h>

namespace workbook {

using namespace detail;

namespace {

// The part names here have to match the entry names that createWorkbook() uses, with a slash in
// front.
const char kContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";

const char kRootRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

// The sheet's r:id is resolved through kWorkbookRels, so rId1 must stay the worksheet there.
const char kWorkbook[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<bookViews><workbookView/></bookViews>)"
    R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets>)"
    R"(</workbook>)";

const char kWorkbookRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

// The self-closing sheetData makes a later FirstSheetUpdate take its m_emptySheet path.
const char kSheet[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<dimension ref="A1"/><sheetData/></worksheet>)";

// Cells written here carry no s attribute and so take format 0, the one xf in cellXfs.
const char kStyles[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="宋体"/><family val="2"/><charset val="134"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="常规" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

// libzip does not copy the bytes (the last argument of zip_source_buffer is 0), so `data` must
// live until the archive is closed. Once zip_file_add succeeds the archive owns the source; before
// that it has to be freed here.
void addBuffer(zip_t* zip, const char* name, const char* data, std::size_t size, const QString& path) {
    zip_source_t* src = zip_source_buffer(zip, data, size, 0);
    if (!src || zip_file_add(zip, name, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
        if (src) zip_source_free(src);
        throw Error(QStringLiteral("无法写入工作簿“%1”:%2")
                        .arg(displayName(path), QString::fromLocal8Bit(zip_strerror(zip))));
    }
}

/// Output with a known byte offset, flushed to a file in large pieces.
class Output {
public:
    // The extra 64 KiB lets a piece that crosses the flush limit fit without the buffer growing.
    explicit Output(QFile& file) : m_file(file) { m_buf.reserve(kFlush + 65536); }
    std::string& buf() { return m_buf; }
    void maybeFlush() {
        if (m_buf.size() >= kFlush) flush();
    }
    // A short write counts as a failure too, because offset() relies on everything before it being
    // in the file.
    void flush() {
        if (!m_buf.empty() && m_file.write(m_buf.data(), qint64(m_buf.size())) != qint64(m_buf.size()))
            throw Error(QStringLiteral("无法写入临时文件:%1").arg(m_file.errorString()));
        m_written += m_buf.size();
        m_buf.clear();
    }
    // The position in the file at which the next appended byte will land: with 1,048,576 bytes
    // flushed and 200 waiting, 1,048,776.
    std::size_t offset() const { return m_written + m_buf.size(); }

private:
    static constexpr std::size_t kFlush = 1 << 20;
    QFile& m_file;
    std::string m_buf;
    std::size_t m_written = 0;
};

struct NewCell {
    int column;
    std::string xml;  // empty: the cell is cleared
};

// A cell of the old sheet as its own markup, from start tag to end tag, so that attributes and
// contents unknown here survive. `formula` is set when it holds an f element, which decides
// whether its overwriting touches the calculation chain.
struct OldCell {
    int column;
    std::string xml;
    bool formula;
};

}  // namespace

void createWorkbook(const QString& path) {
    if (QFileInfo::exists(path)) throw Error(QStringLiteral("文件“%1”已存在").arg(path));
    int error = 0;
    // ZIP_EXCL asks for a failure if a file has appeared at the path since the check above.
    zip_t* zip = openForWriting(path, ZIP_CREATE | ZIP_EXCL, &error);
    if (!zip) throw Error(QStringLiteral("无法创建工作簿“%1”").arg(path));
    try {
        // The sizes leave out the terminating zero of the arrays, which must not end up in the
        // XML.
        addBuffer(zip, "[Content_Types].xml", kContentTypes, sizeof kContentTypes - 1, path);
        addBuffer(zip, "_rels/.rels", kRootRels, sizeof kRootRels - 1, path);
        addBuffer(zip, "xl/workbook.xml", kWorkbook, sizeof kWorkbook - 1, path);
        addBuffer(zip, "xl/_rels/workbook.xml.rels", kWorkbookRels, sizeof kWorkbookRels - 1, path);
        addBuffer(zip, "xl/worksheets/sheet1.xml", kSheet, sizeof kSheet - 1, path);
        addBuffer(zip, "xl/styles.xml", kStyles, sizeof kStyles - 1, path);
    } catch (...) {
        // So far the entries are only registered; discarding the archive drops them without
        // writing a file.
        zip_discard(zip);
        throw;
    }
    if (zip_close(zip) != 0) {
        // A failed zip_close leaves the archive open, so the message must be taken before
        // zip_discard frees it.
        QString why = QString::fromLocal8Bit(zip_strerror(zip));
        zip_discard(zip);
        throw Error(QStringLiteral("无法创建工作簿“%1”:%2").arg(path, why));
    }
}

class FirstSheetUpdate::Impl {
public:
    explicit Impl(const QString& path) : m_path(path) {
        if (fileKind(path) == FileKind::Xls)
            throw Error(QStringLiteral("“%1”是Excel 97-2003格式(.xls)的工作簿,不能写入;请导出为.xlsx文件")
                            .arg(displayName(path)));
        m_zip = std::make_unique<Zip>(path, true);
        m_pkg = readPackage(*m_zip);
        if (m_pkg.sheets.empty() || !m_pkg.sheets.front().worksheet)
            throw Error(QStringLiteral("工作簿“%1”的第一个工作表不是普通工作表,不能写入").arg(displayName(path)));
        auto index = m_zip->find(m_pkg.sheets.front().part);
        if (!index) throw Error(QStringLiteral("工作簿“%1”已损坏(缺少第一个工作表)").arg(displayName(path)));
        m_sheetIndex = *index;
        m_in = std::make_unique<ZipStream>(*m_zip, m_sheetIndex, kMaxStreamedPart);
        m_xml = std::make_unique<XmlPull>(*m_in);
        if (!m_temp.open()) throw Error(QStringLiteral("无法创建临时文件:%1").arg(m_temp.errorString()));
        m_out = std::make_unique<Output>(m_temp);
        // The order matters: copyPrologue() leaves the parser just behind the sheetData start tag,
        // where readOldRow() expects to begin.
        copyPrologue();
        m_haveOld = readOldRow();
    }

    // Collects cells for one row at a time. With rows 3, 3, 5 the first two calls fill the same
    // pending row, and the third writes row 3 out before starting row 5. A lower row is refused
    // because the output has already moved past it.
    void setCell(int row, int column, std::string xml) {
        if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
            throw Error(QStringLiteral("单元格位置超出工作表范围"));
        if (row < m_pendingRow) throw Error(QStringLiteral("工作表的行必须按顺序写入"));
        if (row > m_pendingRow) flushPending();
        m_pendingRow = row;
        // Setting a cell twice keeps the later value, so a row does not get two cells with the
        // same address.
        for (NewCell& c : m_pending) {
            if (c.column == column) {
                c.xml = std::move(xml);
                return;
            }
        }
        m_pending.push_back({column, std::move(xml)});
    }

    // An empty text gives empty markup, which flushPending() takes as an order to clear the cell.
    // Otherwise, with the prefix "x:", row 2 and column 1 give a cell element x:c with the address
    // B3. The prefix brings its own colon, or is empty.
    std::string textCell(int row, int column, const QString& text) {
        std::string xml;
        if (text.isEmpty()) return xml;
        xml += '<';
        xml += m_prefix;
        xml += "c r=\"";
        xml += cellRef(row, column);
        xml += "\" t=\"inlineStr\"><";
        xml += m_prefix;
        xml += needsPreserve(text) ? "is><" + m_prefix + "t xml:space=\"preserve\">" : "is><" + m_prefix + "t>";
        appendXmlText(xml, text);
        xml += "</" + m_prefix + "t></" + m_prefix + "is></" + m_prefix + "c>";
        return xml;
    }

    // Without a t attribute the cell holds a number, written with all its digits.
    std::string numberCell(int row, int column, qint64 value) {
        std::string xml = '<' + m_prefix + "c r=\"" + cellRef(row, column) + "\"><" + m_prefix + "v>";
        xml += std::to_string(value);
        xml += "</" + m_prefix + "v></" + m_prefix + "c>";
        return xml;
    }

    void save() {
        // The row set last is still pending, since otherwise only a later row would push it out.
        flushPending();
        while (m_haveOld) {
            writeOldRow();
            m_haveOld = readOldRow();
        }
        std::string& out = m_out->buf();
        // The end tag is written here because readOldRow() took it without copying it, or because
        // a self-closing sheetData had none.
        out += "</" + m_prefix + "sheetData>";
        // The rest of the sheet (merged cells, page set-up, drawings) stays as it was.
        for (;;) {
            XmlPull::Token t = m_xml->next();
            if (t == XmlPull::End) break;
            out += m_xml->raw();
            m_out->maybeFlush();
        }
        // Reading from the old entry has to be over before that entry is deleted below.
        m_in->close();
        // writeDimension() moves back within the file, so bytes still in the buffer must be
        // written first, at their place at the end.
        m_out->flush();
        writeDimension();
        // QFile has a buffer of its own; libzip reads through another descriptor and would miss
        // what is still held there.
        if (!m_temp.flush()) throw Error(QStringLiteral("无法写入临时文件:%1").arg(m_temp.errorString()));

        if (!m_formulasGone.empty() && !m_pkg.calcChain.empty()) updateCalcChain();

        // The name belongs to the archive, so it is copied before the entry is deleted. Reusing it
        // keeps the spelling that the rest of the package refers to.
        const char* stored = zip_get_name(m_zip->handle(), m_sheetIndex, ZIP_FL_ENC_RAW);
        const std::string sheetName = stored ? stored : m_pkg.sheets.front().part;
        // Read through a descriptor of its own: asking the temporary file
        // for its name would give the unnamed file a name in the temporary
        // folder, left there when the program is killed.
        const int fd = ::dup(m_temp.handle());
        FILE* sheet = fd < 0 ? nullptr : ::fdopen(fd, "rb");
        // fdopen takes over the descriptor only on success; after a failure it must be closed
        // here.
        if (!sheet && fd >= 0) ::close(fd);
        // The descriptors share one position, and libzip reads from there.
        if (sheet && std::fseek(sheet, 0, SEEK_SET) != 0) {
            std::fclose(sheet);
            sheet = nullptr;
        }
        // The source covers the file from its start to its end and closes `sheet` when it is
        // freed. If no source was made, the next line has to close it.
        zip_source_t* src = sheet ? zip_source_filep(m_zip->handle(), sheet, 0, -1) : nullptr;
        if (!src && sheet) std::fclose(sheet);
        // Added anew rather than replaced: libzip honours the compression level
        // only for a new entry, and the sheet is large text where the fastest
        // level saves most of the time for a little more size.
        zip_int64_t added = -1;
        if (src && zip_delete(m_zip->handle(), m_sheetIndex) == 0)
            added = zip_file_add(m_zip->handle(), sheetName.c_str(), src, 0);
        // Reached by a failure of any step above: no descriptor, no source, no deletion or no new
        // entry. The source is freed here because only a successful zip_file_add hands it to the
        // archive.
        if (added < 0) {
            if (src) zip_source_free(src);
            throw Error(QStringLiteral("无法写入工作簿“%1”:%2")
                            .arg(displayName(m_path), QString::fromLocal8Bit(zip_strerror(m_zip->handle()))));
        }
        zip_set_file_compression(m_zip->handle(), zip_uint64_t(added), ZIP_CM_DEFLATE, 1);
        // Up to here the changes are only registered with libzip; the temporary file and the
        // replacement texts must stay alive until this call has read them.
        m_zip->commit();
    }

private:
    // Copies everything up to the rows, putting a fixed-width slot where the
    // used range goes; it is filled in once every cell is known.
    void copyPrologue() {
        std::string& out = m_out->buf();
        // Depth 0 is the worksheet element itself, depth 1 its direct children. Only children
        // count as places for the used range or the rows, so elements of the same name further
        // down are copied like any other.
        int depth = 0;
        bool dimensionDone = false;
        for (;;) {
            XmlPull::Token t = m_xml->next();
            if (t == XmlPull::End) throw Error(QStringLiteral("工作簿“%1”的第一个工作表已损坏(缺少数据区)").arg(displayName(m_path)));
            if (t == XmlPull::StartTag) {
                // The root's prefix is used for all elements written later, so that they fall into
                // the same namespace.
                if (depth == 0) m_prefix = std::string(m_xml->prefix());
                // In a worksheet the used range comes right after sheetPr, or first when there is
                // none. So with sheetPr followed by cols the slot goes in front of cols. An old
                // dimension element is dropped, and the slot takes its place.
                if (depth == 1 && !dimensionDone && m_xml->name() != "sheetPr") {
                    reserveDimension();
                    dimensionDone = true;
                    if (m_xml->name() == "dimension") {
                        if (!m_xml->selfClosing()) skipElement("dimension");
                        continue;
                    }
                }
                if (depth == 1 && m_xml->name() == "sheetData") {
                    // Written as an open tag even if the old one closed itself, because rows may
                    // follow and save() adds the end tag.
                    out += '<' + m_prefix + "sheetData>";
                    m_emptySheet = m_xml->selfClosing();
                    return;
                }
                if (!m_xml->selfClosing()) ++depth;
            } else if (t == XmlPull::EndTag) {
                --depth;
            }
            out += m_xml->raw();
        }
    }

    // Passes over an element whose start tag has been read, without copying it. Nested elements of
    // the same name are counted, so the matching end tag is the one that stops it.
    void skipElement(std::string_view name) {
        int depth = 1;
        while (depth > 0) {
            XmlPull::Token t = m_xml->next();
            if (t == XmlPull::End) throw Error(QStringLiteral("工作表已损坏(文件提前结束)"));
            if (t == XmlPull::StartTag && !m_xml->selfClosing() && m_xml->name() == name) ++depth;
            if (t == XmlPull::EndTag && m_xml->name() == name) --depth;
        }
    }

    void reserveDimension() {
        // Counts flushed and buffered bytes alike, so it is the position to seek to in the
        // finished temporary file.
        m_dimensionAt = m_out->offset();
        m_dimensionWidth = m_prefix.size() + std::string_view("<dimension ref=\"A1:XFD1048576\"/>").size();
        m_out->buf().append(m_dimensionWidth, ' ');
    }

    void writeDimension() {
        // A sheet left without cells gets "A1", the same as a new workbook; a single cell is named
        // alone, without a colon.
        std::string ref = "A1";
        if (m_maxRow >= 0) {
            ref = cellRef(m_minRow, m_minCol);
            if (m_maxRow != m_minRow || m_maxCol != m_minCol) ref += ':' + cellRef(m_maxRow, m_maxCol);
        }
        std::string text = '<' + m_prefix + "dimension ref=\"" + ref + "\"/>";
        text.resize(m_dimensionWidth, ' ');
        if (!m_temp.seek(qint64(m_dimensionAt)) || m_temp.write(text.data(), qint64(text.size())) != qint64(text.size()))
            throw Error(QStringLiteral("无法写入临时文件:%1").arg(m_temp.errorString()));
    }

    // Widens the used range by one written cell. After B3 and then D2 it runs from B2 to D3. A
    // maximum row of -1 means no cell yet, so the first one sets all four bounds.
    void noteCell(int row, int column) {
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

    // Reads the next row of the old sheet into m_old*; false after the last.
    bool readOldRow() {
        // A self-closing sheetData is followed by no end tag to stop at, and reading on would run
        // into the rest of the sheet.
        if (m_emptySheet) return false;
        m_oldCells.clear();
        m_oldAttrs.clear();
        m_oldExtra.clear();
        for (;;) {
            XmlPull::Token t = m_xml->next();
            if (t == XmlPull::End) throw Error(QStringLiteral("工作表已损坏(文件提前结束)"));
            if (t == XmlPull::EndTag && m_xml->name() == "sheetData") return false;
            if (t == XmlPull::StartTag && m_xml->name() == "row") break;
        }
        // A row without a usable number follows the one before it, and the first is row 0. The
        // attribute counts from 1, so r="7" gives 6.
        int r = m_oldRow + 1;
        m_xml->forEachAttr([&](std::string_view name, std::string_view value) {
            if (name == "r") {
                int n = 0;
                auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
                if (ec == std::errc() && n >= 1 && n <= kMaxRows) r = n - 1;
            } else if (name != "spans") {
                // The spans hint would be stale once cells change; it is optional.
                m_oldAttrs += ' ';
                m_oldAttrs += name;
                m_oldAttrs += "=\"";
                m_oldAttrs += value;
                m_oldAttrs += '"';
            }
        });
        m_oldRow = r;
        if (m_xml->selfClosing()) return true;
        int column = -1;
        for (;;) {
            XmlPull::Token t = m_xml->next();
            if (t == XmlPull::End) throw Error(QStringLiteral("工作表已损坏(文件提前结束)"));
            if (t == XmlPull::EndTag && m_xml->name() == "row") return true;
            if (t != XmlPull::StartTag) continue;
            if (m_xml->name() != "c") {
                // Children of the row that are not cells are kept apart and written back behind
                // the cells.
                std::string& extra = m_oldExtra;
                copyElement(extra);
                continue;
            }
            // As with rows, a cell without an address sits one column after the previous one. The
            // row part of an address goes into `rr` and is not used.
            int rr, c = column + 1;
            bool hasRef = false;
            if (auto ref = m_xml->attr("r")) hasRef = parseCellRef(*ref, rr, c);
            // Set again because a failed parse may have changed `c`.
            if (!hasRef) c = column + 1;
            column = c;
            OldCell cell{c, std::string(), false};
            if (hasRef) {
                cell.xml = std::string(m_xml->raw());
            } else {
                // Written cells may now sit before it, so it needs its own address.
                std::string_view raw = m_xml->raw();
                // The length of the opening bracket, prefix and "c". With the prefix "x:" that is
                // 4, so the address goes in right after x:c and the old attributes follow it.
                std::size_t nameEnd = 1 + m_xml->prefix().size() + 1;
                cell.xml = std::string(raw.substr(0, nameEnd)) + " r=\"" + cellRef(r, c) + '"' +
                           std::string(raw.substr(nameEnd));
            }
            if (!m_xml->selfClosing()) {
                for (;;) {
                    XmlPull::Token u = m_xml->next();
                    if (u == XmlPull::End) throw Error(QStringLiteral("工作表已损坏(文件提前结束)"));
                    cell.xml += m_xml->raw();
                    if (u == XmlPull::StartTag && m_xml->name() == "f") cell.formula = true;
                    if (u == XmlPull::EndTag && m_xml->name() == "c") break;
                }
            }
            m_oldCells.push_back(std::move(cell));
        }
    }

    // Copies the current element with all it contains. Unlike skipElement() it counts start and
    // end tags of any name, and it appends each piece before the parser moves on.
    void copyElement(std::string& out) {
        out += m_xml->raw();
        if (m_xml->selfClosing()) return;
        int depth = 1;
        while (depth > 0) {
            XmlPull::Token t = m_xml->next();
            if (t == XmlPull::End) throw Error(QStringLiteral("工作表已损坏(文件提前结束)"));
            if (t == XmlPull::StartTag && !m_xml->selfClosing()) ++depth;
            if (t == XmlPull::EndTag) --depth;
            out += m_xml->raw();
        }
    }

    // Writes the look-ahead row unchanged apart from its number, which is now always given, and
    // its spans. It does not advance: the caller must call readOldRow() next, or the row would be
    // written twice.
    void writeOldRow() {
        std::string& out = m_out->buf();
        out += '<' + m_prefix + "row r=\"" + std::to_string(m_oldRow + 1) + '"' + m_oldAttrs;
        if (m_oldCells.empty() && m_oldExtra.empty()) {
            out += "/>";
        } else {
            out += '>';
            for (const OldCell& c : m_oldCells) {
                out += c.xml;
                noteCell(m_oldRow, c.column);
            }
            out += m_oldExtra;
            out += "</" + m_prefix + "row>";
        }
        m_out->maybeFlush();
    }

    // Merges the pending cells into the old sheet. With old cells in A, B and D, a new text for B
    // and C cleared, the result is A, the new B and D.
    void flushPending() {
        // No cell has been set yet, which is the case for the first setCell() call.
        if (m_pendingRow < 0) return;
        // Old rows above the pending one go out first, so the rows stay in ascending order.
        while (m_haveOld && m_oldRow < m_pendingRow) {
            writeOldRow();
            m_haveOld = readOldRow();
        }
        // Cells may be set in any column order, but the merge below needs both lists ascending.
        std::sort(m_pending.begin(), m_pending.end(),
                  [](const NewCell& a, const NewCell& b) { return a.column < b.column; });
        std::string& out = m_out->buf();
        std::string attrs;
        std::vector<OldCell> kept;
        std::string extra;
        if (m_haveOld && m_oldRow == m_pendingRow) {
            // Copied out now because readOldRow() below overwrites the m_old* members with the
            // next row. The attributes keep such things as the row's height.
            attrs = m_oldAttrs;
            extra = m_oldExtra;
            for (OldCell& c : m_oldCells) {
                bool replaced = std::any_of(m_pending.begin(), m_pending.end(),
                                            [&](const NewCell& n) { return n.column == c.column; });
                if (!replaced) kept.push_back(std::move(c));
                else if (c.formula) m_formulasGone.insert(cellRef(m_oldRow, c.column));
            }
            m_haveOld = readOldRow();
        }
        out += '<' + m_prefix + "row r=\"" + std::to_string(m_pendingRow + 1) + '"' + attrs + '>';
        std::size_t k = 0;
        // For each new cell, the kept cells to its left go first. Columns cannot be equal here,
        // since a kept cell in the column of a new one was left out above.
        for (const NewCell& n : m_pending) {
            while (k < kept.size() && kept[k].column < n.column) {
                out += kept[k].xml;
                noteCell(m_pendingRow, kept[k].column);
                ++k;
            }
            // A cleared cell writes nothing and does not widen the used range, though its old
            // formula has already been noted.
            if (!n.xml.empty()) {
                out += n.xml;
                noteCell(m_pendingRow, n.column);
            }
        }
        for (; k < kept.size(); ++k) {
            out += kept[k].xml;
            noteCell(m_pendingRow, kept[k].column);
        }
        out += extra;
        out += "</" + m_prefix + "row>";
        // m_pendingRow stays as it is, so setCell() can still refuse a row above this one.
        m_pending.clear();
        m_out->maybeFlush();
    }

    // Drops the overwritten formula cells of the first sheet from the
    // calculation chain; an emptied chain leaves the package.
    void updateCalcChain() {
        auto index = m_zip->find(m_pkg.calcChain);
        if (!index) return;
        std::string text = m_zip->readAll(*index, kMaxSmallPart);
        pugi::xml_document doc;
        if (!doc.load_buffer(text.data(), text.size())) return;
        pugi::xml_node root = doc.document_element();
        const std::string& sheetId = m_pkg.sheets.front().sheetId;
        std::string current;
        bool anyLeft = false;
        for (pugi::xml_node c = root.first_child(); c;) {
            // Taken before a possible removal, after which `c` can no longer lead to its
            // neighbour.
            pugi::xml_node next = c.next_sibling();
            // An entry may leave out its sheet and then shares that of the entry before. If A1
            // names sheet 1 and A2 names none, removing A1 alone would leave A2 without a sheet.
            if (pugi::xml_attribute i = c.attribute("i")) current = i.value();
            else c.append_attribute("i") = current.c_str();  // each entry names its sheet once others go
            if (current == sheetId && m_formulasGone.count(c.attribute("r").value()))
                root.remove_child(c);
            else
                anyLeft = true;
            c = next;
        }
        if (anyLeft) {
            std::ostringstream s;
            doc.save(s, "", pugi::format_raw);
            m_calcChainXml = s.str();
            replaceWith(*index, m_calcChainXml);
            return;
        }
        // An empty chain is deleted together with its content type and its relationship, so that
        // the package does not name a part that is gone.
        zip_delete(m_zip->handle(), *index);
        const std::string partName = '/' + m_pkg.calcChain;
        editSmall("[Content_Types].xml", m_typesXml, [&](pugi::xml_node typesRoot) {
            for (pugi::xml_node o = typesRoot.first_child(); o;) {
                pugi::xml_node next = o.next_sibling();
                // Part names in a package are compared without regard to letter case.
                if (QString::fromUtf8(o.attribute("PartName").value()).compare(QString::fromStdString(partName), Qt::CaseInsensitive) == 0)
                    typesRoot.remove_child(o);
                o = next;
            }
        });
        editSmall(m_pkg.workbookRels, m_relsXml, [&](pugi::xml_node relsRoot) {
            for (pugi::xml_node r = relsRoot.first_child(); r;) {
                pugi::xml_node next = r.next_sibling();
                std::string_view type = r.attribute("Type").value();
                // Only the last 10 characters are compared, so the namespace in front of them does
                // not matter.
                if (type.size() >= 10 && type.substr(type.size() - 10) == "/calcChain") relsRoot.remove_child(r);
                r = next;
            }
        });
    }

    // Loads a small XML part, lets `edit` change its root and registers the result. `keep` has to
    // be a string that outlives this call, because replaceWith() lends its bytes to libzip until
    // the archive is written. A part that is absent or does not parse stays untouched.
    template <typename F>
    void editSmall(const std::string& part, std::string& keep, F&& edit) {
        auto index = m_zip->find(part);
        if (!index) return;
        std::string text = m_zip->readAll(*index, kMaxSmallPart);
        pugi::xml_document doc;
        if (!doc.load_buffer(text.data(), text.size())) return;
        edit(doc.document_element());
        std::ostringstream s;
        doc.save(s, "", pugi::format_raw);
        keep = s.str();
        replaceWith(*index, keep);
    }

    // `data` is borrowed, not copied. The archive owns the source after a successful replacement;
    // after a failure it is freed here.
    void replaceWith(std::uint64_t index, const std::string& data) {
        zip_source_t* src = zip_source_buffer(m_zip->handle(), data.data(), data.size(), 0);
        if (!src || zip_file_replace(m_zip->handle(), index, src, 0) != 0) {
            if (src) zip_source_free(src);
            throw Error(QStringLiteral("无法写入工作簿“%1”").arg(displayName(m_path)));
        }
    }

    QString m_path;
    // Members are destroyed in reverse order, so what reads or writes through another member is
    // declared after it: the stream after the archive, the parser after the stream, the output
    // after its file.
    std::unique_ptr<Zip> m_zip;
    Package m_pkg;
    std::uint64_t m_sheetIndex = 0;
    std::unique_ptr<ZipStream> m_in;
    std::unique_ptr<XmlPull> m_xml;
    QTemporaryFile m_temp;
    std::unique_ptr<Output> m_out;
    std::string m_prefix;
    bool m_emptySheet = false;
    std::size_t m_dimensionAt = 0;
    std::size_t m_dimensionWidth = 0;
    int m_minRow = -1, m_maxRow = -1, m_minCol = -1, m_maxCol = -1;

    // True while the m_old* members hold a row that has been read but not yet written.
    bool m_haveOld = false;
    int m_oldRow = -1;
    std::string m_oldAttrs;
    std::string m_oldExtra;
    std::vector<OldCell> m_oldCells;

    // The row being collected, or the last one written out; -1 before the first cell.
    int m_pendingRow = -1;
    std::vector<NewCell> m_pending;
    // Addresses such as "B3", in the form in which the calculation chain gives them.
    std::set<std::string> m_formulasGone;
    // Members rather than locals, because libzip still reads these bytes when save() commits.
    std::string m_calcChainXml, m_typesXml, m_relsXml;
};

FirstSheetUpdate::FirstSheetUpdate(const QString& path) : m_impl(std::make_unique<Impl>(path)) {}
// Defined here, where Impl is complete, as the deletion by unique_ptr requires.
FirstSheetUpdate::~FirstSheetUpdate() = default;

void FirstSheetUpdate::setText(int row, int column, const QString& text) {
    m_impl->setCell(row, column, m_impl->textCell(row, column, text));
}

void FirstSheetUpdate::setNumber(int row, int column, qint64 value) {
    m_impl->setCell(row, column, m_impl->numberCell(row, column, value));
}

void FirstSheetUpdate::save() { m_impl->save(); }

}  // namespace workbook
