#pragma once

// Cell addresses and value texts of SpreadsheetML, shared by the reader and
// the writer. Internal to the workbook library.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace workbook::detail {

/// Largest column and row a worksheet can have.
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;

/// "A1" → row 0, column 0. Returns false for anything that is not a cell
/// reference inside the sheet limits.
bool parseCellRef(std::string_view ref, int& row, int& column);
/// The 0-based row that a row element's `r` attribute names ("12" → 11), or
/// `otherwise` when the attribute is absent or names no row of a worksheet.
int rowNumber(std::optional<std::string_view> r, int otherwise);
/// Column 0 → "A", 27 → "AB".
std::string columnName(int column);
/// Row 0, column 0 → "A1".
std::string cellRef(int row, int column);

/// A number cell's stored text ("12", "1.5E-3", "12.0") as plain decimal
/// text: whole numbers without fraction ("12"), others in their shortest
/// exact form without exponent where that stays readable. Parsing and
/// formatting ignore the locale. Returns the text unchanged when it is no
/// number.
QString plainNumber(std::string_view stored);

/// What a number format shows a number as.
enum class NumberKind { Plain, Date, DateTime, Time };
/// The kind of a built-in number format id.
NumberKind builtinFormatKind(int id);
/// The kind of a custom number format code ("yyyy/m/d", "[h]:mm", "0.00").
NumberKind formatCodeKind(std::string_view code);
/// A date serial number as text of `kind`; the plain number when it lies
/// outside the calendar.
QString serialText(std::string_view stored, NumberKind kind, bool date1904);

/// Replaces the escapes _xHHHH_ that SpreadsheetML uses for characters XML
/// cannot carry (a carriage return is _x000D_).
void decodeEscapes(QString& text);

/// Appends `text` as XML character data (UTF-8), escaping markup characters
/// and writing characters XML cannot carry as _xHHHH_.
void appendXmlText(std::string& out, const QString& text);

/// True when the text needs xml:space="preserve" to keep its blanks.
bool needsPreserve(const QString& text);

/// The cell at `row`, `column` holding `text` as worksheet XML whose
/// elements carry `prefix` ("" or "x:"): an inline string with the default
/// format; "" for an empty text (no cell).
std::string textCellXml(const std::string& prefix, int row, int column, const QString& text);
/// The cell at `row`, `column` holding the whole number `value`.
std::string numberCellXml(const std::string& prefix, int row, int column, qint64 value);

}  // namespace workbook::detail
