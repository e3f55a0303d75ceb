/*
 * Runs the start page: a summary of the student's study, the list of assigned tests and a manual
 * panel that opens over a button. The page computes no figures beyond a percentage; its owner
 * pushes data in through showToday() and showAssignments(), each of which redraws its part
 * completely and can be called again at any time. The constructor calls both with empty data, so
 * the page is consistent before the first real data arrives. Starting a test, by button or by
 * activating a row, ends in btnStartAssignmentClick(), which emits the chosen assignment.
 */
#include "practice/homepage.h"

#include <QDateTime>
#include <QHeaderView>

#include "platform/guard.h"
#include "platform/pictures.h"
#include "ui_homepage.h"

namespace practice {

namespace {

// The built-in manual, line by line.
const char* const kManual[] = {
    "",
    " 1.设置。",
    "   首先设置练习和测试的一些参数。",
    "   可设置一次练习或测试的题量，答题模式(",
    "顺序、随机、章节、指定)，测试时间。",
    " 2.练习。",
    "   练习按设置的题量、模式在题库中抽取题",
    "目，题目类型可能有单选题、多选题、判断题。",
    "   答题后按确定键即可知道对错，也可以查",
    "看题目分析，知道正确答案。",
    " 3.模拟测试。",
    "   模拟测试按设置的题量和时间在题库中随",
    "机抽取题目，测试中不能查看答案，时间到自动结",
    "束测试，也可手动交卷。",
    "   测试成绩按正确率占总测试题量的百分比",
    "，分别评为满分、优秀、良好、中等、及格、不及",
    "格。",
    "   测试中左边有个题目列表，有*号的为未做",
    "，没有*号已做，可随时点击列表返回相应的题目。",
    "   测试结束列表中会显示每道题的对错。",
    " 4.成绩列表。",
    "   可查看历次测试的成绩(默认只显示前10名)。",
    "    ",
    "   本软件提供出题端，可以自己添加题库，可",
    "以EXCEL导入导出，并支持图片，图片尺寸以",
    "400*260同比例缩放，大小1M以下为佳，否则容易变",
    "形或加载慢。",
    "   数据库中只保存图片路径，格式(八年级科学\\题",
    "目编码.jpg)，图片存放在软件所在文件夹下的题库",
    "同名文件夹下(如软件所在文件夹为D:\\博闻,题",
    "库为八年级科学,图片文件夹即为D:\\博闻\\八年",
    "级科学)。",
    "   如果没有图片，这个图片文件夹可以不存在",
    "。如果需要题库导出给别人，有图片的不要忘了带",
    "上图片文件夹。",
};

}  // namespace

HomePage::HomePage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::HomePage>()) {
    ui->setupUi(this);
    ui->MlSkinImageButton4->setIcon(QIcon(platform::closePixmap()));
    // The manual starts closed; the two click handlers at the end of the file show and hide it.
    ui->MlSkinPanel3->hide();
    QStringList manual;
    for (const char* line : kManual) manual << QString::fromUtf8(line);
    ui->MlSkinMemo6->setPlainText(manual.join(QLatin1Char('\n')));

    platform::onSignal(ui->MlSkinToolButton1, &QToolButton::clicked, this, &HomePage::MlSkinToolButton1Click);
    platform::onSignal(ui->MlSkinImageButton4, &QToolButton::clicked, this, &HomePage::MlSkinImageButton4Click);
    connect(ui->btnReviewToday, &QPushButton::clicked, this, &HomePage::reviewToday);
    connect(ui->btnTodayWrongBook, &QPushButton::clicked, this, &HomePage::openWrongBook);
    connect(ui->btnTodayFavourites, &QPushButton::clicked, this, &HomePage::openFavourites);
    connect(ui->btnTodayRanking, &QPushButton::clicked, this, &HomePage::openRanking);
    connect(ui->btnTodayRecord, &QPushButton::clicked, this, &HomePage::openStudyRecord);
    connect(ui->btnContinueOrder, &QPushButton::clicked, this, &HomePage::continueOrder);
    platform::onSignal(ui->btnStartAssignment, &QPushButton::clicked, this, &HomePage::btnStartAssignmentClick);
    // A double-click or Enter on a row starts it, as "开始" does.
    connect(ui->lstAssignments, &QTreeWidget::itemActivated, this,
            [this] { platform::guarded(this, [this] { btnStartAssignmentClick(); }); });
    connect(ui->lstAssignments, &QTreeWidget::itemSelectionChanged, this,
            [this] { ui->btnStartAssignment->setEnabled(ui->lstAssignments->currentIndex().isValid()); });
    // The title takes the width left over while columns 1 to 3 fit their text. Stretching of the
    // last section is turned off so that it does not claim that space too.
    ui->lstAssignments->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c) ui->lstAssignments->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    ui->lstAssignments->header()->setStretchLastSection(false);
    showToday({}, false);
    showAssignments({});
}

void HomePage::showToday(const TodaySummary& today, bool available) {
    ui->panelToday->setEnabled(available);
    // Without a study record `today` is not read at all: the labels are emptied so that no figures
    // from an earlier call remain, and the button for continuing is hidden.
    if (!available) {
        ui->lblTodayDue->setText(QStringLiteral("学习记录本次无法使用"));
        for (QLabel* label : {ui->lblTodayWrong, ui->lblTodayFavourites, ui->lblTodayLastTest, ui->lblTodayWeek})
            label->clear();
        ui->btnContinueOrder->hide();
        return;
    }
    ui->lblTodayDue->setText(QStringLiteral("今日待复习: %1 题").arg(today.due));
    ui->btnReviewToday->setEnabled(today.due > 0);
    ui->lblTodayWrong->setText(QStringLiteral("错题本: %1 题").arg(today.wrongBook));
    ui->lblTodayFavourites->setText(QStringLiteral("收藏: %1 题").arg(today.favourites));
    // lastTest may be empty, for a student who has not finished a test. Its time is in
    // milliseconds since the epoch and is shown in local time.
    if (today.lastTest) {
        const store::TestEntry& t = *today.lastTest;
        ui->lblTodayLastTest->setText(
            QStringLiteral("最近一次模拟测试: %1  %2 题答对 %3 题  %4")
                .arg(QDateTime::fromMSecsSinceEpoch(t.at).toString(QStringLiteral("yyyy-MM-dd hh:mm")))
                .arg(t.count)
                .arg(t.right)
                .arg(t.rating));
    } else {
        ui->lblTodayLastTest->setText(QStringLiteral("最近一次模拟测试: 还没有"));
    }
    const store::StudyTotals& week = today.lastSevenDays;
    // The percentage is worked out only when there are answers, so percentOf() is not asked to
    // divide by a total of 0. The last % of the text has no digit after it and stays as a percent
    // sign.
    ui->lblTodayWeek->setText(
        week.answers > 0
            ? QStringLiteral("近七天: 答题 %1 次,正确率 %2%").arg(week.answers).arg(percentOf(week.right, week.answers))
            : QStringLiteral("近七天: 还没有答题"));
    // continueAt counts from 0 and the caption from 1: a value of 11 reads "第 12 题". Since 0 is a
    // valid place to continue, has_value() decides, not the number.
    ui->btnContinueOrder->setVisible(today.continueAt.has_value());
    if (today.continueAt)
        ui->btnContinueOrder->setText(QStringLiteral("继续顺序练习 (第 %1 题)").arg(*today.continueAt + 1));
}

void HomePage::showAssignments(const QList<AssignmentRow>& rows, const QString& problem) {
    // The copy keeps the order of the tree's rows, so a row number in the tree is also an index
    // into m_assignments. Sorting or filtering the tree alone would start the wrong test.
    m_assignments = rows;
    ui->lstAssignments->clear();
    for (const AssignmentRow& row : rows) {
        // Constructing the item with the tree as parent appends it and gives the tree ownership;
        // clear() deletes it on the next call.
        auto* item = new QTreeWidgetItem(ui->lstAssignments, {row.title, row.closes, row.limit, row.state});
        for (int c = 1; c < 4; ++c) item->setTextAlignment(c, Qt::AlignCenter);
    }
    // The first row becomes current, so the start button works without a click on the list.
    if (!rows.isEmpty()) ui->lstAssignments->setCurrentItem(ui->lstAssignments->topLevelItem(0));
    ui->lstAssignments->setVisible(!rows.isEmpty());
    ui->lblNoAssignments->setVisible(rows.isEmpty());
    // `problem` is visible only when there are no rows, because the label is hidden otherwise.
    ui->lblNoAssignments->setText(problem.isEmpty() ? QStringLiteral("暂无布置的测试") : problem);
    ui->btnStartAssignment->setVisible(!rows.isEmpty());
    ui->btnStartAssignment->setEnabled(!rows.isEmpty());
}

void HomePage::btnStartAssignmentClick() {
    // With no current item the index is invalid and its row is -1, which the check below turns
    // into doing nothing.
    const int row = ui->lstAssignments->currentIndex().row();
    if (row < 0 || row >= m_assignments.size()) return;
    emit startAssignment(m_assignments[row].assignment);
}

// Ui::HomePage must be complete where the unique_ptr deletes it, and ui_homepage.h makes it so
// here.
HomePage::~HomePage() = default;

void HomePage::MlSkinToolButton1Click() { ui->MlSkinPanel3->show(); }

void HomePage::MlSkinImageButton4Click() { ui->MlSkinPanel3->hide(); }

}  // namespace practice
