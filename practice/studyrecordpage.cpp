/*
 * Shows one study record as a line of totals and two charts, and offers practice of the weakest
 * chapter and an export. refresh() stores the record in m_record, and the labels, the charts and
 * the weakest-chapter button all work from that copy, so they agree with each other until the next
 * refresh. Each chart is built anew and swapped into its view, after which the old one is deleted.
 * The export does not use the copy but asks Study to write the file.
 */
#include "practice/studyrecordpage.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include "platform/dialogs.h"
#include "platform/guard.h"
#include "ui_studyrecordpage.h"
#include "workbook/workbook.h"

namespace practice {

namespace {

// The bar chart shows this many chapters, the weakest; the rest would be
// too thin to read on a 1366×768 screen.
constexpr int kChartChapters = 15;

// The chart is created without an owner; the view takes it over in setChart(). The legend is
// hidden because the title already says what is drawn.
QChart* newChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

}  // namespace

StudyRecordPage::StudyRecordPage(Study& study, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::StudyRecordPage>()), m_study(study) {
    ui->setupUi(this);
    for (QChartView* view : {ui->chartChapters, ui->chartTests}) {
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumSize(420, 300);
    }
    using platform::onSignal;
    onSignal(ui->btnPracticeWeakest, &QPushButton::clicked, this, &StudyRecordPage::btnPracticeWeakestClick);
    onSignal(ui->btnExportRecord, &QPushButton::clicked, this, &StudyRecordPage::btnExportRecordClick);
}

StudyRecordPage::~StudyRecordPage() = default;

void StudyRecordPage::refresh() {
    m_record = m_study.record();
    const store::StudyTotals& t = m_record.totals;
    ui->lblRecordTotals->setText(QStringLiteral("已答 %1 次(%2 道题),答对 %3 次,正确率 %4%,模拟测试 %5 次")
                                     .arg(t.answers)
                                     .arg(t.questions)
                                     .arg(t.right)
                                     .arg(percentOf(t.right, t.answers))
                                     .arg(m_record.tests.size()));
    // `weakest` is empty when no chapter qualifies; the button is then disabled and its tooltip
    // gives the reason.
    ui->btnPracticeWeakest->setEnabled(m_record.weakest.has_value());
    ui->btnPracticeWeakest->setToolTip(m_record.weakest ? QStringLiteral("最弱章节: ") + *m_record.weakest
                                                        : QStringLiteral("还没有答满 5 次的章节"));
    ui->btnExportRecord->setEnabled(m_study.available());
    showChapters();
    showTests();
}

// Takes the chapters from the front of the record's list, which has the weakest first. With 20
// chapters, indexes 14 down to 0 are added, so index 0 ends up at the top and the last five are
// left out.
void StudyRecordPage::showChapters() {
    QChart* chart = newChart(QStringLiteral("各章节正确率(%,最弱在上)"));
    auto* set = new QBarSet(QStringLiteral("正确率"));
    QStringList categories;
    const int count = int(qMin<qsizetype>(m_record.chapters.size(), kChartChapters));
    // A horizontal bar chart draws its first category at the bottom.
    for (int i = count - 1; i >= 0; --i) {
        const ChapterAccuracy& c = m_record.chapters[i];
        // The bar values and the category names are matched by position only, so each pass must
        // add exactly one of both.
        categories << QStringLiteral("%1 (%2次)")
                          .arg(c.chapter.isEmpty() ? QStringLiteral("(无章节)") : c.chapter)
                          .arg(c.answers);
        *set << c.percent;
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsFormat(QStringLiteral("@value%"));
    chart->addSeries(series);
    auto* axisY = new QBarCategoryAxis;
    axisY->append(categories);
    chart->addAxis(axisY, Qt::AlignLeft);
    // Qt attaches an axis to a series only once both belong to the same chart, so addSeries() and
    // addAxis() come first.
    series->attachAxis(axisY);
    auto* axisX = new QValueAxis;
    axisX->setRange(0, 100);
    axisX->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    // setChart() does not delete the chart it replaces but leaves it to the caller. The old one is
    // deleted only after the view has let go of it.
    QChart* old = ui->chartChapters->chart();
    ui->chartChapters->setChart(chart);
    delete old;
}

void StudyRecordPage::showTests() {
    // The same points go into two series: one draws the connecting line, the other the dots, so
    // that a single test is visible too.
    QChart* chart = newChart(QStringLiteral("模拟测试成绩(正确率 %)"));
    auto* line = new QLineSeries;
    auto* points = new QScatterSeries;
    points->setMarkerSize(8);
    // Zero stands for "no test yet". The first and last entries are taken as the ends of the time
    // axis, which relies on the tests being in time order.
    qint64 first = 0, last = 0;
    for (const TestPoint& p : std::as_const(m_record.tests)) {
        line->append(double(p.at), p.percent);
        points->append(double(p.at), p.percent);
        if (first == 0) first = p.at;
        last = p.at;
    }
    chart->addSeries(line);
    chart->addSeries(points);
    auto* axisX = new QDateTimeAxis;
    axisX->setFormat(QStringLiteral("MM-dd"));
    axisX->setTitleText(QStringLiteral("日期"));
    // Without a test the axis is centred on the present moment instead of 1970.
    if (first == 0) first = last = QDateTime::currentMSecsSinceEpoch();
    // One test alone still gets a span to sit in.
    const qint64 day = 24LL * 3600 * 1000;
    // When both ends are equal, a day is added on each side: one test on 10 May gives an axis from
    // 9 to 11 May. Otherwise the range runs exactly from the first test to the last.
    axisX->setRange(QDateTime::fromMSecsSinceEpoch(first - (first == last ? day : 0)),
                    QDateTime::fromMSecsSinceEpoch(last + (first == last ? day : 0)));
    // One tick per test, kept between 2 and 7: no test or one gives 2, five give 5, thirty give 7.
    // An axis needs at least two ticks, and more than seven would crowd the dates.
    axisX->setTickCount(qBound(2, int(m_record.tests.size()), 7));
    chart->addAxis(axisX, Qt::AlignBottom);
    auto* axisY = new QValueAxis;
    axisY->setRange(0, 100);
    axisY->setLabelFormat(QStringLiteral("%d"));
    axisY->setTitleText(QStringLiteral("%"));
    chart->addAxis(axisY, Qt::AlignLeft);
    // Both series need both axes; otherwise the dots and the line would not share one scale.
    for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{line, points}) {
        s->attachAxis(axisX);
        s->attachAxis(axisY);
    }
    QChart* old = ui->chartTests->chart();
    ui->chartTests->setChart(chart);
    delete old;
}

void StudyRecordPage::btnPracticeWeakestClick() {
    // The check protects the dereference when this is called without going through the button,
    // which is disabled in that case.
    if (m_record.weakest) emit practiseChapter(*m_record.weakest);
}

void StudyRecordPage::btnExportRecordClick() {
    const QString path = platform::saveFileName(this, QStringLiteral("导出学习记录"),
                                                QStringLiteral("EXCEL文件(.xlsx) (*.xlsx)"), QStringLiteral("xlsx"));
    // An empty path means that the dialog was cancelled, so nothing is written or reported.
    if (path.isEmpty()) return;
    try {
        m_study.exportRecord(path);
    } catch (const workbook::Error& e) {
        // Only workbook errors are turned into a message here; any other exception leaves this
        // method, and the success message is skipped as well.
        platform::inform(this, QStringLiteral("学习记录没有导出:") + e.message(), platform::Icon::Error);
        return;
    }
    platform::inform(this, QStringLiteral("学习记录已导出到 ") + path, platform::Icon::Success);
}

}  // namespace practice
