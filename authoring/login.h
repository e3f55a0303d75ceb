#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

namespace Ui {
class Tfrmqedlogin;
}
namespace store {
class DataModule;
}

/// The bank picker that every run of qed begins with: choose a bank from the
/// list, type the name of a new one (created after a question), or add one
/// through the name prompt; rename or delete a bank. Closing it without a
/// bank leaves chosenBank() empty.
class Tfrmqedlogin : public QDialog {
    Q_OBJECT

public:
    Tfrmqedlogin(store::DataModule& dataModule, QWidget* parent = nullptr);
    ~Tfrmqedlogin() override;

    /// The bank confirmed with "确 定"; empty when the picker was closed without one.
    QString chosenBank() const { return m_bank; }

    /// True when the pick list already holds `name` (exact, case-sensitive).
    bool listfind(const QString& name) const;

public slots:
    void FormCreate();
    /// Enter performs a click of "确 定"; other keys pass through.
    void cbb1KeyPress(int key);
    void MlSkinButton1Click();
    void MlSkinLabel2Click();
    /// "题库改名": the bank in the list gets a new name (asked, confirmed,
    /// backed up first); its pictures and results follow.
    void btnRenameBankClick();
    /// "删除题库": the bank in the list is deleted with its picture folder
    /// (confirmed, backed up first).
    void btnDeleteBankClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The stored name of the bank the list names, or nothing (with a message).
    std::optional<QString> listedBank();
    /// Lists the banks again and selects `name` (the first bank when empty).
    void relist(const QString& name = QString());

    std::unique_ptr<Ui::Tfrmqedlogin> ui;
    store::DataModule& m_dataModule;
    QString m_bank;
};
