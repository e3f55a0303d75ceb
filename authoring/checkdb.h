#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <memory>

#include "store/backup.h"

namespace Ui {
class Tfrmcheckdb;
}
namespace store {
class DataModule;
}

/// The window of "数据库检查": SQLite's integrity check of the database file,
/// the backups kept before destructive steps, and putting one back: one bank
/// (the usual case; results recorded since stay) or the whole file (the
/// current file is kept as a backup first). Each restore asks first.
class Tfrmcheckdb : public QDialog {
    Q_OBJECT

public:
    /// `bank` is the bank open in the editor, offered first for a restore.
    Tfrmcheckdb(store::DataModule& dataModule, const QString& bank, QWidget* parent = nullptr);
    ~Tfrmcheckdb() override;

    /// True when something was restored: the editor reads its bank again.
    bool restored() const { return m_restored; }

public slots:
    /// Runs the integrity check and lists the backups.
    void FormCreate();
    /// A backup was chosen: its banks are offered.
    void tblBackupsSelect();
    void btnRestoreBankClick();
    void btnRestoreAllClick();
    void btnBackupNowClick();

private:
    void listBackups();
    /// The chosen backup, or nothing (with a message).
    const store::Backup* chosen();

    std::unique_ptr<Ui::Tfrmcheckdb> ui;
    store::DataModule& m_dataModule;
    QString m_bank;
    QList<store::Backup> m_backups;
    bool m_restored = false;
};
