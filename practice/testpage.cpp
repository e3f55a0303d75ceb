#include "practice/testpage.h"

#include <QHeaderView>
#include <QHideEvent>
#include <QTableWidgetItem>
#include <QTimer>
#include <array>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/longtext.h"
#include "platform/picture.h"
#include "practice/logic/grading.h"
#include "practice/logic/question.h"
#include "practice/logic/selection.h"
#include "practice/logic/state.h"
#include "store/datamodule.h"
#include "ui_testpage.h"

namespace practice {

namespace {

const QColor kNumberColour(71, 196, 255);
const QColor kRightColour(0, 255, 0);
const QColor kWrongColour(255, 0, 0);

}  // namespace

Qt::Alignment AdvStringGrid1GetAlignment(int, int) { return Qt::AlignCenter; }

std::optional<QColor> AdvStringGrid1GetCellColor(int row, int column) {
    if (row >= 1 && column == 0) return kNumberColour;
    return std::nullopt;
}

void setGridCell(QTableWidget* grid, int row, int column, const QString& text, std::optional<QColor> colour) {
    auto* item = grid->item(row, column);
    // A new cell is filled before it joins the grid: each change of a cell
    // in the grid notifies the view, which costs seconds over the 800,000
    // cells of a ranking of every result.
    const bool fresh = !item;
    if (fresh) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    item->setText(text);
    item->setTextAlignment(AdvStringGrid1GetAlignment(row + 1, column));
    if (!colour) colour = AdvStringGrid1GetCellColor(row + 1, column);
    if (colour)
        item->setForeground(*colour);
    else
        item->setData(Qt::ForegroundRole, QVariant());
    if (fresh) grid->setItem(row, column, item);
}

TestPage::TestPage(PracticeState& state, store::DataModule& dm, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::TestPage>()),
      m_state(state),
      m_dm(dm),
      tmr2(new QTimer(this)),
      tmr3(new QTimer(this)) {
    ui->setupUi(this);
    placeNumberInGap();
    tmr2->setObjectName(QStringLiteral("tmr2"));
    tmr3->setObjectName(QStringLiteral("tmr3"));
    tmr2->setInterval(1000);
    tmr3->setInterval(1000);

    auto* grid = ui->AdvStringGrid1;
    grid->setColumnWidth(0, 42);
    grid->setColumnWidth(1, 40);
    grid->horizontalHeader()->setDefaultAlignment(AdvStringGrid1GetAlignment(0, 0));
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->setRowCount(0);

    using platform::onSignal;
    onSignal(ui->MlSkinButton6, &QPushButton::clicked, this, &TestPage::MlSkinButton6Click);
    onSignal(ui->MlSkinButton5, &QPushButton::clicked, this, &TestPage::MlSkinButton5Click);
    onSignal(ui->MlSkinButton7, &QPushButton::clicked, this, &TestPage::MlSkinButton7Click);
    onSignal(tmr2, &QTimer::timeout, this, &TestPage::tmr2Timer);
    onSignal(tmr3, &QTimer::timeout, this, &TestPage::tmr3Timer);
    connect(grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        platform::guarded(this, [&] { AdvStringGrid1ClickCell(row + 1, column); });
    });
    // Nothing to confirm or submit until a test starts.
    lockAnswers(true);
}

TestPage::~TestPage() = default;

void TestPage::placeNumberInGap() {
    // The number sits in the blanks of "第     题", whatever the font.
    const QFontMetrics fm(ui->MlSkinLabel24->font());
    const QString caption = ui->MlSkinLabel24->text();
    const int left = fm.horizontalAdvance(caption.left(1));
    const int gap = fm.horizontalAdvance(caption) - left - fm.horizontalAdvance(caption.right(1));
    const int width = qMax(gap, QFontMetrics(ui->MlSkinLabel23->font()).horizontalAdvance(QStringLiteral("999")));
    ui->MlSkinLabel23->setGeometry(left + (gap - width) / 2, 0, width, ui->MlSkinLabel24->height());
    ui->MlSkinLabel23->raise();
}

QString TestPage::cj(double right, double count) const { return practice::cj(right, count); }

bool TestPage::startTest(const QString& countText, const QString& timeText, const std::function<void()>& showPage) {
    const TestStart start = checkTestStart(countText, timeText, m_state.total);
    if (!start.problem.isEmpty()) {
        platform::inform(this, start.problem, platform::Icon::Success);
        return false;
    }

    if (showPage) showPage();
    m_state.starttick = platform::tickCount();
    tmr3->start();
    tmr2->start();

    // `ids` holds `total` entries; never draw more than it has.
    m_state.n = qMin(start.n, int(m_state.ids.size()));
    auto* grid = ui->AdvStringGrid1;
    grid->clearContents();
    grid->setRowCount(m_state.n);
    for (int k = 1; k <= m_state.n; ++k) {
        setGridCell(grid, k - 1, 0, QString::number(k));
        setGridCell(grid, k - 1, 1, QStringLiteral("*"));
    }

    m_state.testans.clear();
    m_optionOrders.clear();
    m_state.picked.clear();
    m_state.cur = 0;
    m_state.rightnum = 0;
    m_state.wrongnum = 0;

    m_state.testsecs = start.testsecs;
    // A range of 0..0 would turn the bar into a busy indicator.
    ui->MlSkinProgressBar1->setRange(0, qMax(1, m_state.testsecs));
    ui->MlSkinProgressBar1->setValue(m_state.testsecs);
    // The clock shows the new test's time from the start: a test submitted
    // before the first tick must not store the previous test's time.
    ui->MlSkinLabel25->setText(platform::formatElapsed(0));
    ui->MlSkinButton5->setEnabled(false);
    m_running = true;
    lockAnswers(false);

    m_state.picked = getrandom(m_state.n, m_state.ids);
    loadks();
    return true;
}

void TestPage::loadks() {
    m_state.stdans.clear();
    ui->MlSkinMemo4->clear();
    const std::array optionLabels{ui->MlSkinLabel22, ui->MlSkinLabel21, ui->MlSkinLabel20, ui->MlSkinLabel3};
    const std::array boxes{ui->MlSkinCheckBox5, ui->MlSkinCheckBox6, ui->MlSkinCheckBox7, ui->MlSkinCheckBox8};
    for (auto* label : optionLabels) platform::setLabelText(label, QString());
    for (auto* box : boxes) box->setChecked(false);
    ui->Image1->clear();
    m_state.optpos = 0;

    if (m_state.cur < 0 || m_state.cur >= m_state.picked.size() || m_state.cur >= m_state.n) return;

    ui->MlSkinLabel23->setText(QString::number(m_state.cur + 1));
    emit progressText(QStringLiteral("当前测试题量: %1 / %2").arg(m_state.cur + 1).arg(m_state.n));
    if (m_state.cur < ui->AdvStringGrid1->rowCount()) ui->AdvStringGrid1->selectRow(m_state.cur);

    const QString& id = m_state.picked[m_state.cur];
    const store::Question row = m_dm.bank(m_state.idstr).read(id, m_state.rowidOf(id)).value_or(store::Question{});
    const bool trueFalse = row.type == QStringLiteral("判断题");
    const int number = m_state.cur + 1;
    // A question keeps the option order of its first showing for the whole
    // test: its record holds displayed letters, which must still name the
    // same options when the student comes back to it.
    const int options = trueFalse ? 2 : 4;
    auto order = m_optionOrders.constFind(number);
    if (order == m_optionOrders.cend() || order->size() != options) {
        order = m_optionOrders.insert(number, trueFalse ? getrandom(2, {QStringLiteral("A"), QStringLiteral("B")})
                                                        : getrandom(4, {QStringLiteral("A"), QStringLiteral("B"),
                                                                        QStringLiteral("C"), QStringLiteral("D")}));
    }
    m_state.optorder = *order;
    const ShownQuestion shown = mapQuestion(row, m_state.optorder);

    // Answers go by the whole type; the label shows what fits.
    m_typeLabel = shown.typeLabel;
    ui->MlSkinLabel26->setText(QLatin1Char('(') + platform::shortened(row.type, platform::kTypeChars) +
                               QLatin1Char(')'));
    ui->MlSkinCheckBox7->setVisible(!shown.trueFalse);
    ui->MlSkinCheckBox8->setVisible(!shown.trueFalse);
    platform::setMemoText(ui->MlSkinMemo4, row.stem);
    for (int i = 0; i < 4; ++i) platform::setLabelText(optionLabels[i], shown.optionText[i]);
    m_state.optpos = int(m_state.optorder.size());
    m_state.stdans = shown.stdans;

    if (!row.picture.isEmpty()) platform::showStoredPicture(this, ui->Image1, row.picture);
}

void TestPage::MlSkinButton6Click() {
    if (!m_running) return;
    bool ok = false;
    const int k = ui->MlSkinLabel23->text().toInt(&ok);
    if (!ok || k < 1 || k > m_state.n) return;
    setGridCell(ui->AdvStringGrid1, k - 1, 1, QString());

    const std::array ticked{ui->MlSkinCheckBox5->isChecked(), ui->MlSkinCheckBox6->isChecked(),
                            ui->MlSkinCheckBox7->isChecked(), ui->MlSkinCheckBox8->isChecked()};
    const QString answer = answerText(m_typeLabel, ticked);
    ui->MlSkinButton5->setEnabled(true);
    recordAnswer(m_state, {k, answer, answer == m_state.stdans});
}

void TestPage::MlSkinButton5Click() {
    ui->MlSkinButton5->setEnabled(false);
    if (m_state.cur < m_state.n - 1) {
        ++m_state.cur;
        loadks();
    }
}

void TestPage::AdvStringGrid1ClickCell(int row, int) {
    if (row < 1 || row > ui->AdvStringGrid1->rowCount()) return;
    const auto* item = ui->AdvStringGrid1->item(row - 1, 0);
    bool ok = false;
    const int number = item ? item->text().toInt(&ok) : 0;
    if (!ok || number < 1 || number > m_state.n) return;

    m_state.cur = number - 1;
    loadks();
    if (const auto record = recordOf(m_state.testans, number)) {
        const std::array boxes{ui->MlSkinCheckBox5, ui->MlSkinCheckBox6, ui->MlSkinCheckBox7, ui->MlSkinCheckBox8};
        for (int i = 0; i < 4; ++i) {
            if (record->answer.contains(QChar(u'A' + i))) boxes[i]->setChecked(true);
        }
    }
}

void TestPage::tmr2Timer() {
    if (m_state.testsecs > 0) {
        --m_state.testsecs;
        ui->MlSkinProgressBar1->setValue(m_state.testsecs);
    }
    if (m_state.testsecs == 0) endTest(true);
}

void TestPage::tmr3Timer() {
    // A signed 32-bit difference keeps the clock right across a wrap of the tick count.
    const qint32 elapsed = qint32(platform::tickCount() - m_state.starttick);
    ui->MlSkinLabel25->setText(platform::formatElapsed(elapsed));
}

void TestPage::MlSkinButton7Click() { endTest(false); }

void TestPage::MlSkinTabSheet3Hide() {
    tmr2->stop();
    tmr3->stop();
}

void TestPage::hideEvent(QHideEvent* event) {
    // Minimising the window hides the page spontaneously; only leaving the
    // page for another one abandons the test.
    if (!event->spontaneous()) MlSkinTabSheet3Hide();
    QWidget::hideEvent(event);
}

void TestPage::jjxs() {
    for (const QString& entry : std::as_const(m_state.testans)) {
        const auto record = parseRecord(entry);
        if (!record || record->number < 1 || record->number > m_state.n) continue;
        if (record->right)
            setGridCell(ui->AdvStringGrid1, record->number - 1, 1, QStringLiteral("√"), kRightColour);
        else
            setGridCell(ui->AdvStringGrid1, record->number - 1, 1, QStringLiteral("X"), kWrongColour);
    }
}

void TestPage::endTest(bool timedOut) {
    if (!m_running) return;
    tmr3->stop();
    tmr2->stop();
    const QString rating = cj(m_state.rightnum, m_state.n);
    const store::ResultRow row{
        m_state.name, m_state.idstr, m_state.n, rating, m_state.rightnum, m_state.wrongnum, ui->MlSkinLabel25->text()};
    if (!timedOut) jjxs();
    // A failing insert ends here with the error report; the test stays open
    // so that "交 卷" can store it again.
    m_dm.results().add(row);
    m_running = false;
    lockAnswers(true);
    if (timedOut) {
        jjxs();
        platform::inform(this, timeoutMessage(m_state.n, m_state.rightnum, m_state.wrongnum, rating),
                         platform::Icon::Success);
    }
}

void TestPage::lockAnswers(bool locked) {
    ui->MlSkinButton6->setEnabled(!locked);
    ui->MlSkinButton7->setEnabled(!locked);
}

}  // namespace practice
