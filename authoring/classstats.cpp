/*
 * Reads a class's results on one bank and shows them in four tables, which can be exported to a
 * workbook. classStatsWithDialog() first has readClassStats() load the bank's questions and
 * combine them with the study records. Either it gets a reason, which is shown as a message, or
 * filled statistics, which go to a modal window. The window keeps its own copy of the statistics,
 * fills its tables once in the constructor, and exports from that same copy.
 */
#include "authoring/classstats.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTableWidget>

#include "authoring/logic/excel.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/windows.h"
#include "store/bank.h"
#include "store/database.h"
#include "store/datamodule.h"
#include "store/pgstudy.h"
#include "ui_classstats.h"

namespace {

// Fills `grid` with `rows` of texts under `header`; numbers align right.
void fill(QTableWidget* grid, const QStringList& header, const QList<QStringList>& rows) {
    // Drops old cells and headers first, so a grid can be filled repeatedly. No row may have more
    // texts than the header has columns; a shorter row leaves its last cells empty.
    grid->clear();
    grid->setColumnCount(int(header.size()));
    grid->setHorizontalHeaderLabels(header);
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            // The grid takes ownership of the item in setItem, so nothing here deletes it.
            auto* item = new QTableWidgetItem(rows[r][c]);
            bool number = false;
            // Works on a copy, because remove() changes the string in place and the cell must keep
            // its percent sign. "37%" is tested as "37" and aligns right; "3.5" or an empty text
            // fails toInt and stays left. The test looks at the text, not the column, so a numeric
            // question ID aligns right as well.
            QString(rows[r][c]).remove(QLatin1Char('%')).toInt(&number);
            if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(r, c, item);
        }
    grid->verticalHeader()->setVisible(false);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setStretchLastSection(true);
}

// Questions without a chapter are stored with an empty one; the placeholder keeps their cell from
// looking blank.
QString chapterText(const QString& chapter) { return chapter.isEmpty() ? QStringLiteral("(无章节)") : chapter; }

}  // namespace

TdlgClassStats::TdlgClassStats(const authoring::ClassStats& stats, const QString& bank, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TdlgClassStats>()), m_stats(stats), m_bank(bank) {
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("学情分析 - %1").arg(bank));
    platform::onSignal(ui->btnExportStats, &QPushButton::clicked, this, &TdlgClassStats::btnExportStatsClick);
    connect(ui->btnCloseClassStats, &QPushButton::clicked, this, &QDialog::close);

    // Taken from the member, not the parameter, and kept in locals because the summary needs their
    // sizes and the loops below their lines.
    const QList<authoring::StatLine> questions = m_stats.questions();
    const QList<authoring::StatLine> chapters = m_stats.chapters();
    const QList<authoring::StatLine> students = m_stats.students();
    ui->lblClassStatsSummary->setText(QStringLiteral("共 %1 名学生作答 %2 次,涉及 %3 道题;错误率高的题目排在前面。")
                                          .arg(students.size())
                                          .arg(m_stats.answers())
                                          .arg(questions.size()));
    QList<QStringList> rows;
    // The order of the texts must match the header passed to fill() below, which pairs them by
    // position alone. An empty stem is shown as a question that is no longer in the bank.
    for (const authoring::StatLine& l : questions)
        rows.append({l.key, chapterText(l.chapter), l.stem.isEmpty() ? QStringLiteral("(已不在题库中)") : l.stem,
                     QString::number(l.answers), QString::number(l.wrong), authoring::percentText(l.wrongShare()),
                     QString::number(l.students)});
    fill(ui->gridStatQuestions,
         {QStringLiteral("标识"), QStringLiteral("章节"), QStringLiteral("题目"), QStringLiteral("作答次数"),
          QStringLiteral("答错次数"), QStringLiteral("错误率"), QStringLiteral("学生数")},
         rows);
    rows.clear();
    // For a chapter line the key itself is the chapter, so the placeholder is applied to key here
    // and to chapter above.
    for (const authoring::StatLine& l : chapters)
        rows.append({chapterText(l.key), QString::number(l.answers), QString::number(l.wrong),
                     authoring::percentText(l.wrongShare()), QString::number(l.students)});
    fill(ui->gridStatChapters,
         {QStringLiteral("章节"), QStringLiteral("作答次数"), QStringLiteral("答错次数"), QStringLiteral("错误率"),
          QStringLiteral("学生数")},
         rows);
    rows.clear();
    // This table counts right answers where the others count wrong ones: 10 answers with 3 wrong
    // are shown as 7.
    for (const authoring::StatLine& l : students)
        rows.append({l.key, QString::number(l.answers), QString::number(l.answers - l.wrong),
                     authoring::percentText(l.accuracy())});
    fill(ui->gridStatStudents,
         {QStringLiteral("学生"), QStringLiteral("作答次数"), QStringLiteral("答对次数"), QStringLiteral("正确率")},
         rows);
    rows.clear();
    for (const authoring::StatLine& l : m_stats.types())
        rows.append({l.key, QString::number(l.answers), QString::number(l.wrong),
                     authoring::percentText(l.wrongShare()), QString::number(l.students)});
    fill(ui->gridStatTypes,
         {QStringLiteral("题型"), QStringLiteral("作答次数"), QStringLiteral("答错次数"), QStringLiteral("错误率"),
          QStringLiteral("学生数")},
         rows);
}

TdlgClassStats::~TdlgClassStats() = default;

void TdlgClassStats::btnExportStatsClick() {
    const QString path = platform::saveFileName(this, QStringLiteral("导出学情"),
                                                QStringLiteral("EXCEL文件(.xlsx) (*.xlsx)"), QStringLiteral("xlsx"));
    // An empty path means the file dialog was cancelled, which ends the export without a message.
    if (path.isEmpty()) return;
    // Failures of the export are caught here, so that the success message below appears only when
    // exportTo() has returned normally.
    try {
        m_stats.exportTo(path);
    } catch (const std::exception& e) {
        platform::inform(this, QStringLiteral("导出失败!\r\n") + authoring::errorText(e), platform::Icon::Error);
        return;
    }
    platform::inform(this, QStringLiteral("导出成功!"), platform::Icon::Success);
}

namespace authoring {

std::optional<StatsUnavailable> readClassStats(store::DataModule& dataModule, const QString& bank, ClassStats& stats) {
    // Shared by the two cases without records: no study file yet, and a store with no answers for
    // this bank. Its error flag is false, so it is shown as information.
    const StatsUnavailable none{QStringLiteral("还没有学习记录。"), false};
    // On the file the records are in the study file beside tk.db; on the
    // server in its study schema, where a teacher reads the whole class's.
    const QString path = store::studyPath(dataModule.dataFolder());
    // Checked before anything is opened, so that looking at the statistics does not bring a study
    // file into being. The server keeps its records in the database, so the file does not matter
    // there.
    if (!dataModule.isServer() && !QFileInfo::exists(path)) return none;
    QList<store::Question> questions;
    // The bank has a try block of its own, because its error is passed on as it is, while an error
    // of the study store gets a sentence in front saying that the learning records are unreadable.
    try {
        const QList<store::StoredRow> rows = dataModule.bank(bank).rows(store::RowContent::Whole);
        questions.reserve(rows.size());
        for (const store::StoredRow& row : rows) questions.append(row.question);
    } catch (const store::DbError& e) {
        return StatsUnavailable{e.message(), true};
    }
    try {
        // The store lives only inside this block and is released before the function returns;
        // stats carries the results from here on.
        const std::unique_ptr<store::StudyStore> study =
            dataModule.isServer() ? store::openStudyServer(dataModule.db()) : store::openStudyFile(path);
        stats = ClassStats::read(*study, bank, questions);
    } catch (const store::DbError& e) {
        if (dataModule.isServer()) return StatsUnavailable{QStringLiteral("学习记录无法读取:\r\n") + e.message(), true};
        return StatsUnavailable{QStringLiteral("学习记录无法读取,文件可能已损坏:\r\n") + e.message(), true};
    }
    // By now stats has been overwritten even though a reason is returned, so callers must go by
    // the return value, not by the contents of stats.
    if (stats.answers() == 0) return none;
    return std::nullopt;
}

void classStatsWithDialog(QWidget* parent, store::DataModule& dataModule, const QString& bank) {
    ClassStats stats;
    if (const std::optional<StatsUnavailable> why = readClassStats(dataModule, bank, stats)) {
        platform::inform(parent, why->text, why->error ? platform::Icon::Error : platform::Icon::Information);
        return;
    }
    // The window can live on the stack because runModal() is given it by reference and the
    // function ends after that call.
    TdlgClassStats dlg(stats, bank, parent);
    platform::runModal(dlg);
}

}  // namespace authoring
