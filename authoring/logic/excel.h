#pragma once

// Moving a bank between the database and Excel workbooks: the export of the
// editor's "导 出" button and the engine of the import window. No widgets.

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

#include "store/bank.h"
#include "store/catalogue.h"

namespace authoring {

/// Writes every question of `bank` into the first worksheet of the xlsx
/// workbook at `path`: the header row of the eleven column names
/// (store::columnNames()), then one row per question in the store's own
/// order, 标识 as a number cell. A missing file is created first; an existing
/// workbook keeps everything not overwritten. A ".xls" target is refused (that
/// format cannot be written), and a missing bank fails before any file is
/// made. The rows are read from a copy of the bank taken at the start
/// (store::ReadFrom::Snapshot), so the other program's writes never wait for
/// the export. `rows` (if set) hears the count of rows written so far.
/// Throws workbook::Error or store::DbError.
void exportBank(const store::Bank& bank, const QString& path, const std::function<void(int rows)>& rows = {});

/// The worksheet names of the workbook at `path`, each without "$" and "`",
/// in tab order. Throws workbook::Error.
QStringList worksheetNames(const QString& path);

/// Whether an import empties the bank first or appends to it.
using ImportMode = store::WriteMode;

/// Called after each row with the rows done and the count the worksheet
/// gives at that moment (exact after the last row).
using ImportProgress = std::function<void(int current, int count)>;

/// Imports the worksheet `sheet` (a name as worksheetNames() lists it) of
/// the workbook at `path` into the bank `target` names in `catalogue`
/// (store::Catalogue::find: a name differing from a bank only in letter case
/// is that bank; base, list and sqlite_… are none). The first row holding
/// values names the columns; the eleven bank columns must all be there, in
/// any order, among others. Every later row becomes one question, each cell
/// stored as its text, untrimmed. The bank is checked before anything
/// starts. The whole worksheet is read first, holding no lock on the
/// database (`progress` after each row read); then the emptying (for
/// EmptyFirst) and every insert run in one transaction (store::BankImport;
/// `written` after each row written): on any error the bank is exactly as
/// before. Returns the number of rows imported. Throws workbook::Error
/// (unreadable workbook, missing columns, no bank) or store::DbError.
int importSheet(store::Catalogue catalogue, const QString& path, const QString& sheet, const QString& target,
                ImportMode mode, const ImportProgress& progress = {},
                const std::function<void(int written)>& written = {});

/// The message text of an error of the store or the workbook layer.
QString errorText(const std::exception& error);

}  // namespace authoring
