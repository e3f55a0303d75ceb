#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>

#include "authoring/logic/duplicates.h"

class QThread;
class QTimer;
class QTreeWidgetItem;

namespace Ui {
class Tfrmduplicates;
}
namespace store {
class DataModule;
}

/// The window of "查重": the groups of questions whose stems are the same
/// (at once) and those whose stems are nearly the same (searched in the
/// background with a progress bar), each question with a jump to it. It
/// stays open beside the editor; "重新查重" searches the bank again.
class Tfrmduplicates : public QDialog {
    Q_OBJECT

public:
    Tfrmduplicates(store::DataModule& dataModule, const QString& bank, QWidget* parent = nullptr);
    ~Tfrmduplicates() override;

    /// Reads the bank's stems and searches them (a search running is stopped).
    void start();
    /// True once the near-duplicate search has ended (or was stopped).
    bool finished() const { return !m_thread; }
    /// The groups listed: exact ones first, then near ones.
    const QList<authoring::DuplicateGroup>& groups() const { return m_groups; }
    /// The rows the groups' members point into, in 标识 order.
    const QList<store::StoredRow>& rows() const { return m_rows; }

signals:
    /// The user asked to see the question stored in row `rowid`.
    void jump(qint64 rowid, const QString& id);

public slots:
    void btnJumpDuplicateClick();
    void btnRecheckClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // What the background search shares with the window.
    struct Job {
        QList<store::StoredRow> rows;
        std::atomic<int> done{0};
        std::atomic<int> total{0};
        std::atomic<bool> cancel{false};
        std::optional<QList<authoring::DuplicateGroup>> result;
    };
    void stop();
    void nearFinished();
    void showProgress();
    void addGroups(const QList<authoring::DuplicateGroup>& groups);
    void jumpFrom(QTreeWidgetItem* item);

    std::unique_ptr<Ui::Tfrmduplicates> ui;
    store::DataModule& m_dataModule;
    QString m_bank;
    QList<store::StoredRow> m_rows;
    QList<authoring::DuplicateGroup> m_groups;
    int m_exactGroups = 0;
    std::shared_ptr<Job> m_job;
    QThread* m_thread = nullptr;
    QTimer* m_poll = nullptr;
    QElapsedTimer m_clock;
};
