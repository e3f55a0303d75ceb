/*
 * Shows practice results in a grid that can be sorted by its column headers. The links and the
 * spin edit lead to showView(), which reads the rows through the login and hands them to loadcj()
 * for the model. Header clicks sort only the proxy between model and grid, so the rows keep their
 * read order underneath. The page remembers the sorted column and direction itself, and every load
 * resets the column.
 */
#include "practice/rankingpage.h"

#include <QHeaderView>
#include <QSpinBox>

#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/link.h"
#include "practice/grids.h"
#include "practice/logic/login.h"
#include "ui_rankingpage.h"

namespace practice {

namespace {

// One width per grid column; the constructor's loop counts to eight and has to change with this
// list.
constexpr int kColumnWidths[] = {97, 128, 131, 64, 68, 68, 121, 189};
constexpr int kRowHeight = 25;

}  // namespace

RankingPage::RankingPage(const Login& login, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::RankingPage>()),
      m_login(login),
      m_model(new RankingModel(this)),
      m_sorted(new RankingSortProxy(this)) {
    ui->setupUi(this);
    m_sorted->setSourceModel(m_model);
    auto* grid = ui->AdvStringGrid2;
    grid->setModel(m_sorted);
    for (int c = 0; c < 8; ++c) grid->setColumnWidth(c, kColumnWidths[c]);
    auto* header = grid->horizontalHeader();
    header->setFixedHeight(kRowHeight);
    header->setDefaultAlignment(AdvStringGrid1GetAlignment(0, 0));
    header->setSectionsClickable(true);
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Every row is as high as the others: the view need not measure them.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { platform::guarded(this, [&] { headerClicked(column); }); });

    placeSpinInGap();

    platform::onLinkClick(ui->MlSkinLabel28, this, &RankingPage::MlSkinLabel28Click);
    platform::onLinkClick(ui->MlSkinLabel29, this, &RankingPage::MlSkinLabel29Click);
    platform::onLinkClick(ui->MlSkinLabel30, this, &RankingPage::MlSkinLabel30Click);
    // Connected after setupUi(), so the initial value set there doesn't already read results.
    connect(ui->MlSkinSpinEdit1, &QSpinBox::valueChanged, this,
            [this] { platform::guarded(this, [&] { MlSkinSpinEdit1Change(); }); });
}

RankingPage::~RankingPage() = default;

// Needs the caption, font and sizes from setupUi(). If the first three characters measure 42
// pixels, the label becomes 46 wide and the spin edit starts at 46.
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
    // QRect::right() is the last pixel inside, so one is added to get the full width.
    ui->limitBox->setMinimumWidth(ui->limitUnit->geometry().right() + 1);
}

void RankingPage::showAllStudents() { MlSkinLabel29Click(); }

void RankingPage::MlSkinLabel28Click() { showView(store::RankingView::CurrentStudent); }

void RankingPage::MlSkinLabel29Click() { showView(store::RankingView::AllStudents); }

// Refused before the question is asked when the teacher clears the results. After clearing, the
// view is read again so that the grid shows what is stored now.
void RankingPage::MlSkinLabel30Click() {
    if (m_login.teacherClearsResults()) {
        platform::inform(this, QStringLiteral("服务器模式下,成绩由教师清空"));
        return;
    }
    if (!platform::askYesNo(this, QStringLiteral("是否清空当前学员的成绩?"))) return;
    m_login.clearResults();
    MlSkinLabel28Click();
}

// A new limit shows the current student's results, even if those of all students were on view.
void RankingPage::MlSkinSpinEdit1Change() { MlSkinLabel28Click(); }

void RankingPage::showView(store::RankingView view) {
    // Read fully before touching the grid: a failing statement leaves the
    // grid as it was. The limit N is the student's input.
    loadcj(m_login.results(view, ui->MlSkinSpinEdit1->value()));
}

void RankingPage::loadcj(store::RankingRows rows) {
    // Column -1 puts the proxy back to the model's order, so new rows appear as they were read
    // instead of under the last sort.
    m_sorted->sort(-1);
    m_model->setRows(std::move(rows));
    // No column counts as sorted now, so the next click on any header starts ascending.
    m_sortColumn = -1;
    ui->AdvStringGrid2->horizontalHeader()->setSortIndicatorShown(false);
}

SortStyle RankingPage::AdvStringGrid2GetFormat(int column) const { return rankingColumnStyle(column); }

// Clicks on one header alternate: ascending, descending, ascending. Another column starts
// ascending again.
void RankingPage::headerClicked(int column) {
    const Qt::SortOrder order =
        column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortByColumn(column, order);
}

void RankingPage::sortByColumn(int column, Qt::SortOrder order) {
    // Without results, or for a column outside the model, nothing changes: neither the remembered
    // sort nor the indicator.
    if (m_model->resultCount() < 1 || column < 0 || column >= m_model->columnCount()) return;
    m_sorted->sort(column, order);
    m_sortColumn = column;
    m_sortOrder = order;
    auto* header = ui->AdvStringGrid2->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, order);
}

}  // namespace practice
