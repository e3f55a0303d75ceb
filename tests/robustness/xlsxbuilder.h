/*
 * Builds an xlsx archive from a map of part names to recipes, streaming each part into libzip
 * piece by piece. The XlsxBuilder constructor fills in the package parts around one worksheet,
 * setPart adds or replaces a part, and write gives each recipe to a Generator that libzip drives
 * through its callback. The content is produced only during zip_close at the end of write, so
 * whatever a unit function refers to must still be alive then. claimSize works afterwards, on the
 * finished file, and patches its headers in place.
 */
#pragma once
// Hand-made xlsx workbooks for hostile-input tests: any part, of any size,
// generated while the archive is written (a part of hundreds of megabytes
// never exists in memory).

#include <zip.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <ctime>
#include <functional>
#include <map>
#include <string>

#include "store/question.h"

namespace robustness {

/// The content of one part: prefix, then `count` units, then suffix.
struct PartContent {
    QByteArray prefix;
    qint64 count = 0;
    // Called with 0 to count - 1 in order; it may stay unset while count is 0, because it is then
    // never called.
    std::function<QByteArray(qint64)> unit;
    QByteArray suffix;
};

/// A part given whole.
inline PartContent whole(const QByteArray& bytes) {
    PartContent part;
    part.prefix = bytes;
    return part;
}

// The constructor declares xl/worksheets/sheet1.xml but does not create it: the caller supplies
// that part through setPart, or the workbook points at a worksheet that is absent.
class XlsxBuilder {
public:
    /// A workbook of one worksheet named `sheet` (written as given, XML-escaped).
    explicit XlsxBuilder(const QString& sheet = QStringLiteral("Sheet1")) {
        m_parts["[Content_Types].xml"] = whole(QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
            "<Override PartName=\"/xl/sharedStrings.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
            "</Types>"));
        m_parts["_rels/.rels"] = whole(
            QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                              "<Relationship Id=\"rId1\" "
                              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                              "officeDocument\" Target=\"xl/workbook.xml\"/>"
                              "</Relationships>"));
        m_parts["xl/workbook.xml"] =
            whole(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                    "<sheets><sheet name=\"") +
                  escaped(sheet).toUtf8() + QByteArrayLiteral("\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"));
        // rId1 here is the r:id that the sheet element in xl/workbook.xml refers to; the two must
        // stay equal for the worksheet to be found.
        m_parts["xl/_rels/workbook.xml.rels"] = whole(
            QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                              "<Relationship Id=\"rId1\" "
                              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                              "Target=\"worksheets/sheet1.xml\"/>"
                              "<Relationship Id=\"rId2\" "
                              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                              "sharedStrings\" Target=\"sharedStrings.xml\"/>"
                              "</Relationships>"));
        m_parts["xl/sharedStrings.xml"] =
            whole(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"));
    }

    static QString escaped(QString text) {
        // The ampersand goes first, or it would escape the entities made by the other steps: "a<b"
        // must become "a&lt;b", not "a&amp;lt;b".
        text.replace(u'&', QStringLiteral("&amp;"));
        text.replace(u'<', QStringLiteral("&lt;"));
        text.replace(u'>', QStringLiteral("&gt;"));
        text.replace(u'"', QStringLiteral("&quot;"));
        text.replace(u'\'', QStringLiteral("&apos;"));
        return text;
    }

    /// The header row of the eleven bank columns, as the worksheet's first row.
    static QByteArray headerRow() {
        QByteArray row = "<row r=\"1\">";
        // The cell letter is 'A' plus the column's number, so 0 gives A1 and 2 gives C1; this
        // holds for single-letter columns only. Inline strings keep the header independent of the
        // shared strings part, which is empty.
        for (const store::Column column : store::kColumns)
            row += QByteArray("<c r=\"") + char('A' + int(column)) + "1\" t=\"inlineStr\"><is><t>" +
                   store::columnName(column).toUtf8() + "</t></is></c>";
        return row + "</row>";
    }

    /// A worksheet part: the header row, then the given rows (XML), then the end.
    static QByteArray sheetStart() {
        // Leaves sheetData open, so it serves as a part's prefix with sheetEnd() as the suffix.
        // The header takes row 1; data rows start at 2.
        return QByteArrayLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                   "<sheetData>") +
               headerRow();
    }
    static QByteArray sheetEnd() { return QByteArrayLiteral("</sheetData></worksheet>"); }

    void setPart(const std::string& name, PartContent content) { m_parts[name] = std::move(content); }

    /// Writes the archive; false on failure.
    bool write(const QString& path) const {
        QFile::remove(path);
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!zip) return false;
        for (const auto& [name, content] : m_parts) {
            // Holds its own copy of the recipe and lives on the heap, because libzip reads it
            // after this loop has moved on. Once the source exists, the ZIP_SOURCE_FREE command
            // deletes it.
            auto* state = new Generator{content, {}, 0, -1, false, {}};
            zip_error_init(&state->error);
            zip_source_t* source = zip_source_function(zip, &Generator::callback, state);
            if (!source) return false;
            const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                // A successful zip_file_add passes the source to the archive; after a failed one
                // it is still ours to free.
                zip_source_free(source);
                zip_discard(zip);
                return false;
            }
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
        }
        return zip_close(zip) == 0;
    }

    /// Makes the archive at `path` claim that part `name` unpacks to `size`
    /// bytes (in its local header and in the central directory), as a
    /// crafted bomb does to slip past a check of the declared size.
    static bool claimSize(const QString& path, const QByteArray& name, quint32 size) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite)) return false;
        QByteArray data = file.readAll();
        // Zip fields are little-endian. Going through uchar keeps bytes of 0x80 and above from
        // being sign-extended: 34 12 reads as 0x1234.
        auto u16 = [&](qsizetype at) { return quint32(uchar(data[at])) | quint32(uchar(data[at + 1])) << 8; };
        auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
        auto put32 = [&](qsizetype at) {
            for (int i = 0; i < 4; ++i) data[at + i] = char(size >> (8 * i));
        };
        bool found = false;
        // Walks the central directory entries by their signature. In an entry the name length is
        // at 28, the name at 46, the unpacked size at 24 and the offset of the local header at 42;
        // the local header has its own unpacked size at 22.
        for (qsizetype at = data.indexOf("PK\x01\x02"); at >= 0; at = data.indexOf("PK\x01\x02", at + 4)) {
            const quint32 nameLength = u16(at + 28);
            if (data.mid(at + 46, nameLength) != name) continue;
            put32(at + 24);
            put32(qsizetype(u32(at + 42)) + 22);
            found = true;
        }
        if (!found) return false;
        file.seek(0);
        // Only bytes within the data were replaced, so its length is unchanged and writing from
        // the start covers the whole file.
        return file.write(data) == data.size();
    }

private:
    struct Generator {
        PartContent content;
        QByteArray pending;
        qsizetype at;
        qint64 next;  // -1: prefix not yet given
        bool ended;
        zip_error_t error;

        // Loads the next chunk; with count 2 the calls give the prefix, unit 0, unit 1, the
        // suffix, then false. A chunk may be empty and still return true, as the suffix of whole()
        // does.
        bool refill() {
            pending.clear();
            at = 0;
            if (next < 0) {
                pending = content.prefix;
                next = 0;
            } else if (next < content.count) {
                pending = content.unit(next++);
            } else if (!ended) {
                pending = content.suffix;
                ended = true;
            } else {
                return false;
            }
            return true;
        }

        static zip_int64_t callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
            auto* self = static_cast<Generator*>(userdata);
            switch (command) {
                case ZIP_SOURCE_OPEN:
                    // Opening rewinds to the state before the prefix, so a part can be read again
                    // from its start.
                    self->pending.clear();
                    self->at = 0;
                    self->next = -1;
                    self->ended = false;
                    return 0;
                case ZIP_SOURCE_READ: {
                    auto* out = static_cast<char*>(data);
                    zip_uint64_t done = 0;
                    // Fills the buffer across chunk borders: for 10 bytes wanted, a prefix of 4
                    // and units of 3, it copies 4, 3 and 3. An empty chunk copies nothing and the
                    // loop asks for the next one. A result of 0 tells libzip that the part has
                    // ended.
                    while (done < length) {
                        if (self->at >= self->pending.size() && !self->refill()) break;
                        const zip_uint64_t take =
                            qMin<zip_uint64_t>(length - done, zip_uint64_t(self->pending.size() - self->at));
                        memcpy(out + done, self->pending.constData() + self->at, take);
                        self->at += qsizetype(take);
                        done += take;
                    }
                    return zip_int64_t(done);
                }
                case ZIP_SOURCE_CLOSE:
                    return 0;
                case ZIP_SOURCE_STAT: {
                    auto* st = static_cast<zip_stat_t*>(data);
                    // Only the time is marked valid. The size is left unknown, so libzip finds it
                    // by reading the part.
                    zip_stat_init(st);
                    st->mtime = std::time(nullptr);
                    st->valid |= ZIP_STAT_MTIME;
                    return sizeof(*st);
                }
                case ZIP_SOURCE_ERROR:
                    return zip_error_to_data(&self->error, data, length);
                case ZIP_SOURCE_FREE:
                    zip_error_fini(&self->error);
                    // The last command for this source; nothing may touch self after it.
                    delete self;
                    return 0;
                case ZIP_SOURCE_SUPPORTS:
                    // Seeking is not offered, so libzip treats the part as a stream read from
                    // front to back.
                    return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                          ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
                default:
                    // Kept in the state because libzip fetches the reason separately, with
                    // ZIP_SOURCE_ERROR, after seeing -1.
                    zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
                    return -1;
            }
        }
    };

    std::map<std::string, PartContent> m_parts;
};

}  // namespace robustness
