#pragma once

// The map of an xlsx workbook's parts: which archive entries hold the
// workbook, its sheets, the shared strings, the styles and the calculation
// chain, read from the package's relationships. Internal to the workbook
// library.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/zipparts.h"

namespace workbook::detail {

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

}  // namespace workbook::detail
