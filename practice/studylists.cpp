/*
 * Shows two lists of study questions, the wrong answers and the favourites, and lets the student
 * practise or remove them, or print the wrong ones. Both pages load their items from Study in
 * refresh() and pass them to fillStudyGrid(), which puts item i in row i. selectedIds() turns
 * selected rows back into question IDs by that same position, so the grid and the list given to it
 * must stay in step. Practising only emits a signal with the IDs, while removing changes Study and
 * then reloads the page.
 */
#include "practice/studylists.h"

#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QSet>

#include "paper/paper.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/picture.h"
#include "platform/programfolder.h"
#include "platform/progress.h"
#include "practice/logic/login.h"
#include "ui_favouritespage.h"
#include "ui_wrongbookpage.h"

namespace practice {

namespace {

// The first entry of the chapter box; the code recognises it by index 0, not by this text.
const QString kAllChapters = QStringLiteral("全部章节");
constexpr int kStemStart = 40;

// Line breaks and runs of spaces are collapsed first, so that the stem fits one table line. A
// flattened stem of 40 characters stays whole; one of 41 becomes its first 40 and an ellipsis.
QString stemStart(const QString& stem) {
    QString flat = stem.simplified();
    return flat.size() > kStemStart ? flat.left(kStemStart) + QStringLiteral("…") : flat;
}

// A time of zero or less gives an empty cell instead of a date in 1970.
QString dateTimeText(qint64 ms) {
    return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm")) : QString();
}

}  // namespace

// Rows follow the order of `items`, and selectedIds() relies on that, so the grid must not be
// sorted on its own. `extra` should return one text for each of `extraHeaders`, in the same order.
void fillStudyGrid(QTableWidget* grid, const QStringList& extraHeaders, const QList<StudyItem>& items,
                   const std::function<QStringList(const StudyItem&)>& extra) {
    const QStringList headers =
        QStringList{QStringLiteral("标识"), QStringLiteral("章节"), QStringLiteral("题型"), QStringLiteral("题目")} +
        extraHeaders;
    grid->clearContents();
    grid->setColumnCount(int(headers.size()));
    grid->setHorizontalHeaderLabels(headers);
    // The size has to be set before the cells: QTableWidget does not take an item outside its rows
    // and columns.
    grid->setRowCount(int(items.size()));
    for (int row = 0; row < items.size(); ++row) {
        const StudyItem& item = items[row];
        const QStringList cells =
            QStringList{item.entry.question, item.entry.chapter, item.type, stemStart(item.stem)} + extra(item);
        for (int column = 0; column < cells.size(); ++column)
            grid->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // Only the four common columns get a fixed width; the extra ones keep the grid's default.
    grid->setColumnWidth(0, 80);
    grid->setColumnWidth(1, 140);
    grid->setColumnWidth(2, 70);
    grid->setColumnWidth(3, 520);
}

// selectedRows() reports only rows selected across all columns, in no promised order. Sorting
// makes the result follow the list: picking row 4 and then row 1 gives the ID of row 1 first.
QStringList selectedIds(const QTableWidget* grid, const QList<StudyItem>& items) {
    QList<int> rows;
    for (const QModelIndex& index : grid->selectionModel()->selectedRows()) rows << index.row();
    std::sort(rows.begin(), rows.end());
    QStringList ids;
    // The range check skips a row that `items` does not have, should the two differ in length.
    for (int row : rows)
        if (row >= 0 && row < items.size()) ids << items[row].entry.question;
    return ids;
}

WrongBookPage::WrongBookPage(Study& study, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::WrongBookPage>()), m_study(study) {
    ui->setupUi(this);
    using platform::onSignal;
    onSignal(ui->btnPracticeWrong, &QPushButton::clicked, this, &WrongBookPage::btnPracticeWrongClick);
    onSignal(ui->btnRemoveWrong, &QPushButton::clicked, this, &WrongBookPage::btnRemoveWrongClick);
    onSignal(ui->btnPrintWrong, &QPushButton::clicked, this, &WrongBookPage::btnPrintWrongClick);
    // activated fires only on the user's choice. render() refills this box itself, and a signal
    // for every index change would call back into it.
    connect(ui->cbbWrongChapter, &QComboBox::activated, this,
            [this] { platform::guarded(this, [this] { cbbWrongChapterChange(); }); });
}

WrongBookPage::~WrongBookPage() = default;

// Only this reads Study again; a change of filter goes straight to render() and works on the
// loaded items.
void WrongBookPage::refresh() {
    m_items = m_study.wrongBook();
    render();
}

// Rebuilds the chapter box, the filtered list, the grid, the count and the buttons from m_items
// and m_chapter. m_shown has to be filled before the grid, because the grid rows, printing and
// removal all refer to it.
void WrongBookPage::render() {
    QStringList chapters;
    QSet<QString> seen;
    for (const StudyItem& item : std::as_const(m_items)) {
        if (!seen.contains(item.entry.chapter)) {
            seen.insert(item.entry.chapter);
            chapters << item.entry.chapter;
        }
    }
    chapters.sort();
    // When the last question of the chosen chapter has left the book, the filter falls back to all
    // chapters.
    if (!seen.contains(m_chapter)) m_chapter.clear();
    ui->cbbWrongChapter->clear();
    ui->cbbWrongChapter->addItem(kAllChapters);
    ui->cbbWrongChapter->addItems(chapters);
    // The added 1 skips the entry for all chapters: with chapters A and B, a filter on B has index
    // 1 in the list and 2 in the box.
    ui->cbbWrongChapter->setCurrentIndex(m_chapter.isEmpty() ? 0 : int(chapters.indexOf(m_chapter)) + 1);

    m_shown.clear();
    for (const StudyItem& item : std::as_const(m_items))
        if (m_chapter.isEmpty() || item.entry.chapter == m_chapter) m_shown << item;
    fillStudyGrid(ui->gridWrongBook, {QStringLiteral("答错次数"), QStringLiteral("最近答错")}, m_shown,
                  [](const StudyItem& item) {
                      return QStringList{QString::number(item.wrongCount), dateTimeText(item.lastWrong)};
                  });
    ui->lblWrongCount->setText(
        m_chapter.isEmpty() ? QStringLiteral("错题本中共 %1 题").arg(m_items.size())
                            : QStringLiteral("本章 %1 题,错题本中共 %2 题").arg(m_shown.size()).arg(m_items.size()));
    // Practising needs only an available study store, while removing changes it and so needs
    // recording to be on.
    ui->btnPracticeWrong->setEnabled(!m_shown.isEmpty() && m_study.available());
    ui->btnRemoveWrong->setEnabled(!m_shown.isEmpty() && m_study.recording());
}

void WrongBookPage::cbbWrongChapterChange() {
    // The combo box is the student's choice: index 0 is every chapter.
    const int index = ui->cbbWrongChapter->currentIndex();
    m_chapter = index > 0 ? ui->cbbWrongChapter->itemText(index) : QString();
    render();
}

// Practises everything the filter lets through, whatever rows are selected.
void WrongBookPage::btnPracticeWrongClick() {
    QStringList ids;
    for (const StudyItem& item : std::as_const(m_shown)) ids << item.entry.question;
    emit practise(ids);
}

void WrongBookPage::btnRemoveWrongClick() {
    const QStringList ids = selectedIds(ui->gridWrongBook, m_shown);
    // With nothing selected the click does nothing, without a message.
    if (ids.isEmpty()) return;
    m_study.leaveWrongBook(ids);
    refresh();
}

// Collects the listed questions, asks for a file, then builds the PDF behind a progress window.
// The checks come in that order so that the student is not asked for a file name when there is
// nothing to print, and no pictures are fetched after a cancelled dialog.
void WrongBookPage::btnPrintWrongClick() {
    // The questions as the bank holds them now; one that left the bank is
    // not in the listing (Study drops it).
    QList<store::Question> questions;
    for (const StudyItem& item : std::as_const(m_shown)) {
        store::Question q = m_study.login().question(item.entry.question);
        // An empty ID marks a question that could not be found, which is left out of the paper.
        if (!q.id.isEmpty()) questions << q;
    }
    if (questions.isEmpty()) {
        platform::inform(this, QStringLiteral("错题本中没有题目,无需打印。"));
        return;
    }
    const QString path = platform::saveFileName(this, QStringLiteral("打印错题"),
                                                QStringLiteral("PDF文件(.pdf) (*.pdf)"), QStringLiteral("pdf"));
    if (path.isEmpty()) return;
    // In the classroom mode the pictures come from the server.
    platform::fetchServerPictures(questions);
    paper::Options options;
    // The title is the bank's name with the suffix, followed by the chapter in brackets when a
    // filter is set.
    options.title = QStringLiteral("%1错题集").arg(m_study.login().bank()) +
                    (m_chapter.isEmpty() ? QString() : QStringLiteral("(%1)").arg(m_chapter));
    options.answerSheet = false;
    options.answerKey = true;
    options.pictureFolder = platform::dataFolder();
    // Declared outside the try block because the worker fills it by reference and the closing
    // message reads its page and cut counts.
    paper::Outcome done;
    try {
        // Off the UI thread, with the questions and options copied in.
        const bool finished = platform::runWithProgress(
            this, QStringLiteral("正在生成错题集…"), [&done, questions, options, path](platform::Progress& progress) {
                // The answer of report() is handed back to writePaper() at each step, so the
                // writer learns whether to go on.
                done = paper::writePaper(questions, options, path, [&progress](qint64 step, qint64 total) {
                    return progress.report(step, total);
                });
            });
        if (!finished) {
            platform::inform(this, QStringLiteral("已取消打印错题,没有保存文件。"));
            return;
        }
    } catch (const paper::Error& e) {
        platform::inform(this, QStringLiteral("打印错题失败!\r\n") + e.message(), platform::Icon::Error);
        return;
    } catch (const std::bad_alloc&) {
        // Running out of memory is not a paper::Error, so it needs its own handler to get the same
        // kind of message.
        platform::inform(this, QStringLiteral("打印错题失败!\r\n内存不足。"), platform::Icon::Error);
        return;
    }
    QString text = QStringLiteral("错题已保存:%1\r\n共 %2 道题,%3 页(含答案与解析)。")
                       .arg(QDir::toNativeSeparators(path))
                       .arg(questions.size())
                       .arg(done.pages);
    // The note on shortened fields is added only when at least one was cut.
    if (done.cutFields > 0)
        text += QStringLiteral("\r\n有 %1 处内容过长(超过 %2 字),已截去其余部分。")
                    .arg(done.cutFields)
                    .arg(paper::kMaxPrintedField);
    platform::inform(this, text, platform::Icon::Success);
}

FavouritesPage::FavouritesPage(Study& study, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::FavouritesPage>()), m_study(study) {
    ui->setupUi(this);
    using platform::onSignal;
    onSignal(ui->btnPracticeFavourites, &QPushButton::clicked, this, &FavouritesPage::btnPracticeFavouritesClick);
    onSignal(ui->btnRemoveFavourite, &QPushButton::clicked, this, &FavouritesPage::btnRemoveFavouriteClick);
}

FavouritesPage::~FavouritesPage() = default;

// There is no filter here, so m_items is at once the loaded list, the grid's rows and what shown()
// returns.
void FavouritesPage::refresh() {
    m_items = m_study.favourites();
    fillStudyGrid(ui->gridFavourites, {QStringLiteral("收藏时间")}, m_items,
                  [](const StudyItem& item) { return QStringList{dateTimeText(item.added)}; });
    ui->lblFavouritesCount->setText(QStringLiteral("共收藏 %1 题").arg(m_items.size()));
    ui->btnPracticeFavourites->setEnabled(!m_items.isEmpty() && m_study.available());
    ui->btnRemoveFavourite->setEnabled(!m_items.isEmpty() && m_study.recording());
}

void FavouritesPage::btnPracticeFavouritesClick() {
    QStringList ids;
    for (const StudyItem& item : std::as_const(m_items)) ids << item.entry.question;
    emit practise(ids);
}

// The IDs are taken before Study changes, while the grid rows still match m_items; refresh() then
// brings the two back in step.
void FavouritesPage::btnRemoveFavouriteClick() {
    const QStringList ids = selectedIds(ui->gridFavourites, m_items);
    if (ids.isEmpty()) return;
    m_study.removeFavourites(ids);
    refresh();
}

}  // namespace practice
