#include "authoring/export.h"

#include "authoring/logic/excel.h"
#include "platform/dialogs.h"

namespace authoring {

void exportWithDialog(QWidget* parent, const store::Bank& bank) {
    // dlgSave1: one filter entry for both extensions; a name typed without
    // one gets ".xlsx", the format that is written.
    const QString path =
        platform::saveFileName(parent, QStringLiteral("另存为"), QStringLiteral("EXCEL文件(.xlsx;.xls) (*.xlsx *.xls)"),
                               QStringLiteral("xlsx"));
    if (path.isEmpty()) return;
    try {
        exportBank(bank, path);
    } catch (const std::exception& e) {
        platform::inform(parent, QStringLiteral("导出失败!\r\n") + errorText(e), platform::Icon::Information);
        return;
    }
    platform::inform(parent, QStringLiteral("导出成功!"), platform::Icon::Information);
}

}  // namespace authoring
