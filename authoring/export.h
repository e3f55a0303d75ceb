#pragma once

#include "store/bank.h"

class QWidget;

namespace authoring {

/// "导 出": asks for a workbook file with the save dialog and writes the bank
/// into its first worksheet; reports "导出成功!" or "导出失败!" with the
/// reason. A cancelled dialog does nothing. Changes nothing in the window.
void exportWithDialog(QWidget* parent, const store::Bank& bank);

}  // namespace authoring
