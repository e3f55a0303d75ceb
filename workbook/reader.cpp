/*
 * Reads one worksheet of an .xlsx or .xls workbook as a header row and a stream of records, and
 * lists the worksheets of a workbook. The reader picks a row source by file kind and pulls one row
 * at a time from it; it makes gaps in the row numbers into empty records. An .xlsx source loads
 * the shared strings and number formats first, then parses the sheet as it is read. An .xls source
 * forks a child that runs FreeXL and sends tagged numbers and texts through a pipe, which the
 * parent must read in exactly the order they are written. A row buffer and its width travel
 * together through these calls, because a source clears only the entries below the width it is
 * handed.
 */
#include "workbook/cells.h"
#include "workbook/package.h"
#include "workbook/workbook.h"

#include <QFile>

#include <freexl.h>
#include <pugixml.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <vector>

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
    // A workbook without this part leaves the table empty, and lookups then give empty texts
    // instead of an error.
    void load(const Zip& zip, const std::string& part) {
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
                if (!xml.selfClosing()) collectRichText(xml, "si", utf8);
                // An empty `si` is added too: cells name a string by its position, so leaving one
                // out would shift the index of all strings after it.
                add(utf8);
            }
        }
    }

    // Copies the text out of its block, so the result does not depend on the table's lifetime. An
    // index that is no number or lies past the table gives a null string, which the cell reader
    // treats as an empty cell.
    QString at(std::string_view indexText) const {
        std::size_t i = 0;
        auto [end, ec] = std::from_chars(indexText.data(), indexText.data() + indexText.size(), i);
        if (ec != std::errc() || i >= m_refs.size()) return QString();
        const Ref& r = m_refs[i];
        return QString(m_blocks[r.block].constData() + r.start, qsizetype(r.length));
    }

    /// Collects the text of the `t` elements up to the end of `element`,
    /// leaving out phonetic runs.
    static void collectRichText(XmlPull& xml, std::string_view element, std::string& out) {
        // A depth count, raised by `rPh` and lowered at its end. In
        // `<r><t>A</t></r><rPh><t>b</t></rPh>` the depth is 0 at "A" and 1 at "b", so only "A" is
        // collected. The caller has already consumed the start tag of `element`.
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
    // A string's place, counted in UTF-16 units. Offsets with a block number stay valid when the
    // vector of blocks grows and moves its elements, which a plain pointer into a block might not.
    struct Ref {
        quint32 block;
        quint32 start;
        quint32 length;
    };
    // Counted in UTF-16 units, so a full block takes 2 MiB.
    static constexpr qsizetype kBlock = 1 << 20;
    // What the table may hold: a bank of 100,000 questions needs about 50 MB.
    // The unpacked size of the part is no guide (an archive may understate
    // it, and short Latin strings double as UTF-16), so the held bytes are
    // counted instead.
    static constexpr std::int64_t kMaxHeldBytes = std::int64_t(160) << 20;

    void add(const std::string& utf8) {
        QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        decodeEscapes(text);
        // Adds the 12 bytes of the reference and two per UTF-16 unit: a text of 10 units counts as
        // 32. Counting the reference keeps a flood of empty strings within the limit as well.
        m_held += std::int64_t(sizeof(Ref)) + std::int64_t(text.size()) * 2;
        if (m_held > kMaxHeldBytes)
            throw Error(QStringLiteral("工作簿中的共享文本解压后过大,已拒绝读取(文件可能已损坏或为恶意文件)"));
        // A string is never split over two blocks, since at() copies it from one pointer. With
        // 1,048,570 units in the block, a text of 10 units opens a new one and the last 6 places
        // stay unused. A text longer than a block gets one of its own size.
        if (m_blocks.empty() || m_blocks.back().size() + text.size() > kBlock) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(std::max(kBlock, text.size()));
        }
        // Must come before the append: the block's present size is where the new text will start.
        m_refs.push_back({quint32(m_blocks.size() - 1), quint32(m_blocks.back().size()), quint32(text.size())});
        m_blocks.back().append(text);
    }

    std::vector<QString> m_blocks;
    std::vector<Ref> m_refs;
    std::int64_t m_held = 0;
};

/// What each cell format index shows a number as.
std::vector<NumberKind> loadStyles(const Zip& zip, const std::string& part) {
    // An empty result is valid and means that no format is known; readCell() then takes each style
    // index as out of range and shows the number plainly. A missing part, one with a DOCTYPE and
    // one that does not parse all end this way, because lost formats are no reason to refuse the
    // data.
    std::vector<NumberKind> kinds;
    if (part.empty()) return kinds;
    auto index = zip.find(part);
    if (!index) return kinds;
    std::string text = zip.readAll(*index, kMaxSmallPart);
    if (text.find("<!DOCTYPE") != std::string::npos) return kinds;
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) return kinds;  // numbers then read as plain numbers
    // pugixml keeps namespace prefixes in the names, so "x:cellXfs" has to be cut to "cellXfs"
    // before comparing.
    auto local = [](const char* n) {
        std::string_view v(n);
        std::size_t c = v.find(':');
        return c == std::string_view::npos ? v : v.substr(c + 1);
    };
    pugi::xml_node root = doc.document_element();
    // Custom formats are gathered in a pass of their own, so the second pass finds them wherever
    // `numFmts` stands in relation to `cellXfs`.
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
            // A cell's `s` attribute is a position among these `xf` elements. Each one therefore
            // adds exactly one entry, even when its format id is missing and reads as 0.
            if (local(xf.name()) != "xf") continue;
            int id = xf.attribute("numFmtId").as_int();
            // A format defined in the workbook wins over the built-in meaning of the same id.
            auto it = custom.find(id);
            kinds.push_back(it != custom.end() ? it->second : builtinFormatKind(id));
        }
    }
    return kinds;
}

class XlsxSource : public SheetReader::Source {
public:
    XlsxSource(const QString& path, const QString& sheet) : m_zip(path, false) {
        Package pkg = readPackage(m_zip);
        const SheetEntry* entry = nullptr;
        // Entries that are not worksheets are passed over, and of several with the same name the
        // first one counts.
        for (const SheetEntry& s : pkg.sheets)
            if (s.worksheet && s.name == sheet && !entry) entry = &s;
        if (!entry)
            throw Error(QStringLiteral("工作簿“%1”中没有名为“%2”的工作表").arg(displayName(path), sheet));
        auto index = m_zip.find(entry->part);
        if (!index) throw Error(QStringLiteral("工作簿“%1”已损坏(缺少工作表“%2”)").arg(displayName(path), sheet));
        m_date1904 = pkg.date1904;
        // Strings and styles must be complete before the first row is asked for, because
        // readCell() resolves the indexes of a cell at once.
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
                // Only the lower right corner matters: "A1:D20" is cut to "D20" and announces row
                // 19, counted from 0. A reference to a single cell has no colon and is parsed
                // whole. One that cannot be parsed leaves the announcement at -1.
                std::string_view ref = m_xml->attr("ref").value_or("");
                std::size_t colon = ref.find(':');
                int r, c;
                if (parseCellRef(colon == std::string_view::npos ? ref : ref.substr(colon + 1), r, c))
                    m_announced = r;
            } else if (m_xml->name() == "sheetData") {
                // A self-closing `sheetData` holds no rows. Without this flag nextRow() would
                // search the rest of the part for an end tag and report a damaged sheet.
                m_done = m_xml->selfClosing();
                break;
            }
        }
    }

    int announcedLastRow() const override { return m_announced; }

    bool nextRow(int& row, std::vector<QString>& cells, int& width) override {
        // Clears what the previous call left, so `cells` and `width` must come back as that call
        // returned them. The vector itself keeps its size, which is why entries at or beyond
        // `width` have to be empty and not merely ignored.
        for (int i = 0; i < width; ++i) cells[std::size_t(i)].clear();
        width = 0;
        while (!m_done) {
            XmlPull::Token t = m_xml->next();
            // The rows end at the closing `sheetData` tag, so running out of input before it means
            // a truncated sheet, not a short one.
            if (t == XmlPull::End) throw Error(QStringLiteral("工作表已损坏(文件提前结束)"));
            if (t == XmlPull::EndTag && m_xml->name() == "sheetData") {
                m_done = true;
                break;
            }
            if (t != XmlPull::StartTag || m_xml->name() != "row") continue;
            // A row without a usable number follows the one before it; the first gets 0, as m_row
            // starts at -1. With r="5" the row is 4. Numbers may repeat or go backwards here, and
            // SheetReader::next() copes with that.
            int r = m_row + 1;
            if (auto ra = m_xml->attr("r")) {
                int n = 0;
                auto [end, ec] = std::from_chars(ra->data(), ra->data() + ra->size(), n);
                if (ec == std::errc() && n >= 1 && n <= kMaxRows) r = n - 1;
            }
            m_row = r;
            row = r;
            // A self-closing row is still reported, with a width of 0, and the reader decides
            // whether it counts.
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
                // A reference that does not parse may have changed `c`, so the column after the
                // previous cell is set again. The row part of the reference is not used; the
                // enclosing `row` element decides.
                if (!parseCellRef(*ref, r, c)) c = column + 1;
            }
            column = c;
            // Checked before the resize below, so a wild column reference cannot make the buffer
            // huge.
            if (c >= kMaxColumns) throw Error(QStringLiteral("工作表已损坏(列号超出范围)"));
            std::string type(m_xml->attr("t").value_or(""));
            int style = 0;
            if (auto s = m_xml->attr("s")) std::from_chars(s->data(), s->data() + s->size(), style);
            // A cell with formatting only has moved `column` on already, so a following cell
            // without a reference still lands in the right place.
            if (m_xml->selfClosing()) continue;
            QString text = readCell(type, style);
            if (text.isEmpty()) continue;
            if (std::size_t(c) >= cells.size()) cells.resize(std::size_t(c) + 1);
            cells[std::size_t(c)] = std::move(text);
            // Cells may come in any column order, hence the maximum. If a column occurs twice, the
            // later non-empty text replaces the earlier one.
            width = std::max(width, c + 1);
        }
    }

    QString readCell(const std::string& type, int style) {
        // Both buffers are members so that their memory is reused from cell to cell; they have to
        // be emptied here or the last cell's value would run into this one.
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
                // Reading goes on to the end of the cell even after the value is complete, so that
                // readCells() continues right behind it.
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
            // A boolean cell without a value stays empty instead of turning into FALSE; anything
            // other than "0" counts as TRUE.
            if (!m_value.empty()) text = m_value == "0" ? QStringLiteral("FALSE") : QStringLiteral("TRUE");
        } else if (!m_value.empty()) {
            // Untyped and numeric cells arrive here. The style index comes from the file, so one
            // outside the table falls back to a plain number.
            NumberKind kind = style >= 0 && std::size_t(style) < m_styles.size() ? m_styles[std::size_t(style)]
                                                                                  : NumberKind::Plain;
            text = kind == NumberKind::Plain ? plainNumber(m_value) : serialText(m_value, kind, m_date1904);
        }
        return text;
    }

    // The order of declaration matters: members are destroyed in reverse, so the parser goes
    // before the stream it reads from, and the stream before the archive.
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

/// FreeXL takes the name length of each compound-file directory entry on
/// trust: a length beyond the 64-byte name field makes it read as much from
/// its own stack. The directory is walked here first, and a file whose
/// directory is broken or holds such a name is refused before FreeXL sees it.
bool compoundDirectorySound(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return true;  // FreeXL reports it
    const qint64 size = file.size();
    if (size < 512) return false;
    // Should mapping fail, the file is read into `copy`; `data` is valid only while `file` and
    // `copy` exist, and the lambdas below all read through it.
    const uchar* data = file.map(0, size);
    QByteArray copy;
    if (!data) {
        copy = file.readAll();
        if (copy.size() != size) return false;
        data = reinterpret_cast<const uchar*>(copy.constData());
    }
    // Values in the file are little-endian and are put together byte by byte, so neither the
    // host's byte order nor alignment plays a part.
    auto u16 = [&](qint64 at) { return quint32(data[at]) | quint32(data[at + 1]) << 8; };
    auto u32 = [&](qint64 at) { return u16(at) | u16(at + 2) << 16; };

    const quint32 shift = u16(0x1E);
    if (shift != 9 && shift != 12) return false;
    const qint64 sectorSize = qint64(1) << shift;
    // The division drops an incomplete last sector. A file of 5200 bytes with 512-byte sectors
    // gives 10 - 1 = 9, so a sector that passes inFile() can be read to its last byte.
    const qint64 sectors = size / sectorSize - 1;  // the header fills sector -1
    auto sectorAt = [&](quint32 sector) { return (qint64(sector) + 1) * sectorSize; };
    auto inFile = [&](quint32 sector) { return qint64(sector) < sectors; };

    // The sectors of the allocation table: 109 in the header, the rest in the
    // chain of DIFAT sectors.
    const quint32 fatCount = u32(0x2C);
    // Bounds the list of table sectors by the file's own size before any of it is collected.
    if (qint64(fatCount) > sectors) return false;
    std::vector<quint32> fatSectors;
    // The 109 entries of 4 bytes from 0x4C end exactly at byte 512, which the size check at the
    // top guarantees to exist.
    for (quint32 i = 0; i < 109 && fatSectors.size() < fatCount; ++i) fatSectors.push_back(u32(0x4C + 4 * i));
    // The last slot of a DIFAT sector links to the next one, so a 512-byte sector lists 127 table
    // sectors and not 128.
    const quint32 perDifat = quint32(sectorSize / 4 - 1);
    quint32 difat = u32(0x44);
    for (qint64 hops = 0; fatSectors.size() < fatCount; ++hops) {
        if (!inFile(difat) || hops > sectors) return false;
        for (quint32 i = 0; i < perDifat && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(sectorAt(difat) + 4 * i));
        difat = u32(sectorAt(difat) + 4 * perDifat);
    }
    // With all table sectors known to lie in the file, nextSector() needs only its index checked.
    for (quint32 s : fatSectors)
        if (!inFile(s)) return false;
    const quint32 perFat = quint32(sectorSize / 4);
    // The caller must have made sure that sector / perFat is within fatSectors. With 512-byte
    // sectors, sector 300 is found in fatSectors[2] at slot 44.
    auto nextSector = [&](quint32 sector) {
        return u32(sectorAt(fatSectors[sector / perFat]) + 4 * (sector % perFat));
    };

    constexpr quint32 kEndOfChain = 0xFFFFFFFE;
    quint32 dir = u32(0x30);
    // A damaged chain may lead back into itself; the limit on hops ends the walk, since a sound
    // chain cannot have more links than the file has sectors.
    for (qint64 hops = 0; dir != kEndOfChain; ++hops) {
        if (!inFile(dir) || dir / perFat >= fatSectors.size() || hops > sectors) return false;
        // Directory entries take 128 bytes, with the name's length in bytes at offset 0x40. All
        // slots of a sector are checked, whether in use or not.
        for (qint64 entry = 0; entry < sectorSize; entry += 128)
            if (u16(sectorAt(dir) + entry + 0x40) > 64) return false;
        dir = nextSector(dir);
    }
    return true;
}

// Owns a FreeXL handle from a successful open to the destructor. It is created in the child
// process only, as the comment further down explains.
class Xls {
public:
    explicit Xls(const QString& path) : m_path(path) {
        if (!compoundDirectorySound(path))
            throw Error(QStringLiteral("无法读取Excel 97-2003工作簿“%1”(文件已损坏)").arg(displayName(path)));
        QByteArray name = QFile::encodeName(path);
        int rc = freexl_open(name.constData(), &m_handle);
        if (rc != FREEXL_OK) {
            // A failed open may leave a half-read workbook that only
            // freexl_close releases.
            close();
            throw Error(QStringLiteral("无法读取Excel 97-2003工作簿“%1”(文件已损坏或已加密,错误代码%2)")
                            .arg(displayName(path))
                            .arg(rc));
        }
        unsigned int info = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
            close();  // no destructor runs for a constructor that throws
            throw Error(QStringLiteral("工作簿“%1”已加密,无法读取").arg(displayName(path)));
        }
    }
    ~Xls() { close(); }
    Xls(const Xls&) = delete;
    Xls& operator=(const Xls&) = delete;

    const void* handle() const { return m_handle; }

    QStringList names() const {
        unsigned int count = 0;
        freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count);
        QStringList list;
        // A name that cannot be read keeps its place as an empty string, because runXlsChild()
        // uses the position in this list as FreeXL's worksheet index. The limit keeps that index
        // within an unsigned short.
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
    void close() {
        if (m_handle) freexl_close(m_handle);
        // Resetting the handle makes a second close() do nothing.
        m_handle = nullptr;
    }

    const void* m_handle = nullptr;
    QString m_path;
};

// FreeXL trusts the sizes and offsets inside the file; damaged or hostile
// files have made it copy past its buffers. It therefore runs in a
// child process of its own that reads the workbook and sends plain texts
// through a pipe. Whatever FreeXL does to the child's memory, this process
// sees only a broken stream or a child that died, and refuses the file.

enum XlsMessage : quint32 { kNames = 1, kSheet, kRow, kFailed, kEnd };

/// Largest text the child may send: a cell of an .xls holds at most 32767
/// characters, a sheet name 31.
constexpr quint32 kMaxXlsText = 1 << 20;
/// How long the child may stay silent before it is taken for hung.
constexpr int kXlsSilenceMs = 60000;

/// The child's side: buffered writes into the pipe. A parent that has gone
/// ends the child.
class XlsChildOut {
public:
    explicit XlsChildOut(int fd) : m_fd(fd) {}
    // Sent in the host's own byte order, which is enough because both ends are the same program on
    // the same machine.
    void number(quint32 v) { put(&v, sizeof v); }
    void text(const QByteArray& utf8) {
        number(quint32(utf8.size()));
        put(utf8.constData(), std::size_t(utf8.size()));
    }
    void flush() {
        // A pipe may take only part of the buffer, so writing continues from where it stopped.
        // _exit() skips the exit handlers and stdio buffers that the fork copied from the parent.
        std::size_t done = 0;
        while (done < m_buf.size()) {
            ssize_t n = ::write(m_fd, m_buf.data() + done, m_buf.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ::_exit(1);
            done += std::size_t(n);
        }
        m_buf.clear();
    }

private:
    void put(const void* p, std::size_t n) {
        m_buf.append(static_cast<const char*>(p), n);
        if (m_buf.size() >= 65536) flush();
    }
    int m_fd;
    std::string m_buf;
};

QString xlsCellText(const FreeXL_CellValue& value) {
    switch (value.type) {
    case FREEXL_CELL_INT: return QString::number(value.value.int_value);
    case FREEXL_CELL_DOUBLE: {
        char buf[64];
        // Gives the shortest digits that read back as the same double, so 0.1 becomes "0.1"; 64
        // bytes are ample for that form.
        auto res = std::to_chars(buf, buf + sizeof buf, value.value.double_value);
        return plainNumber(std::string_view(buf, std::size_t(res.ptr - buf)));
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
    default: return QString();
    }
}

/// The child's work: the sheet names, then (for a non-null `sheet`) that
/// sheet's size and its rows, each as its non-empty cells.
void runXlsChild(const QString& path, const QString* sheet, XlsChildOut& out) {
    // No exception may leave this function: in the forked child it would unwind into a copy of the
    // parent's callers, and that code would run a second time.
    try {
        Xls xls(path);
        const QStringList names = xls.names();
        out.number(kNames);
        out.number(quint32(names.size()));
        for (const QString& name : names) out.text(name.toUtf8());
        if (sheet) {
            const int index = names.indexOf(*sheet);
            if (index < 0)
                throw Error(QStringLiteral("工作簿“%1”中没有名为“%2”的工作表").arg(displayName(path), *sheet));
            unsigned int rows = 0;
            unsigned short columns = 0;
            if (freexl_select_active_worksheet(xls.handle(), (unsigned short)index) != FREEXL_OK ||
                freexl_worksheet_dimensions(xls.handle(), &rows, &columns) != FREEXL_OK)
                throw Error(QStringLiteral("无法读取工作表“%1”").arg(*sheet));
            // The parent refuses a row with more than kMaxColumns cells or a column beyond them,
            // so wider sheets are cut here.
            columns = (unsigned short)std::min<int>(columns, kMaxColumns);
            out.number(kSheet);
            out.number(rows);
            std::vector<std::pair<quint32, QByteArray>> cells;
            for (unsigned int r = 0; r < rows; ++r) {
                cells.clear();
                for (unsigned short c = 0; c < columns; ++c) {
                    FreeXL_CellValue value;
                    if (freexl_get_cell_value(xls.handle(), r, c, &value) != FREEXL_OK) continue;
                    QString text = xlsCellText(value);
                    if (!text.isEmpty()) cells.emplace_back(c, text.toUtf8());
                }
                // A row is sent even when empty, with a count of 0, because the parent numbers
                // rows by counting them. Texts in columns 0 and 2 go out as kRow, 2, 0, text, 2,
                // text.
                out.number(kRow);
                out.number(quint32(cells.size()));
                for (const auto& [c, utf8] : cells) {
                    out.number(c);
                    out.text(utf8);
                }
            }
        }
    } catch (const Error& e) {
        // A failure can follow names already sent, so the parent has to expect kFailed in place of
        // kSheet too. kEnd closes the stream in this case as well.
        out.number(kFailed);
        out.text(e.message().toUtf8());
    } catch (...) {
        ::_exit(1);
    }
    out.number(kEnd);
    out.flush();
}

/// The parent's side: starts the child and reads what it sends. Anything
/// unexpected (the child died, sent nonsense or hung) reads as a damaged file.
class XlsChild {
public:
    XlsChild(const QString& path, const QString* sheet) : m_path(path) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw Error(failure(QString::fromLocal8Bit(std::strerror(errno))));
        m_pid = ::fork();
        if (m_pid < 0) {
            // Closing the pipe may change errno, so the reason for the failed fork is kept first.
            const int err = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            throw Error(failure(QString::fromLocal8Bit(std::strerror(err))));
        }
        if (m_pid == 0) {
            ::close(fds[0]);
            // Diagnostics of a child in trouble mean nothing to the user.
            int devnull = ::open("/dev/null", O_WRONLY);
            if (devnull >= 0) ::dup2(devnull, STDERR_FILENO);
            ::signal(SIGPIPE, SIG_IGN);
            // Limits computing time to 30 seconds, which ends an endless loop. A child that is
            // blocked uses no such time and is caught by the silence limit in read().
            struct rlimit cpu = {30, 30};
            ::setrlimit(RLIMIT_CPU, &cpu);
            XlsChildOut out(fds[1]);
            runXlsChild(path, sheet, out);
            ::_exit(0);
        }
        ::close(fds[1]);
        // The parent's copy of the write end is closed by now, so the death of the child shows up
        // as end of file instead of a wait for the time limit.
        m_fd = fds[0];
    }

    ~XlsChild() {
        if (m_fd >= 0) ::close(m_fd);
        // Once reap() has run, m_pid is -1 and no signal is sent; the system may have given the
        // old number to another process. A reader dropped halfway through a sheet still has its
        // child here, which is killed and waited for so that no zombie stays.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            reap();
        }
    }
    XlsChild(const XlsChild&) = delete;
    XlsChild& operator=(const XlsChild&) = delete;

    quint32 number() {
        quint32 v;
        read(&v, sizeof v);
        return v;
    }

    QString text() {
        const quint32 size = number();
        // Checked before the buffer grows, so a nonsense length costs no memory.
        if (size > kMaxXlsText) throw Error(damaged());
        m_text.resize(size);
        read(m_text.data(), size);
        return QString::fromUtf8(m_text);
    }

    /// Reads the sheet names, or throws the child's error.
    QStringList names() {
        const quint32 tag = number();
        if (tag == kFailed) fail();
        if (tag != kNames) throw Error(damaged());
        const quint32 count = number();
        if (count > 65536) throw Error(damaged());
        QStringList list;
        for (quint32 i = 0; i < count; ++i) list << text();
        return list;
    }

    /// Expects the end of the stream and a child that finished well.
    void finish() {
        // The end mark alone is not enough: the child must also have exited with status 0.
        if (number() != kEnd) throw Error(damaged());
        if (!reap()) throw Error(damaged());
    }

    [[noreturn]] void fail() {
        // To be called right after the kFailed tag was read. The child's message is passed on only
        // if the stream ends properly behind it; otherwise the file is reported as damaged.
        const QString message = text();
        if (number() != kEnd || !reap()) throw Error(damaged());
        throw Error(message);
    }

    QString damaged() const {
        return QStringLiteral("无法读取Excel 97-2003工作簿“%1”(文件已损坏)").arg(displayName(m_path));
    }

private:
    QString failure(const QString& why) const {
        return QStringLiteral("无法读取Excel 97-2003工作簿“%1”:%2").arg(displayName(m_path), why);
    }

    void read(void* into, std::size_t size) {
        char* p = static_cast<char*>(into);
        while (size > 0) {
            // The time limit starts anew with each wait, so it bounds a silence and not the whole
            // reading; a large sheet may take longer as long as data keeps coming.
            pollfd pfd = {m_fd, POLLIN, 0};
            int ready = ::poll(&pfd, 1, kXlsSilenceMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) throw Error(QStringLiteral("读取Excel 97-2003工作簿“%1”超时,已停止(文件可能已损坏)")
                                            .arg(displayName(m_path)));
            ssize_t n = ::read(m_fd, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw Error(damaged());
            p += n;
            size -= std::size_t(n);
        }
    }

    /// Waits for the child; true when it exited normally.
    bool reap() {
        int status = 0;
        pid_t pid = m_pid;
        // Cleared before waiting, so that the destructor neither kills nor waits for a child
        // already collected.
        m_pid = -1;
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    QString m_path;
    pid_t m_pid = -1;
    int m_fd = -1;
    QByteArray m_text;
};

class XlsSource : public SheetReader::Source {
public:
    XlsSource(const QString& path, const QString& sheet) : m_child(path, &sheet) {
        // The names come first in the stream and have to be read to get past them. If the workbook
        // could not be opened, this call throws the child's error.
        m_child.names();
        const quint32 tag = m_child.number();
        if (tag == kFailed) m_child.fail();
        if (tag != kSheet) throw Error(m_child.damaged());
        m_rows = m_child.number();
        // Also makes the later conversions of row numbers to int harmless.
        if (m_rows > quint32(kMaxRows)) throw Error(m_child.damaged());
    }

    int announcedLastRow() const override { return int(m_rows) - 1; }

    bool nextRow(int& row, std::vector<QString>& cells, int& width) override {
        for (int i = 0; i < width; ++i) cells[std::size_t(i)].clear();
        width = 0;
        if (m_done) return false;
        if (m_next >= m_rows) {
            // The child's end is checked before the last "no more rows" is reported, so one that
            // died after its final row still counts as an error. m_done then keeps further calls
            // away from the finished stream.
            m_child.finish();
            m_done = true;
            return false;
        }
        if (m_child.number() != kRow) throw Error(m_child.damaged());
        const quint32 count = m_child.number();
        if (count > quint32(kMaxColumns)) throw Error(m_child.damaged());
        for (quint32 i = 0; i < count; ++i) {
            const quint32 c = m_child.number();
            // Columns must strictly ascend: after column 3 the width is 4, and another 3 is
            // refused. The child sends them in that order, so anything else is a broken stream.
            if (c >= quint32(kMaxColumns) || int(c) < width) throw Error(m_child.damaged());
            if (cells.size() <= c) cells.resize(std::size_t(c) + 1);
            cells[c] = m_child.text();
            width = int(c) + 1;
        }
        row = int(m_next++);
        return true;
    }

private:
    XlsChild m_child;
    quint32 m_rows = 0;
    quint32 m_next = 0;
    bool m_done = false;
};

// text() returns a reference, so an empty result needs an object that outlives the call.
const QString kEmpty;

}  // namespace

QStringList sheetNames(const QString& path) {
    if (fileKind(path) == FileKind::Xls) {
        // Without a sheet name the child sends the names and then the end mark, which finish()
        // expects.
        XlsChild child(path, nullptr);
        QStringList names = child.names();
        child.finish();
        return names;
    }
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
    // The first row holding a text becomes the header, and rows above it produce no records. Blank
    // cells between its texts become columns with an empty name, so column numbers match those of
    // the sheet.
    while (m_source->nextRow(row, m_row, width)) {
        if (width == 0) continue;
        for (int i = 0; i < width; ++i) m_columns << m_row[std::size_t(i)];
        m_headerRow = row;
        m_lastUsed = row;
        break;
    }
    // next() passes m_width to the source and not this local width, so the header's texts would
    // otherwise stay in the buffer and show up in later records.
    for (int i = 0; i < width; ++i) m_row[std::size_t(i)].clear();
    if (m_columns.isEmpty()) m_atEnd = true;
}

// Defined here because destroying the source needs the complete type, which only this file has.
SheetReader::~SheetReader() = default;

bool SheetReader::next() {
    // m_currentEmpty is still true from the call that found the gap, so these records read as
    // empty.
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
        // Makes text() return empty strings after the end instead of the last record's values.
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
    // With row 4 used last and row 8 just read, the gap is 3: this call returns an empty record,
    // the next two count down m_pendingEmpty, and the fourth hands out row 8.
    int gap = row - m_lastUsed - 1;
    // A row number that repeats or goes back gives no gap and counts as the next record; the
    // maximum keeps it from lowering the mark and creating empty records later.
    m_lastUsed = std::max(m_lastUsed, row);
    ++m_recNo;
    if (gap > 0) {
        // Rows in between are empty records; the row just read waits its turn.
        std::swap(m_row, m_heldRow);
        // Each width must move with its buffer, since the source uses it to clear that buffer's
        // old texts.
        std::swap(m_width, m_heldWidth);
        m_held = true;
        m_pendingEmpty = gap - 1;
        m_currentEmpty = true;
    } else {
        m_currentEmpty = false;
    }
    return true;
}

const QString& SheetReader::text(int column) const {
    // Columns beyond the record's last text are empty by definition; a short row is no error.
    if (m_currentEmpty || column < 0 || column >= m_width) return kEmpty;
    return m_row[std::size_t(column)];
}

int SheetReader::recordCount() const {
    // Exact once the source is exhausted and nothing is waiting; until then the result is an
    // estimate.
    if (m_atEnd && !m_held && m_pendingEmpty == 0) return m_recNo;
    int known = m_recNo + m_pendingEmpty + (m_held ? 1 : 0);
    // With the header in row 2 and row 12 announced last, 10 records are expected. The
    // announcement comes from the file and may be missing or too small, in which case the records
    // already known set the lower bound.
    int announced = m_source->announcedLastRow() - m_headerRow;
    return std::max(known, announced);
}

}  // namespace workbook
