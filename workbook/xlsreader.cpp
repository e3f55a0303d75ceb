// Reading an Excel 97-2003 worksheet: the compound file's directory is
// checked, then FreeXL reads the workbook in a child process (xlschild.h)
// that sends the sheet names and the rows' non-empty cells as texts.

#include <freexl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "workbook/cells.h"
#include "workbook/compoundfile.h"
#include "workbook/sheetsource.h"
#include "workbook/xlschild.h"

namespace workbook::detail {

namespace {

// ---------------------------------------------------------- in the child

/// An .xls workbook opened with FreeXL. Not copyable.
class Xls {
public:
    /// Opens the workbook at `path`. Throws Error for a damaged or
    /// encrypted workbook.
    explicit Xls(const QString& path);
    ~Xls();
    Xls(const Xls&) = delete;
    Xls& operator=(const Xls&) = delete;

    const void* handle() const { return m_handle; }
    /// The worksheet names, in tab order ("" for one FreeXL cannot name).
    QStringList names() const;

private:
    void close();

    const void* m_handle = nullptr;
};

Xls::Xls(const QString& path) {
    // FreeXL would read past its own stack on a name longer than its field.
    if (!cfb::directorySound(path)) throw xlsDamaged(path);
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

Xls::~Xls() { close(); }

QStringList Xls::names() const {
    unsigned int count = 0;
    freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count);
    QStringList list;
    for (unsigned int i = 0; i < count && i < kMaxXlsSheets; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(m_handle, (unsigned short)i, &name) == FREEXL_OK && name)
            list << QString::fromUtf8(name);
        else
            list << QString();
    }
    return list;
}

void Xls::close() {
    if (m_handle) freexl_close(m_handle);
    m_handle = nullptr;
}

QString cellText(const FreeXL_CellValue& value) {
    switch (value.type) {
        case FREEXL_CELL_INT:
            return QString::number(value.value.int_value);
        case FREEXL_CELL_DOUBLE: {
            char buf[64];
            auto res = std::to_chars(buf, buf + sizeof buf, value.value.double_value);
            return plainNumber(std::string_view(buf, std::size_t(res.ptr - buf)));
        }
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
        default:
            return QString();
    }
}

// Sends worksheet `index` (named `sheet`): its row count, then each row's
// non-empty cells.
void sendSheet(const Xls& xls, int index, const QString& sheet, XlsChildOut& out) {
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(xls.handle(), (unsigned short)index) != FREEXL_OK ||
        freexl_worksheet_dimensions(xls.handle(), &rows, &columns) != FREEXL_OK)
        throw Error(QStringLiteral("无法读取工作表“%1”").arg(sheet));
    columns = (unsigned short)std::min<int>(columns, kMaxColumns);
    out.number(kSheet);
    out.number(rows);
    std::vector<std::pair<quint32, QByteArray>> cells;
    for (unsigned int r = 0; r < rows; ++r) {
        cells.clear();
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(xls.handle(), r, c, &value) != FREEXL_OK) continue;
            QString text = cellText(value);
            if (!text.isEmpty()) cells.emplace_back(c, text.toUtf8());
        }
        out.number(kRow);
        out.number(quint32(cells.size()));
        for (const auto& [c, utf8] : cells) {
            out.number(c);
            out.text(utf8);
        }
    }
}

// The child's work: the sheet names, then (for a non-null `sheet`) that
// sheet's size and its rows.
void sendWorkbook(const QString& path, const QString* sheet, XlsChildOut& out) {
    try {
        Xls xls(path);
        const QStringList names = xls.names();
        out.number(kNames);
        out.number(quint32(names.size()));
        for (const QString& name : names) out.text(name.toUtf8());
        if (sheet) {
            const int index = names.indexOf(*sheet);
            if (index < 0) throw noSuchSheet(path, *sheet);
            sendSheet(xls, index, *sheet, out);
        }
    } catch (const Error& e) {
        out.number(kFailed);
        out.text(e.message().toUtf8());
    } catch (...) {
        ::_exit(1);
    }
    out.number(kEnd);
    out.flush();
}

// ---------------------------------------------------------- in the parent

class XlsSheet : public SheetReader::Source {
public:
    XlsSheet(const QString& path, const QString& sheet);

    int announcedLastRow() const override { return int(m_rows) - 1; }
    bool nextRow(int& row, std::vector<QString>& cells, int& width) override;

private:
    XlsChild m_child;
    quint32 m_rows = 0;
    quint32 m_next = 0;
    bool m_done = false;
};

XlsSheet::XlsSheet(const QString& path, const QString& sheet)
    : m_child(path, [&](XlsChildOut& out) { sendWorkbook(path, &sheet, out); }) {
    m_child.names();
    const quint32 tag = m_child.number();
    if (tag == kFailed) m_child.fail();
    if (tag != kSheet) throw m_child.damaged();
    m_rows = m_child.number();
    if (m_rows > quint32(kMaxRows)) throw m_child.damaged();
}

bool XlsSheet::nextRow(int& row, std::vector<QString>& cells, int& width) {
    for (int i = 0; i < width; ++i) cells[std::size_t(i)].clear();
    width = 0;
    if (m_done) return false;
    if (m_next >= m_rows) {
        m_child.finish();
        m_done = true;
        return false;
    }
    if (m_child.number() != kRow) throw m_child.damaged();
    const quint32 count = m_child.number();
    if (count > quint32(kMaxColumns)) throw m_child.damaged();
    for (quint32 i = 0; i < count; ++i) {
        const quint32 c = m_child.number();
        if (c >= quint32(kMaxColumns) || int(c) < width) throw m_child.damaged();
        if (cells.size() <= c) cells.resize(std::size_t(c) + 1);
        cells[c] = m_child.text();
        width = int(c) + 1;
    }
    row = int(m_next++);
    return true;
}

}  // namespace

std::unique_ptr<SheetReader::Source> openXlsSheet(const QString& path, const QString& sheet) {
    return std::make_unique<XlsSheet>(path, sheet);
}

QStringList xlsSheetNames(const QString& path) {
    XlsChild child(path, [&](XlsChildOut& out) { sendWorkbook(path, nullptr, out); });
    QStringList names = child.names();
    child.finish();
    return names;
}

}  // namespace workbook::detail
