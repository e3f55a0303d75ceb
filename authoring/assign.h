#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <memory>
#include <utility>

#include "authoring/drawcontrols.h"
#include "authoring/logic/assigndraft.h"

namespace Ui {
class TdlgAssign;
}
namespace store {
class DataModule;
}
class QSpinBox;

/// "布置测试": an assignment of the open bank for the class. The questions
/// are drawn as the paper window draws them ("抽 题"), then reordered and
/// trimmed in the list; points per type, the time limit, the open time and
/// the rules; "发布" checks the draft and stores it with a frozen copy of
/// its questions. What the window shows is held by an authoring::AssignDraft;
/// the window renders it and forwards the teacher's actions.
class TdlgAssign : public QDialog {
    Q_OBJECT

public:
    /// `bank` is the open bank; `shownId` the question on screen ("" when
    /// none), the first one listed for a draw by IDs.
    TdlgAssign(store::DataModule& dataModule, const QString& bank, const QString& shownId, QWidget* parent = nullptr);
    ~TdlgAssign() override;

    const authoring::AssignDraft& draft() const { return m_draft; }
    /// The ID of the assignment published, 0 before.
    qint64 published() const { return m_published; }

public slots:
    void btnDrawAssignClick();
    void btnAssignUpClick();
    void btnAssignDownClick();
    void btnAssignRemoveClick();
    void btnPublishClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The list of the draft's questions with `row` selected, and the total.
    void showQuestions(int row);
    void showTotal();
    int currentRow() const;

    std::unique_ptr<Ui::TdlgAssign> ui;
    store::DataModule& m_dataModule;
    authoring::AssignDraft m_draft;
    authoring::DrawControls m_draw;
    qint64 m_published = 0;
};

namespace authoring {

/// The editor's "布置测试" for the bank `bank`.
void assignWithDialog(QWidget* parent, store::DataModule& dataModule, const QString& bank, const QString& shownId);

}  // namespace authoring
