#pragma once

// The xlsx package: the zip archive with bounded reading, a pull parser for
// streaming XML, and the map of the workbook's parts. Internal to the
// workbook library.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct zip zip_t;
typedef struct zip_file zip_file_t;

namespace workbook::detail {

/// Largest unpacked size of a worksheet streamed from the archive.
constexpr std::int64_t kMaxStreamedPart = std::int64_t(2) << 30;
/// Largest unpacked size of the shared string table (held in memory).
constexpr std::int64_t kMaxSharedStrings = std::int64_t(512) << 20;
/// Largest unpacked size of a part read whole (workbook, relationships,
/// styles, calculation chain).
constexpr std::int64_t kMaxSmallPart = std::int64_t(64) << 20;
/// Largest single XML token (a cell's text).
constexpr std::size_t kMaxToken = std::size_t(64) << 20;

/// The kind of workbook a file holds, told by its first bytes.
enum class FileKind { Xlsx, Xls };
/// Throws Error for a missing file, an unreadable one or one that is neither.
FileKind fileKind(const QString& path);

/// Opens the archive at `path` for writing with libzip's `flags` (ZIP_CREATE,
/// ZIP_EXCL, ZIP_CHECKCONS): closing it writes the new archive into a hidden
/// file of ours beside it, ".<name>.XXXXXX.qbank-part", locked while it is
/// written, which then takes the archive's place (removeLeftovers() knows
/// the name). Null with a ZIP_ER_ code in `error` on failure.
zip_t* openForWriting(const QString& path, int flags, int* error);

/// A zip archive opened for reading or for updating in place.
class Zip {
public:
    Zip(const QString& path, bool forUpdate);
    ~Zip();
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    zip_t* handle() const { return m_zip; }
    const QString& path() const { return m_path; }
    /// Index of the entry `name` (compared without letter case), if any.
    std::optional<std::uint64_t> find(const std::string& name) const;
    /// The whole unpacked entry; refuses one larger than `limit`.
    std::string readAll(std::uint64_t index, std::int64_t limit) const;
    /// Writes the changes back and closes the archive.
    void commit();

private:
    zip_t* m_zip = nullptr;
    QString m_path;
};

/// A source of bytes for the pull parser.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    /// Reads up to `max` bytes; 0 at the end. Throws Error.
    virtual std::size_t read(char* buffer, std::size_t max) = 0;
};

/// One archive entry unpacked as it is read, refused once it passes `limit`.
class ZipStream : public ByteSource {
public:
    ZipStream(const Zip& zip, std::uint64_t index, std::int64_t limit);
    ~ZipStream() override;
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;
    std::size_t read(char* buffer, std::size_t max) override;
    std::int64_t unpackedSize() const { return m_declared; }
    void close();

private:
    zip_file_t* m_file = nullptr;
    std::int64_t m_limit;
    std::int64_t m_read = 0;
    std::int64_t m_declared = 0;
    std::string m_name;
    QString m_path;
};

/// A forward-only XML tokenizer over a ByteSource. Knows only the five
/// predefined entities and character references; a document type
/// declaration is refused, so no entity can expand. Element names are given
/// without their namespace prefix. Views stay valid until the next call.
class XmlPull {
public:
    enum Token { StartTag, EndTag, Text, Other, End };

    explicit XmlPull(ByteSource& source);
    Token next();

    /// Local name of the current start or end tag.
    std::string_view name() const { return m_name; }
    /// Namespace prefix of the current tag including its colon ("x:"), or "".
    std::string_view prefix() const { return m_prefix; }
    bool selfClosing() const { return m_selfClosing; }
    /// The current token exactly as it stands in the input.
    std::string_view raw() const { return std::string_view(m_buf.data() + m_pos, m_tokLen); }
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
    std::size_t tagEnd(std::size_t from);
    void parseName();

    ByteSource& m_source;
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
/// appending UTF-8 to `out`. Throws Error for an unknown entity.
void decodeXml(std::string_view raw, std::string& out, bool normalizeNewlines);

/// Attribute scanning over a raw start tag from `start` (just after the name).
bool nextAttr(std::string_view tag, std::size_t& pos, std::string_view& name, std::string_view& value);

template <typename F>
void XmlPull::forEachAttr(F&& f) const {
    std::string_view tag = raw();
    std::size_t pos = m_attrStart;
    std::string_view n, v;
    while (nextAttr(tag, pos, n, v)) f(n, v);
}

/// One sheet of the workbook, in tab order.
struct SheetEntry {
    QString name;
    std::string sheetId;
    std::string part;  // archive path of the sheet's part
    bool worksheet = true;
};

/// Where the parts of an xlsx workbook are.
struct Package {
    std::string workbookPart;
    std::string workbookRels;
    std::vector<SheetEntry> sheets;
    std::string sharedStrings;  // "" when absent
    std::string styles;         // "" when absent
    std::string calcChain;      // "" when absent
    bool date1904 = false;
};

/// Reads the workbook part and its relationships. Throws Error when the
/// archive is no workbook.
Package readPackage(const Zip& zip);

/// The archive name of the part that `target` names relative to the part
/// folder `baseFolder` ("xl/"); an absolute target starts at the root.
std::string resolveTarget(const std::string& baseFolder, std::string_view target);

/// The short name of the file for messages.
QString displayName(const QString& path);

}  // namespace workbook::detail
