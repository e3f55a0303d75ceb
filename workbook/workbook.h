#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "zipxml/error.h"

namespace workbook {

/// The one error of the workbook layer: a file that cannot be read or
/// written, a damaged or hostile workbook, a missing worksheet. Carries a
/// message for the user in Chinese; what() holds the same text as UTF-8. The
/// error of the zip and XML layer below, which the Word reader shares.
using Error = zipxml::Error;

/// The worksheet names of the workbook at `path`, in tab order. xlsx
/// workbooks (Office Open XML) and Excel 97-2003 workbooks (.xls) are told
/// apart by their content, not by the file name. Chart sheets are not
/// listed. Throws Error.
QStringList sheetNames(const QString& path);

/// Reads one worksheet as records: the first row that holds any value
/// supplies the column names, every later row up to the last one holding a
/// value is one record (an empty row in between is a record of empty texts).
/// Every cell reads as text: a text as it is (rich text without its phonetic
/// runs), a number as plain decimal text ("12", "0.5"), a truth value as
/// "TRUE" or "FALSE", a formula as its cached value, a date or time as
/// "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss" or "hh:mm:ss", an empty cell as "".
///
/// xlsx worksheets are streamed: memory holds the shared string table and
/// one row, not the worksheet. Parts that unpack beyond a fixed limit
/// (zip bombs) and XML with document type declarations (entity bombs) are
/// refused. Not copyable.
class SheetReader {
public:
    /// Opens worksheet `sheet` (exact name) of the workbook at `path` and
    /// reads its column names. Throws Error when the file is no readable
    /// workbook or has no such worksheet.
    SheetReader(const QString& path, const QString& sheet);
    ~SheetReader();
    SheetReader(const SheetReader&) = delete;
    SheetReader& operator=(const SheetReader&) = delete;

    /// The texts of the first row holding a value, by column (0 = A); empty
    /// for a worksheet without any value.
    const QStringList& columnNames() const { return m_columns; }
    /// Index of the first column named exactly `name`, or -1.
    int columnIndex(const QString& name) const { return m_columns.indexOf(name); }

    /// Steps to the next record; false (and no current record) after the last
    /// one. Throws Error when the worksheet turns out to be damaged.
    bool next();
    /// Text of `column` in the current record; "" beyond the row's cells.
    const QString& text(int column) const;
    /// 1-based number of the current record; 0 before the first.
    int recNo() const { return m_recNo; }
    /// Number of records: exact once next() has returned false, otherwise
    /// the count that the worksheet announces (at least recNo()).
    int recordCount() const;

    class Source;

private:
    std::unique_ptr<Source> m_source;
    QStringList m_columns;
    std::vector<QString> m_row;      // the current record's cells
    std::vector<QString> m_heldRow;  // a row read ahead behind empty records
    int m_width = 0;
    int m_heldWidth = 0;
    int m_headerRow = 0;
    int m_lastUsed = 0;
    int m_recNo = 0;
    int m_pendingEmpty = 0;
    bool m_held = false;
    bool m_currentEmpty = true;
    bool m_atEnd = false;
};

/// Removes from `folder` what a write of a workbook that was killed left
/// there: the hidden files ".<workbook>.XXXXXX.qbank-part" of this user that
/// no running write holds locked (where the file system takes no locks:
/// that nobody wrote for ten minutes). Nothing else is touched. Never throws.
void removeLeftovers(const QString& folder);

/// Writes a new xlsx workbook at `path` with one empty worksheet "Sheet1".
/// Fails when a file exists there already. Throws Error.
void createWorkbook(const QString& path);

/// A new xlsx workbook of one or more worksheets, made in memory and written
/// whole by save(): for a file that the program makes for the user to read
/// (a student's study record: a sheet of answers and a sheet of tests).
/// Cells take the default format; texts are inline strings. Cells go to the
/// worksheet added last; rows in ascending order (columns within a row in
/// any order). Not copyable.
class NewWorkbook {
public:
    NewWorkbook();
    ~NewWorkbook();
    NewWorkbook(const NewWorkbook&) = delete;
    NewWorkbook& operator=(const NewWorkbook&) = delete;

    /// Adds a worksheet after the others; the cells set from now on go to it.
    /// Throws Error for a name a workbook cannot hold (empty, longer than 31
    /// characters, holding : \ / ? * [ ] or a control character, starting
    /// or ending with an apostrophe, or the name of another sheet in any
    /// letter case).
    void addSheet(const QString& name);
    /// Sets a text cell; row and column count from 0; an empty text is no
    /// cell. Throws Error for a row above one already written, or before a
    /// sheet was added.
    void setText(int row, int column, const QString& text);
    /// Sets a number cell from a whole number.
    void setNumber(int row, int column, qint64 value);
    /// Writes the workbook at `path`. A file already there is replaced only
    /// once the new workbook is complete (through the hidden part file beside
    /// it); a failure leaves it as it was. Throws Error.
    void save(const QString& path);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

/// Sets cells of the first worksheet of an existing xlsx workbook and writes
/// it back in place. Everything not overwritten stays: the other parts of the
/// workbook (other sheets, styles, pictures), the cells of the first sheet
/// outside those written, rows below. Cells are written with the default
/// format; text cells as inline strings. An overwritten formula cell leaves
/// the calculation chain. The old worksheet is streamed, never held whole.
///
/// Rows must be written in ascending order (columns within a row in any
/// order), which lets the sheet be merged in one pass. Nothing reaches the
/// file before save(); a failure leaves the file as it was. Not copyable.
class FirstSheetUpdate {
public:
    /// Opens the workbook at `path`. Throws Error when it is no readable xlsx
    /// workbook (an Excel 97-2003 workbook cannot be written).
    explicit FirstSheetUpdate(const QString& path);
    ~FirstSheetUpdate();
    FirstSheetUpdate(const FirstSheetUpdate&) = delete;
    FirstSheetUpdate& operator=(const FirstSheetUpdate&) = delete;

    /// Sets a text cell; row and column count from 0. An empty text clears
    /// the cell. Throws Error for a row above one already written.
    void setText(int row, int column, const QString& text);
    /// Sets a number cell from a whole number.
    void setNumber(int row, int column, qint64 value);
    /// Merges the cells into the worksheet and replaces the file. Throws Error.
    void save();

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace workbook
