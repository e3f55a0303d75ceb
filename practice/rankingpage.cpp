#include "practice/rankingpage.h"

#include <QHeaderView>
#include <QSpinBox>

#include "platform/dialogs.h"
#include "platform/link.h"
#include "platform/guard.h"
#include "practice/logic/state.h"
#include "practice/testpage.h"
#include "store/datamodule.h"
#include "ui_rankingpage.h"

namespace practice {

namespace {

constexpr int kColumnWidths[] = {97, 128, 131, 64, 68, 68, 121, 189};
constexpr int kRowHeight = 25;

}  // namespace

RankingPage::RankingPage(PracticeState& state, store::DataModule& dm, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::RankingPage>()), m_state(state), m_dm(dm) {
    ui->setupUi(this);
    auto* grid = ui->AdvStringGrid2;
    for (int c = 0; c < 8; ++c) grid->setColumnWidth(c, kColumnWidths[c]);
    auto* header = grid->horizontalHeader();
    header->setFixedHeight(kRowHeight);
    header->setDefaultAlignment(AdvStringGrid1GetAlignment(0, 0));
    header->setSectionsClickable(true);
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid->setSortingEnabled(false);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { platform::guarded(this, [&] { headerClicked(column); }); });

    placeSpinInGap();

    platform::onLinkClick(ui->MlSkinLabel28, this, &RankingPage::MlSkinLabel28Click);
    platform::onLinkClick(ui->MlSkinLabel29, this, &RankingPage::MlSkinLabel29Click);
    platform::onLinkClick(ui->MlSkinLabel30, this, &RankingPage::MlSkinLabel30Click);
    connect(ui->MlSkinSpinEdit1, &QSpinBox::valueChanged, this,
            [this] { platform::guarded(this, [&] { MlSkinSpinEdit1Change(); }); });
}

RankingPage::~RankingPage() = default;

void RankingPage::placeSpinInGap() {
    // The spin edit takes the place of the blanks in "显示前      名"; the gap
    // of a few blanks is too narrow for it, so the caption is cut after
    // "显示前" and its last character follows the spin edit.
    const QString caption = ui->MlSkinLabel4->text();
    const QFontMetrics fm(ui->MlSkinLabel4->font());
    const int left = fm.horizontalAdvance(caption.left(3)) + 4;
    const int height = ui->MlSkinLabel4->height();
    ui->MlSkinLabel4->setGeometry(0, 0, left, height);
    ui->MlSkinSpinEdit1->move(left, (height - ui->MlSkinSpinEdit1->height()) / 2);
    ui->limitUnit->setText(caption.right(1));
    ui->limitUnit->setGeometry(left + ui->MlSkinSpinEdit1->width() + 4, 0, fm.horizontalAdvance(caption.right(1)) + 4,
                               height);
    ui->limitBox->setMinimumWidth(ui->limitUnit->geometry().right() + 1);
}

void RankingPage::showAllStudents() { MlSkinLabel29Click(); }

void RankingPage::MlSkinLabel28Click() { showView(store::RankingView::CurrentStudent); }

void RankingPage::MlSkinLabel29Click() { showView(store::RankingView::AllStudents); }

void RankingPage::MlSkinLabel30Click() {
    if (!platform::askYesNo(this, QStringLiteral("是否清空当前学员的成绩?"))) return;
    m_dm.results().clear(m_state.name);
    MlSkinLabel28Click();
}

void RankingPage::MlSkinSpinEdit1Change() { MlSkinLabel28Click(); }

void RankingPage::showView(store::RankingView view) {
    // Read fully before touching the grid: a failing statement leaves the
    // grid as it was.
    loadcj(m_dm.results().ranking(view, m_state.name, ui->MlSkinSpinEdit1->value()));
}

void RankingPage::loadcj(const QList<QStringList>& rows) {
    auto* grid = ui->AdvStringGrid2;
    grid->clearContents();
    grid->setRowCount(int(rows.size()) + 1);
    for (int i = 0; i < rows.size(); ++i) {
        setGridCell(grid, i, 0, QString::number(i + 1));
        for (int c = 0; c < 7; ++c) setGridCell(grid, i, c + 1, c < rows[i].size() ? rows[i][c] : QString());
        grid->setRowHeight(i, kRowHeight);
    }
    m_resultRows = int(rows.size());
    m_sortColumn = -1;
    grid->horizontalHeader()->setSortIndicatorShown(false);
}

SortStyle RankingPage::AdvStringGrid2GetFormat(int column) const { return rankingColumnStyle(column); }

void RankingPage::headerClicked(int column) {
    const Qt::SortOrder order =
        column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortByColumn(column, order);
}

void RankingPage::sortByColumn(int column, Qt::SortOrder order) {
    auto* grid = ui->AdvStringGrid2;
    if (m_resultRows < 1 || column < 0 || column >= grid->columnCount()) return;

    QList<QStringList> rows;
    for (int r = 0; r < m_resultRows; ++r) {
        QStringList row;
        for (int c = 0; c < grid->columnCount(); ++c) {
            const auto* item = grid->item(r, c);
            row.append(item ? item->text() : QString());
        }
        rows.append(row);
    }
    const QList<int> sorted = sortedOrder(rows, column, AdvStringGrid2GetFormat(column), order == Qt::AscendingOrder);
    for (int r = 0; r < sorted.size(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) setGridCell(grid, r, c, rows[sorted[r]][c]);
    }
    m_sortColumn = column;
    m_sortOrder = order;
    grid->horizontalHeader()->setSortIndicatorShown(true);
    grid->horizontalHeader()->setSortIndicator(column, order);
}

}  // namespace practice
