#pragma once

#include <QString>

class QWidget;

namespace store {
class Database;
}

namespace authoring {

/// "导 出": asks for a workbook file with the save dialog and writes the bank
/// into its first worksheet; reports "导出成功!" or "导出失败!" with the
/// reason. A cancelled dialog does nothing. Changes nothing in the window.
void exportWithDialog(QWidget* parent, store::Database& db, const QString& bank);

}  // namespace authoring
