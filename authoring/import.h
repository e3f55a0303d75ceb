#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class QAction;

namespace Ui {
class Tfrmimport;
}
namespace store {
class DataModule;
}

/// The import window "从EXCEL导入": pick a workbook and one of its
/// worksheets, a target bank (or add one), empty it first or append, and
/// import. While an import runs the window can neither be closed nor start
/// another one.
class Tfrmimport : public QDialog {
    Q_OBJECT

public:
    Tfrmimport(store::DataModule& dataModule, QWidget* parent = nullptr);
    ~Tfrmimport() override;

    /// True when the bank list already holds `name` (exact, case-sensitive).
    bool listfind(const QString& name) const;
    /// True while an import runs.
    bool importing() const { return m_running; }
    /// Esc and the like: refused while an import runs.
    void reject() override;

public slots:
    void FormCreate();
    void AdvFileNameEdit1Change();
    void MlSkinLabel2Click();
    void MlSkinButton1Click();
    /// The browse button of AdvFileNameEdit1: an open dialog whose choice
    /// becomes the field's text.
    void browse();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setRunning(bool running);
    /// `text` with the rows done and their count ("已导入 %1 / %2 条记录").
    void showProgress(const QString& text, int current, int count);

    std::unique_ptr<Ui::Tfrmimport> ui;
    store::DataModule& m_dataModule;
    QAction* m_browse = nullptr;
    bool m_running = false;
};
