#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

#include "authoring/logic/assignboard.h"
#include "store/assign.h"

namespace Ui {
class TdlgAssignments;
}
class AssignRowsModel;
class QTimer;
namespace store {
class DataModule;
}

/// Opens an assignments store; may run on another thread.
using AssignOpener = std::function<std::unique_ptr<store::AssignmentStore>()>;

/// The reading side of the assignments window, living on a thread of its
/// own with a store of its own (opened at its first request): reads a
/// snapshot or moves a close on request, in the order asked, and hands the
/// outcome back by queued signals. It may outlive the window by the request
/// under way: its opener keeps what it needs by value.
class AssignReader : public QObject {
    Q_OBJECT

public:
    explicit AssignReader(AssignOpener opener);
    ~AssignReader() override;

    /// How many readers exist, those outliving their window included (tests
    /// wait for them to end before removing a store's folder).
    static int living();

public slots:
    /// Reads a snapshot with the details of `selected`: ready(), or failed().
    void read(qint64 selected);
    /// Moves the close of `id` to `closesAt` (< 0: the store's now), then
    /// reads as read() does; closeMoved() tells how the move went.
    void moveClose(qint64 id, qint64 closesAt, qint64 selected);

signals:
    void ready(const authoring::AssignSnapshot& snapshot);
    void failed(const QString& message);
    /// `problem` is empty when the close was moved.
    void closeMoved(qint64 id, qint64 closesAt, const QString& problem);

private:
    store::AssignmentStore& store();
    void readAndSend(qint64 selected);

    AssignOpener m_opener;
    std::unique_ptr<store::AssignmentStore> m_store;
};

/// "测试管理": every assignment with its state, its started and handed-in
/// counts and its scores, read again every kRefreshMs while the window is
/// open, on a thread of its own so the window never waits for it; for the
/// one chosen, its students and its questions. "提前结束" and "延长" move its
/// close, "导出成绩" writes its views to a workbook, "打印试卷" its paper and
/// key to a PDF.
class TdlgAssignments : public QDialog {
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 3000;

    /// The window over the assignments of `dataModule`.
    explicit TdlgAssignments(store::DataModule& dataModule, QWidget* parent = nullptr);
    /// The window over the stores `opener` opens (tests, the screenshots);
    /// `pictureFolder` is where the paper's pictures are taken below.
    TdlgAssignments(AssignOpener opener, const QString& pictureFolder, QWidget* parent = nullptr);
    ~TdlgAssignments() override;

    /// The last snapshot shown.
    const authoring::AssignSnapshot& snapshot() const { return m_snapshot; }
    /// Snapshots received so far.
    int snapshots() const { return m_snapshots; }
    /// True while a reading or a move of a close is under way.
    bool busy() const { return m_outstanding > 0; }
    /// The assignment chosen in the grid, 0 for none.
    qint64 selectedId() const { return m_selected; }
    /// Chooses the assignment `id` in the grid (a click on its row).
    void select(qint64 id);

public slots:
    /// Asks for a new snapshot, unless one is under way (then one more
    /// follows it). The timer's tick.
    void refresh();
    void btnEndAssignmentClick();
    void btnExtendAssignmentClick();
    void btnExportAssignmentClick();
    void btnPrintAssignmentClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void setUp();
    void showSnapshot(const authoring::AssignSnapshot& snapshot);
    void showDetails();
    void showButtons();
    void selectionChanged();
    void closeMoved(qint64 id, qint64 closesAt, const QString& problem);
    void moveClose(qint64 id, qint64 closesAt);
    /// Ends the refreshing and lets the reading thread end after the
    /// request under way, without waiting for it; nothing is read or shown
    /// afterwards.
    void stopReading();
    /// The chosen assignment of the last snapshot, or nothing after telling
    /// the teacher to choose one.
    std::optional<store::Assignment> chosen();

    std::unique_ptr<Ui::TdlgAssignments> ui;
    AssignOpener m_opener;
    QString m_pictureFolder;
    AssignRowsModel* m_assignments;
    AssignRowsModel* m_students;
    AssignRowsModel* m_questions;
    QThread* m_thread = nullptr;
    AssignReader* m_reader = nullptr;
    QTimer* m_timer;
    authoring::AssignSnapshot m_snapshot;
    qint64 m_selected = 0;
    int m_outstanding = 0;
    bool m_again = false;
    int m_snapshots = 0;
    bool m_showing = false;
    /// What the last move of a close did, shown with the status.
    QString m_note;
};

namespace authoring {

/// The editor's "测试管理".
void assignmentsWithDialog(QWidget* parent, store::DataModule& dataModule);

}  // namespace authoring
