// The records of a worksheet, whichever kind of workbook holds it: the
// first row holding a value names the columns, and the rows after it become
// records, empty rows in between included.

#include <algorithm>

#include "workbook/filekind.h"
#include "workbook/sheetsource.h"

namespace workbook {

using namespace detail;

QStringList sheetNames(const QString& path) {
    return fileKind(path) == FileKind::Xls ? xlsSheetNames(path) : xlsxSheetNames(path);
}

SheetReader::SheetReader(const QString& path, const QString& sheet) {
    m_source = fileKind(path) == FileKind::Xls ? openXlsSheet(path, sheet) : openXlsxSheet(path, sheet);
    int row = 0, width = 0;
    while (m_source->nextRow(row, m_row, width)) {
        if (width == 0) continue;
        for (int i = 0; i < width; ++i) m_columns << m_row[std::size_t(i)];
        m_headerRow = row;
        m_lastUsed = row;
        break;
    }
    for (int i = 0; i < width; ++i) m_row[std::size_t(i)].clear();
    if (m_columns.isEmpty()) m_atEnd = true;
}

SheetReader::~SheetReader() = default;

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
    int gap = row - m_lastUsed - 1;
    m_lastUsed = std::max(m_lastUsed, row);
    ++m_recNo;
    if (gap > 0) {
        // Rows in between are empty records; the row just read waits its turn.
        std::swap(m_row, m_heldRow);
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
    static const QString empty;
    if (m_currentEmpty || column < 0 || column >= m_width) return empty;
    return m_row[std::size_t(column)];
}

int SheetReader::recordCount() const {
    if (m_atEnd && !m_held && m_pendingEmpty == 0) return m_recNo;
    int known = m_recNo + m_pendingEmpty + (m_held ? 1 : 0);
    int announced = m_source->announcedLastRow() - m_headerRow;
    return std::max(known, announced);
}

}  // namespace workbook
