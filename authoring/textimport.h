#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

#include "authoring/logic/textimport.h"

namespace Ui {
class TdlgTextImport;
}
namespace store {
class DataModule;
}
class QWidget;

/// The preview of a text import ("从Word/文本导入"): the questions recognised
/// in a Word document or text file in a grid (what cannot be imported and
/// what is worth a look marked), every line that could not be read with its
/// number and the reason, and the choice of the target bank and of
/// emptying it first or appending. Nothing is written before "导 入".
class TdlgTextImport : public QDialog {
    Q_OBJECT

public:
    /// `source` names the file for the user; `bank` is preselected.
    TdlgTextImport(store::DataModule& dataModule, const QString& source, authoring::Recognised recognised,
                   const QString& bank, QWidget* parent = nullptr);
    ~TdlgTextImport() override;

    /// The banks questions were imported into while the window was open.
    const QStringList& importedInto() const { return m_importedInto; }

public slots:
    void btnTextImportRunClick();
    void lblTextNewBankClick();

private:
    std::unique_ptr<Ui::TdlgTextImport> ui;
    store::DataModule& m_dataModule;
    authoring::Recognised m_recognised;
    QStringList m_importedInto;
};

namespace authoring {

/// "从Word/文本导入" of the editor: asks for a file (a Word 97-2003 or WPS
/// document gets the advice to save it as .docx, and where LibreOffice is
/// installed the offer to convert it), reads it, and shows the preview with
/// `bank` preselected. Returns the banks questions were imported into.
QStringList textImportWithDialog(QWidget* parent, store::DataModule& dataModule, const QString& bank);

}  // namespace authoring
