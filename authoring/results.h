#pragma once

#include <QDialog>
#include <memory>

#include "authoring/logic/results.h"

namespace Ui {
class TdlgResults;
}
class ResultsModel;
namespace store {
class DataModule;
}

/// "成绩管理": every mock test's result (the file's or the server's `list`),
/// best first, filtered by student and bank; "清空成绩" clears the chosen
/// student's results after a confirmation, "导出Excel" writes the rows shown
/// to a workbook.
class TdlgResults : public QDialog {
    Q_OBJECT

public:
    /// The window over `table`; `dataModule` (may be null: a window that only
    /// shows, for the screenshots) is where a clear goes and the rows are
    /// read again from.
    TdlgResults(store::DataModule* dataModule, authoring::ResultsTable table, QWidget* parent = nullptr);
    ~TdlgResults() override;

    const authoring::ResultsTable& table() const { return m_table; }

public slots:
    void filterChanged();
    void btnClearResultsClick();
    void btnExportResultsClick();

private:
    void showTable();
    QString chosenStudent() const;

    std::unique_ptr<Ui::TdlgResults> ui;
    ResultsModel* m_model;
    store::DataModule* m_dataModule;
    authoring::ResultsTable m_table;
};

namespace authoring {

/// The editor's "成绩管理": reads the results and shows the window, or says
/// why they cannot be read.
void resultsWithDialog(QWidget* parent, store::DataModule& dataModule);

}  // namespace authoring
