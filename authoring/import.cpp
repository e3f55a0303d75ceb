#include "authoring/import.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStyle>

#include "authoring/banklist.h"
#include "authoring/logic/excel.h"
#include "basics/text.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/link.h"
#include "store/backup.h"
#include "store/datamodule.h"
#include "ui_import.h"

namespace {

// The bar and the counter are repainted this often, not after every row,
// so that showing the progress costs the import next to nothing.
constexpr qint64 kRepaintMs = 50;

const QString kFilter = QStringLiteral("EXCEL文件(.xlsx;.xls) (*.xlsx *.xls)");

}  // namespace

Tfrmimport::Tfrmimport(store::DataModule& dataModule, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tfrmimport>()), m_dataModule(dataModule) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(385, 382);
    ui->AdvProgress1->hide();
    ui->Label5->hide();

    m_browse =
        ui->AdvFileNameEdit1->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    m_browse->setObjectName(QStringLiteral("AdvFileNameEdit1Browse"));
    m_browse->setToolTip(QStringLiteral("浏览..."));
    platform::onLinkClick(ui->MlSkinLabel2, this, &Tfrmimport::MlSkinLabel2Click);

    platform::onSignal(m_browse, &QAction::triggered, this, &Tfrmimport::browse);
    platform::onSignal(ui->AdvFileNameEdit1, &QLineEdit::textChanged, this, &Tfrmimport::AdvFileNameEdit1Change);
    platform::onSignal(ui->MlSkinButton1, &QPushButton::clicked, this, &Tfrmimport::MlSkinButton1Click);
    platform::guarded(this, [this] { FormCreate(); });
}

Tfrmimport::~Tfrmimport() = default;

void Tfrmimport::FormCreate() { authoring::fillBankList(ui->cbb2, m_dataModule.catalogue()); }

bool Tfrmimport::listfind(const QString& name) const { return authoring::listfind(ui->cbb2, name); }

void Tfrmimport::browse() {
    const QString path = platform::openFileName(this, QStringLiteral("打开"), kFilter);
    if (!path.isEmpty()) ui->AdvFileNameEdit1->setText(path);
}

void Tfrmimport::AdvFileNameEdit1Change() {
    const QString path = ui->AdvFileNameEdit1->text();
    // A path still being typed names no file yet: nothing to read or report.
    if (!QFileInfo(path).isFile()) return;
    const QStringList names = authoring::worksheetNames(path);
    // The list shows the worksheets of this workbook only, so that no name
    // of an earlier workbook can be imported from this one by mistake.
    ui->cbb1->clear();
    ui->cbb1->addItems(names);
    if (ui->cbb1->count() > 0) ui->cbb1->setCurrentIndex(0);
}

void Tfrmimport::MlSkinLabel2Click() { authoring::addBankThroughPrompt(this, ui->cbb2, m_dataModule.catalogue()); }

void Tfrmimport::MlSkinButton1Click() {
    if (m_running) return;
    if (ui->cbb2->currentText().isEmpty()) {
        platform::inform(this, QStringLiteral("请选择题库..."), platform::Icon::Information);
        return;
    }
    const QString bank = basics::trim(ui->cbb2->currentText());
    const QString sheet = basics::trim(ui->cbb1->currentText());
    const QString path = ui->AdvFileNameEdit1->text();
    const auto mode = ui->mlsknrdbx1->isChecked() ? authoring::ImportMode::EmptyFirst : authoring::ImportMode::Append;
    // Emptying a bank is kept undoable by a backup; without one it is not done.
    if (mode == authoring::ImportMode::EmptyFirst) {
        try {
            store::backupDatabase(m_dataModule.db(), QStringLiteral("清空导入前"));
        } catch (const store::DbError& e) {
            platform::inform(this, e.message(), platform::Icon::Error);
            return;
        }
    }

    setRunning(true);
    ui->AdvProgress1->setValue(0);
    ui->Label5->clear();
    ui->AdvProgress1->show();
    ui->Label5->show();
    // Repainted by the clock, not by the rows: a workbook that does not say
    // how many rows it holds makes every row look like the last one read.
    QElapsedTimer sinceRepaint;
    bool first = true;
    const auto repaint = [&](const QString& text, int current, int count) {
        if (!first && sinceRepaint.isValid() && sinceRepaint.elapsed() < kRepaintMs) return;
        first = false;
        showProgress(text, current, count);
        // Lets the bar and the counter repaint; the window refuses closing
        // and a second import meanwhile.
        QCoreApplication::processEvents();
        sinceRepaint.start();
    };
    int total = 0;
    try {
        const int rows = authoring::importSheet(
            m_dataModule.catalogue(), path, sheet, bank, mode,
            [&](int current, int count) {
                total = count;
                repaint(QStringLiteral("已读取 %1 / %2 条记录"), current, count);
            },
            [&](int written) { repaint(QStringLiteral("已导入 %1 / %2 条记录"), written, total); });
        showProgress(QStringLiteral("已导入 %1 / %2 条记录"), rows, rows);
    } catch (const std::exception& e) {
        setRunning(false);
        // The import ran in one transaction: nothing of it was kept, and the
        // counter must not claim otherwise.
        ui->Label5->setText(QStringLiteral("未导入任何记录"));
        platform::inform(this, QStringLiteral("导入失败!\r\n") + authoring::errorText(e), platform::Icon::Information);
        return;
    }
    ui->AdvProgress1->hide();
    ui->Label5->hide();
    setRunning(false);
    platform::inform(this, QStringLiteral("导入成功"), platform::Icon::Information);
}

void Tfrmimport::showProgress(const QString& text, int current, int count) {
    ui->AdvProgress1->setMaximum(std::max(count, 1));
    ui->AdvProgress1->setValue(std::min(current, std::max(count, 1)));
    ui->Label5->setText(text.arg(current).arg(count));
}

void Tfrmimport::setRunning(bool running) {
    m_running = running;
    ui->grpSource->setEnabled(!running);
    ui->grpTarget->setEnabled(!running);
    ui->MlSkinButton1->setEnabled(!running);
}

void Tfrmimport::closeEvent(QCloseEvent* event) {
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Tfrmimport::reject() {
    if (m_running) return;
    QDialog::reject();
}
