#pragma once

// Where SheetReader takes its rows from: an xlsx worksheet streamed from its
// archive, or an Excel 97-2003 worksheet that a child process reads. Internal
// to the workbook library.

#include <memory>
#include <vector>

#include "workbook/workbook.h"

namespace workbook {

/// A worksheet as rows of cell texts, in the order of the file.
class SheetReader::Source {
public:
    virtual ~Source() = default;
    /// Reads the next row present in the file: its 0-based number and its
    /// texts by column. `width` is 1 + the last column holding a text (0 when
    /// none); entries at or beyond `width` are empty. False at the end.
    /// Throws Error for a damaged worksheet.
    virtual bool nextRow(int& row, std::vector<QString>& cells, int& width) = 0;
    /// The 0-based last row the worksheet announces, or -1.
    virtual int announcedLastRow() const = 0;
};

}  // namespace workbook

namespace workbook::detail {

/// The worksheet `sheet` of the xlsx workbook at `path`. Throws Error.
std::unique_ptr<SheetReader::Source> openXlsxSheet(const QString& path, const QString& sheet);
/// The worksheet names of the xlsx workbook at `path`, in tab order. Throws Error.
QStringList xlsxSheetNames(const QString& path);

/// The worksheet `sheet` of the Excel 97-2003 workbook at `path`. Throws Error.
std::unique_ptr<SheetReader::Source> openXlsSheet(const QString& path, const QString& sheet);
/// The worksheet names of the Excel 97-2003 workbook at `path`. Throws Error.
QStringList xlsSheetNames(const QString& path);

}  // namespace workbook::detail
