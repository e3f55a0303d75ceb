/*
 * Shows the result of an integrity check on the open database together with its list of backups,
 * and restores one bank or the whole file from the chosen backup. The table and m_backups share
 * their row numbers, so the row selected in the table is the index of the backup that is used.
 * Selecting a row reads that backup's banks into the combo box and decides which restore buttons
 * are enabled. A restore asks first, sets m_restored for the caller to read after closing, then
 * lists the backups again.
 */
#include "authoring/checkdb.h"

#include <QDir>
#include <QHeaderView>
#include <QLocale>

#include "authoring/logic/banks.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/programfolder.h"
#include "store/datamodule.h"
#include "ui_checkdb.h"

namespace {

// Used in the table and in both questions, so the time being confirmed reads exactly like the
// chosen row, for example 2024-03-05 07:08:09.
QString when(const store::Backup& backup) { return backup.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

}  // namespace

Tfrmcheckdb::Tfrmcheckdb(store::DataModule& dataModule, const QString& bank, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tfrmcheckdb>()), m_dataModule(dataModule), m_bank(bank) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui->tblBackups->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ui->tblBackups->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    connect(ui->tblBackups, &QTableWidget::itemSelectionChanged, this,
            [this] { platform::guarded(this, [this] { tblBackupsSelect(); }); });
    platform::onSignal(ui->btnRestoreBank, &QPushButton::clicked, this, &Tfrmcheckdb::btnRestoreBankClick);
    platform::onSignal(ui->btnRestoreAll, &QPushButton::clicked, this, &Tfrmcheckdb::btnRestoreAllClick);
    platform::onSignal(ui->btnBackupNow, &QPushButton::clicked, this, &Tfrmcheckdb::btnBackupNowClick);
    connect(ui->btnCloseCheckDb, &QPushButton::clicked, this, &QDialog::accept);
    platform::guarded(this, [this] { FormCreate(); });
}

Tfrmcheckdb::~Tfrmcheckdb() = default;

void Tfrmcheckdb::FormCreate() {
    const QStringList problems = store::integrityProblems(m_dataModule.db());
    // At most the first five problems are shown: with twelve, the label gets five lines and leaves
    // out seven.
    ui->lblIntegrity->setText(problems.isEmpty()
                                  ? QStringLiteral("数据库检查完毕,没有发现问题。")
                                  : QStringLiteral("数据库文件有损坏:\n%1\n请从下面的备份中恢复(先选最近的备份)。")
                                        .arg(problems.mid(0, 5).join(QLatin1Char('\n'))));
    listBackups();
}

void Tfrmcheckdb::listBackups() {
    // m_backups is replaced before the table changes, because a selection signal raised while the
    // rows are filled already indexes into it.
    m_backups = store::backups(m_dataModule.db().path());
    ui->tblBackups->setRowCount(int(m_backups.size()));
    const QLocale locale(QLocale::Chinese, QLocale::China);
    for (int row = 0; row < m_backups.size(); ++row) {
        const store::Backup& backup = m_backups[row];
        ui->tblBackups->setItem(row, 0, new QTableWidgetItem(when(backup)));
        ui->tblBackups->setItem(row, 1, new QTableWidgetItem(backup.reason));
        ui->tblBackups->setItem(row, 2, new QTableWidgetItem(locale.formattedDataSize(backup.bytes)));
    }
    // selectRow emits no signal when row 0 is selected already, and an empty list selects nothing.
    // The direct call below therefore refreshes the combo box and buttons in these cases too.
    if (!m_backups.isEmpty()) ui->tblBackups->selectRow(0);
    tblBackupsSelect();
}

void Tfrmcheckdb::tblBackupsSelect() {
    ui->cbbRestoreBank->clear();
    const int row = ui->tblBackups->currentRow();
    // The current row can outlive the selection, so both are checked; without a selection the two
    // restore buttons stay disabled.
    const bool any = row >= 0 && row < m_backups.size() && ui->tblBackups->selectionModel()->hasSelection();
    ui->btnRestoreAll->setEnabled(any);
    // Off until the banks have been read: a backup that fails to open, or that holds no banks,
    // leaves the button disabled.
    ui->btnRestoreBank->setEnabled(false);
    if (!any) return;
    QStringList banks;
    try {
        banks = store::banksIn(m_backups[row].path);
    } catch (const store::DbError& e) {
        ui->cbbRestoreBank->setToolTip(e.message());
        return;
    }
    ui->cbbRestoreBank->addItems(banks);
    if (banks.contains(m_bank)) ui->cbbRestoreBank->setCurrentText(m_bank);
    ui->btnRestoreBank->setEnabled(!banks.isEmpty());
}

const store::Backup* Tfrmcheckdb::chosen() {
    const int row = ui->tblBackups->currentRow();
    if (row < 0 || row >= m_backups.size()) {
        platform::inform(this, QStringLiteral("请先选择一个备份。"), platform::Icon::Information);
        return nullptr;
    }
    // Points into m_backups, so it is valid only until listBackups() fills that list again.
    // Callers finish with it before they refresh.
    return &m_backups[row];
}

void Tfrmcheckdb::btnRestoreBankClick() {
    const store::Backup* backup = chosen();
    const QString bank = ui->cbbRestoreBank->currentText();
    if (!backup || bank.isEmpty()) return;
    if (!platform::askYesNo(this, QStringLiteral("确定用 %1 的备份恢复题库“%2”吗?\n题库中现有的题目将换成备份中的题目,"
                                                 "其他题库和成绩记录不变(恢复前会先备份当前数据库)。")
                                      .arg(when(*backup), bank)))
        return;
    int count = 0;
    const QStringList problems =
        authoring::restoreBankFromBackup(m_dataModule.db(), platform::dataFolder(), backup->path, bank, &count);
    // Reached also when problems were returned, since questions may have been replaced by then; an
    // exception from the restore skips it.
    m_restored = true;
    listBackups();
    QString text = QStringLiteral("已恢复题库“%1”,共 %2 道题。").arg(bank).arg(count);
    if (!problems.isEmpty()) text += QLatin1Char('\n') + problems.join(QLatin1Char('\n'));
    platform::inform(this, text, problems.isEmpty() ? platform::Icon::Success : platform::Icon::Error);
}

void Tfrmcheckdb::btnRestoreAllClick() {
    const store::Backup* backup = chosen();
    if (!backup) return;
    if (!platform::askYesNo(this,
                            QStringLiteral("确定用 %1 的备份恢复整个数据库吗?\n所有题库和成绩记录都将回到那时的样子"
                                           "(当前的数据库会先另存为一份备份)。")
                                .arg(when(*backup))))
        return;
    authoring::restoreWholeDatabase(m_dataModule.db(), backup->path);
    m_restored = true;
    // The whole file was replaced, so the integrity check runs again here, where restoring a
    // single bank refreshes just the list.
    FormCreate();
    platform::inform(this, QStringLiteral("已恢复整个数据库。"), platform::Icon::Success);
}

void Tfrmcheckdb::btnBackupNowClick() {
    const QString path = store::backupDatabase(m_dataModule.db(), QStringLiteral("手动备份"));
    listBackups();
    platform::inform(this, QStringLiteral("已备份到 %1").arg(QDir::toNativeSeparators(path)), platform::Icon::Success);
}
