/*
 * Shows the stored test results in a modal window, lets the teacher narrow them by student and
 * bank, clears one student's results and exports the table to an .xlsx file. The rows and the
 * filter live in an authoring::ResultsTable; the model holds a copy of the rows that pass, and the
 * grid draws from that copy. After a filter change or a clear, showTable brings the combo boxes,
 * the filter, the grid and the summary back into step. Results are read from the database before
 * the window opens and again after a clear, not when the filter changes.
 */
#include "authoring/results.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableView>

#include "authoring/logic/excel.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "store/database.h"
#include "store/datamodule.h"
#include "store/results.h"
#include "ui_results.h"

namespace {

// Captions only: these entries carry an empty string as item data, and the filter is set from the
// data, never from the caption.
const QString kEveryone = QStringLiteral("(全部学员)");
const QString kEveryBank = QStringLiteral("(全部题库)");

// Refills `box` with "every" and `values`, keeping the choice when it is
// still there.
void refill(QComboBox* box, const QString& every, const QStringList& values, const QString& chosen) {
    // Without the blocker, clear() and addItem() would emit currentIndexChanged and run
    // filterChanged, which calls showTable and so comes back here while the box is half filled.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(every, QString());
    for (const QString& value : values) box->addItem(value, value);
    // findData gives -1 when the chosen value has gone from the list; the box then falls back to
    // entry 0, "every".
    const int at = box->findData(chosen);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

}  // namespace

// The rows shown, as a view's model: a grid of 100,000 results costs no
// widget per cell.
class ResultsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The reset makes the view drop its current index along with the old rows, so no row is picked
    // after a refresh until the user clicks one.
    void setRows(QList<QStringList> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const QList<QStringList>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(store::resultColumns().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // A row with fewer cells than there are columns shows blanks, since value() returns an
        // empty string past the end.
        if (!index.isValid() || index.row() >= m_rows.size()) return {};
        if (role == Qt::DisplayRole) return m_rows[index.row()].value(index.column());
        // The numbers align right.
        if (role == Qt::TextAlignmentRole && (index.column() == 2 || index.column() == 4 || index.column() == 5))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return store::resultColumns().value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    QList<QStringList> m_rows;
};

// `dataModule` may be null: the results can then be viewed and exported, but the clear button is
// disabled. The model is a child of the dialog, which deletes it.
TdlgResults::TdlgResults(store::DataModule* dataModule, authoring::ResultsTable table, QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TdlgResults>()),
      m_model(new ResultsModel(this)),
      m_dataModule(dataModule),
      m_table(std::move(table)) {
    ui->setupUi(this);
    ui->gridResults->setModel(m_model);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (m_dataModule && m_dataModule->isServer())
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + m_dataModule->path());
    ui->gridResults->verticalHeader()->setVisible(false);
    ui->gridResults->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ui->gridResults->horizontalHeader()->setStretchLastSection(true);
    connect(ui->cmbResultsStudent, &QComboBox::currentIndexChanged, this, &TdlgResults::filterChanged);
    connect(ui->cmbResultsBank, &QComboBox::currentIndexChanged, this, &TdlgResults::filterChanged);
    platform::onSignal(ui->btnClearResults, &QPushButton::clicked, this, &TdlgResults::btnClearResultsClick);
    platform::onSignal(ui->btnExportResults, &QPushButton::clicked, this, &TdlgResults::btnExportResultsClick);
    connect(ui->btnCloseResults, &QPushButton::clicked, this, &QDialog::close);
    ui->btnClearResults->setEnabled(m_dataModule != nullptr);
    showTable();
}

TdlgResults::~TdlgResults() = default;

// Expects m_table to hold the wanted filter already. The filter is set again from the boxes after
// the refill because a box may have fallen back to "every"; otherwise the grid would still be
// filtered by a value the box no longer shows.
void TdlgResults::showTable() {
    refill(ui->cmbResultsStudent, kEveryone, m_table.students(), m_table.student());
    refill(ui->cmbResultsBank, kEveryBank, m_table.banks(), m_table.bank());
    m_table.setFilter(ui->cmbResultsStudent->currentData().toString(), ui->cmbResultsBank->currentData().toString());
    m_model->setRows(m_table.shown());
    // Fitting the columns measures cell contents, so it is limited by size: 1000 rows are fitted,
    // 1001 keep the widths they have.
    if (m_model->rowCount() <= 1000) ui->gridResults->resizeColumnsToContents();
    ui->lblResultsSummary->setText(
        QStringLiteral("共 %1 条成绩,显示 %2 条。").arg(m_table.rows().size()).arg(m_model->rowCount()));
}

void TdlgResults::filterChanged() {
    // Must come before showTable, which selects the box entries from m_table's filter and would
    // otherwise undo the choice just made.
    m_table.setFilter(ui->cmbResultsStudent->currentData().toString(), ui->cmbResultsBank->currentData().toString());
    showTable();
}

QString TdlgResults::chosenStudent() const {
    // The student of the filter, else the student of the row picked in the grid.
    if (!m_table.student().isEmpty()) return m_table.student();
    // With no current cell the row is -1, and the result is an empty string, which the caller
    // takes as nobody chosen.
    const int row = ui->gridResults->currentIndex().row();
    return row >= 0 && row < m_model->rows().size() ? m_model->rows()[row][0] : QString();
}

void TdlgResults::btnClearResultsClick() {
    if (!m_dataModule) return;
    const QString student = chosenStudent();
    if (student.isEmpty()) {
        platform::inform(this, QStringLiteral("请先选择要清空成绩的学员!"), platform::Icon::Information);
        return;
    }
    // Counted before the deletion because the closing message needs the number after m_table has
    // been replaced.
    const int count = m_table.countOf(student);
    if (!platform::askYesNo(this, authoring::clearResultsQuestion(student, count))) return;
    try {
        // Only the student is passed, so the bank filter on screen does not limit what is cleared.
        m_dataModule->results().clear(student);
        m_table = authoring::ResultsTable::read(m_dataModule->results());
    } catch (const store::DbError& e) {
        platform::inform(this, QStringLiteral("清空成绩失败!\r\n") + e.message(), platform::Icon::Error);
        return;
    }
    // The newly read table takes its bank from the box, while the student filter is dropped
    // because that student's results have just been cleared.
    m_table.setFilter(QString(), ui->cmbResultsBank->currentData().toString());
    showTable();
    platform::inform(this, QStringLiteral("已清空学员“%1”的 %2 条成绩。").arg(student).arg(count),
                     platform::Icon::Success);
}

void TdlgResults::btnExportResultsClick() {
    const QString path = platform::saveFileName(this, QStringLiteral("导出成绩"),
                                                QStringLiteral("EXCEL文件(.xlsx) (*.xlsx)"), QStringLiteral("xlsx"));
    // An empty path means no file was chosen; nothing is written and no message appears.
    if (path.isEmpty()) return;
    try {
        m_table.exportTo(path);
    } catch (const std::exception& e) {
        platform::inform(this, QStringLiteral("导出失败!\r\n") + authoring::errorText(e), platform::Icon::Error);
        return;
    }
    platform::inform(this, QStringLiteral("导出成功!"), platform::Icon::Success);
}

namespace authoring {

// Reads first, so a database error gives a message and no window opens. exec() blocks until the
// dialog closes, so the pointer to `dataModule` is used only during this call.
void resultsWithDialog(QWidget* parent, store::DataModule& dataModule) {
    ResultsTable table;
    try {
        table = ResultsTable::read(dataModule.results());
    } catch (const store::DbError& e) {
        platform::inform(parent, QStringLiteral("无法读取成绩!\r\n") + e.message(), platform::Icon::Error);
        return;
    }
    TdlgResults dlg(&dataModule, std::move(table), parent);
    dlg.exec();
}

}  // namespace authoring
