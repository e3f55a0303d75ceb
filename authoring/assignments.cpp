/*
 * Shows the assignments in three grids, fed by a reader object on a thread of its own. The window
 * posts requests with refresh() or moveClose(); the reader answers each with one ready() or
 * failed(), which lowers m_outstanding and may start a reading that was held back. showSnapshot()
 * replaces m_snapshot and rebuilds the grids, keeping the selection by ID. The button handlers
 * work from that last snapshot, or open a store of their own for printing. stopReading() cuts the
 * tie between window and reader, after which m_reader is null and late answers are ignored.
 */
#include "authoring/assignments.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>

#include "authoring/logic/assigndraft.h"
#include "authoring/logic/excel.h"
#include "authoring/paper.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/inputbox.h"
#include "platform/picture.h"
#include "platform/programfolder.h"
#include "platform/progress.h"
#include "platform/windows.h"
#include "store/datamodule.h"
#include "ui_assignments.h"

// The rows of one grid of the window, each with the ID of its assignment
// (the assignments grid) or 0.
class AssignRowsModel : public QAbstractTableModel {
public:
    // The header fixes the number of columns; `numbers` holds the indexes of the columns aligned
    // to the right.
    AssignRowsModel(QStringList header, QList<int> numbers, QObject* parent)
        : QAbstractTableModel(parent), m_header(std::move(header)), m_numbers(std::move(numbers)) {}

    // Replaces everything in one model reset, after which a view has no current row or selection;
    // showSnapshot() therefore selects again. When IDs are given, they must be in the order of the
    // rows.
    void setRows(QList<QStringList> rows, QList<qint64> ids = {}) {
        beginResetModel();
        m_rows = std::move(rows);
        m_ids = std::move(ids);
        endResetModel();
    }
    // QList::value() gives 0 for a row out of range, so a grid filled without IDs answers 0 for
    // each row.
    qint64 idAt(int row) const { return m_ids.value(row); }
    // An ID of 0 means no assignment and is never searched for; an ID that is not listed gives -1
    // as well.
    int rowOf(qint64 id) const { return id == 0 ? -1 : int(m_ids.indexOf(id)); }

    // A table has no child rows, so any valid parent gets 0 here and in columnCount().
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_header.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_rows.size()) return {};
        // A row with fewer cells than the header shows empty text in the missing columns, because
        // value() does not fail on a bad index.
        if (role == Qt::DisplayRole) return m_rows[index.row()].value(index.column());
        if (role == Qt::TextAlignmentRole && m_numbers.contains(index.column()))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return m_header.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    QStringList m_header;
    QList<int> m_numbers;
    QList<QStringList> m_rows;
    QList<qint64> m_ids;
};

// ---- The reading thread

namespace {

// Atomic because readers are counted up on the window's thread and counted down on their own.
std::atomic<int> livingReaders{0};

}  // namespace

AssignReader::AssignReader(AssignOpener opener) : m_opener(std::move(opener)) { ++livingReaders; }

AssignReader::~AssignReader() {
    // The store closes first.
    m_store.reset();
    // Counted down only after the store is closed, so a living() of 0 means that no reader still
    // holds one open.
    --livingReaders;
}

int AssignReader::living() { return livingReaders.load(); }

// Opens the store at first use. Both request slots run on the reader's thread, so the store is
// opened on the thread that uses it. An opener that throws leaves m_store empty, and the next
// request tries again.
store::AssignmentStore& AssignReader::store() {
    if (!m_store) m_store = m_opener();
    return *m_store;
}

void AssignReader::readAndSend(qint64 selected) {
    try {
        // store() is called inside the try, so a store that cannot be opened is reported through
        // failed() just like a reading that breaks off.
        emit ready(authoring::readSnapshot(store(), selected));
    } catch (const std::exception& e) {
        // A store that failed is opened anew at the next request (a server back).
        m_store.reset();
        emit failed(authoring::errorText(e));
    }
}

void AssignReader::read(qint64 selected) { readAndSend(selected); }

// Sends two answers: closeMoved() for the move, then the ready() or failed() of the reading after
// it. The window counts the whole as one request and ticks it off at the second answer.
void AssignReader::moveClose(qint64 id, qint64 closesAt, qint64 selected) {
    QString problem;
    try {
        store::AssignmentStore& s = store();
        // "Now" is taken when the request runs, not when it was asked for, so time spent waiting
        // behind another reading does not produce a close in the past.
        if (closesAt < 0) closesAt = s.now();
        s.setClose(id, closesAt);
    } catch (const std::exception& e) {
        m_store.reset();
        problem = authoring::errorText(e);
    }
    // Sent before the new snapshot, so the window already has its note about the move when it
    // writes the status line for that snapshot.
    emit closeMoved(id, closesAt, problem);
    // Read even after a failed move: the store was dropped above, so this opens a new one and
    // shows what is really stored.
    readAndSend(selected);
}

// ---- The window

TdlgAssignments::TdlgAssignments(store::DataModule& dataModule, QWidget* parent)
    : TdlgAssignments(dataModule.assignOpener(), platform::dataFolder(), parent) {
    // Only the classroom mode adds the server to the title. The data module itself is not kept;
    // the window goes on with the opener alone.
    if (dataModule.isServer()) setWindowTitle(windowTitle() + QStringLiteral(" - ") + dataModule.path());
}

// The number lists name the right-aligned columns by index, counted from 0, and must be adjusted
// when a column is added to or moved in the matching column function. The models and the timer are
// children of the window and go with it.
TdlgAssignments::TdlgAssignments(AssignOpener opener, const QString& pictureFolder, QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TdlgAssignments>()),
      m_opener(std::move(opener)),
      m_pictureFolder(pictureFolder),
      m_assignments(new AssignRowsModel(authoring::assignmentColumns(), {5, 6, 7, 8}, this)),
      m_students(new AssignRowsModel(authoring::assignStudentColumns(), {2}, this)),
      m_questions(new AssignRowsModel(authoring::assignQuestionColumns(), {0, 3}, this)),
      m_timer(new QTimer(this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("dlgAssignments"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setUp();
}

// Wires the grids and buttons, starts the reading thread, then asks for the first snapshot. The
// signals are connected before the thread gets its first request, so no answer can be missed.
void TdlgAssignments::setUp() {
    const std::initializer_list<std::pair<QTableView*, AssignRowsModel*>> grids{{ui->gridAssignments, m_assignments},
                                                                                {ui->gridAssignStudents, m_students},
                                                                                {ui->gridAssignQuestions, m_questions}};
    for (const auto& [grid, model] : grids) {
        grid->setModel(model);
        grid->verticalHeader()->setVisible(false);
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        grid->horizontalHeader()->setStretchLastSection(true);
    }
    // Has to follow setModel(), which gives the view a new selection model; a connection made
    // earlier would be to the old one.
    connect(ui->gridAssignments->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { selectionChanged(); });
    platform::onSignal(ui->btnEndAssignment, &QPushButton::clicked, this, &TdlgAssignments::btnEndAssignmentClick);
    platform::onSignal(ui->btnExtendAssignment, &QPushButton::clicked, this,
                       &TdlgAssignments::btnExtendAssignmentClick);
    platform::onSignal(ui->btnExportAssignment, &QPushButton::clicked, this,
                       &TdlgAssignments::btnExportAssignmentClick);
    platform::onSignal(ui->btnPrintAssignment, &QPushButton::clicked, this, &TdlgAssignments::btnPrintAssignmentClick);
    connect(ui->btnCloseAssignments, &QPushButton::clicked, this, &QDialog::close);

    // The reading thread; what it hands back arrives queued on this thread.
    m_reader = new AssignReader(m_opener);
    m_thread = new QThread;
    m_reader->moveToThread(m_thread);
    // Once its last request is done the thread ends and both go, whether or
    // not the window is still there.
    connect(m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
    // The reader is deleted on its own thread as that thread winds down, which closes the store
    // there; the thread object belongs to the window's thread and is deleted by that event loop.
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    // What was on its way when the reading stopped is dropped.
    connect(m_reader, &AssignReader::ready, this, [this](const authoring::AssignSnapshot& snapshot) {
        // Disconnecting does not take back an answer already queued for the window, so a null
        // m_reader is what marks it as too late.
        if (!m_reader) return;
        // Lowered before anything is shown or asked for, because refresh() only posts a request
        // when the count is 0.
        --m_outstanding;
        ++m_snapshots;
        showSnapshot(snapshot);
        // Example: a timer tick during a slow reading sets m_again. When the answer brings the
        // count from 1 to 0, the reading held back starts at once instead of at the next tick.
        if (m_outstanding == 0 && m_again) refresh();
    });
    // A failed reading changes only the status line. The last snapshot and its rows stay, and the
    // timer goes on, so a later reading can replace the message.
    connect(m_reader, &AssignReader::failed, this, [this](const QString& message) {
        if (!m_reader) return;
        --m_outstanding;
        ui->lblAssignmentsStatus->setText(QStringLiteral("无法读取测试:") + message);
        if (m_outstanding == 0 && m_again) refresh();
    });
    connect(m_reader, &AssignReader::closeMoved, this, &TdlgAssignments::closeMoved);
    m_thread->setObjectName(QStringLiteral("assignments reader"));
    m_thread->start();

    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &TdlgAssignments::refresh);
    m_timer->start();
    ui->lblAssignmentsStatus->setText(QStringLiteral("正在读取…"));
    showButtons();
    // The first reading starts at once; otherwise the grids would stay empty until the first tick,
    // 3 seconds later.
    refresh();
}

TdlgAssignments::~TdlgAssignments() { stopReading(); }

// May be called several times: closing can pass through closeEvent(), done() and the destructor.
// The first call does the work, and the null m_reader ends the later ones.
void TdlgAssignments::stopReading() {
    if (!m_reader) return;
    m_timer->stop();
    // Nothing it hands back reaches the window from now on; a reading under
    // way (a server slow to answer) ends on its own thread, the window does
    // not wait for it.
    disconnect(m_reader, nullptr, this, nullptr);
    // Makes the thread's event loop return once the request under way is finished. The finished()
    // connections from setUp() then delete both objects, so the pointers are only cleared here,
    // never deleted.
    m_thread->quit();
    m_reader = nullptr;
    m_thread = nullptr;
    m_outstanding = 0;
}

void TdlgAssignments::closeEvent(QCloseEvent* event) {
    stopReading();
    QDialog::closeEvent(event);
}

// Escape ends a dialog through reject() and done(), so stopping in closeEvent() alone would not be
// enough.
void TdlgAssignments::done(int result) {
    stopReading();
    QDialog::done(result);
}

// Keeps at most one plain reading posted. However many ticks fall into a slow one, m_again
// remembers them as a single further reading, so requests do not pile up behind a slow server.
void TdlgAssignments::refresh() {
    if (!m_reader) return;
    // One reading at a time: a tick during one asks for one more after it.
    if (m_outstanding > 0) {
        m_again = true;
        return;
    }
    m_again = false;
    ++m_outstanding;
    // Both values are copied on this thread; the lambda runs on the reader's thread and must not
    // touch the window's members.
    const qint64 selected = m_selected;
    AssignReader* reader = m_reader;
    QMetaObject::invokeMethod(
        reader, [reader, selected] { reader->read(selected); }, Qt::QueuedConnection);
}

// Unlike refresh(), this does not wait for a reading under way but queues behind it. The count can
// then be 2, and it returns to 0 only after both answers, which is when a held-back refresh
// starts.
void TdlgAssignments::moveClose(qint64 id, qint64 closesAt) {
    if (!m_reader) return;
    ++m_outstanding;
    const qint64 selected = m_selected;
    AssignReader* reader = m_reader;
    QMetaObject::invokeMethod(
        reader, [reader, id, closesAt, selected] { reader->moveClose(id, closesAt, selected); }, Qt::QueuedConnection);
}

void TdlgAssignments::showSnapshot(const authoring::AssignSnapshot& snapshot) {
    // The ready() handler raises m_snapshots before calling this, so 1 marks the first snapshot.
    const bool first = m_snapshots == 1;
    m_snapshot = snapshot;
    QList<qint64> ids;
    for (const store::Assignment& a : snapshot.assignments) ids << a.id;
    {
        // Putting the rows in is no choice of the teacher's.
        m_showing = true;
        m_assignments->setRows(authoring::assignmentRows(snapshot), ids);
        // The selection is kept by ID, since a new snapshot may list the assignment in another
        // row. If it is gone, m_selected becomes 0, which also empties the details and disables
        // the buttons below.
        const int row = m_assignments->rowOf(m_selected);
        if (row >= 0)
            ui->gridAssignments->selectRow(row);
        else
            m_selected = 0;
        m_showing = false;
    }
    // Columns are fitted once only; fitting them at each refresh would undo the widths the teacher
    // has set.
    if (first) ui->gridAssignments->resizeColumnsToContents();
    showDetails();
    showButtons();
    QString status = QStringLiteral("共 %1 个测试,更新于 %2。")
                         .arg(snapshot.assignments.size())
                         .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")));
    // The note about a moved close stays in front of the status through later refreshes, until
    // selectionChanged() clears it or another move replaces it.
    if (!m_note.isEmpty()) status = m_note + QStringLiteral("  ") + status;
    ui->lblAssignmentsStatus->setText(status);
}

// Fills the two lower grids only when the snapshot was read for the assignment now chosen.
// Example: 7 is clicked while the snapshot holds the details of 3; both grids are emptied until
// the reading for 7 arrives, so no students appear under the wrong assignment.
void TdlgAssignments::showDetails() {
    // Has to be asked before the rows are replaced. The columns are fitted when both grids were
    // empty, not at each refresh.
    const bool fresh = m_students->rowCount() == 0 && m_questions->rowCount() == 0;
    if (m_selected != 0 && m_snapshot.selected == m_selected) {
        m_students->setRows(authoring::assignStudentRows(m_snapshot));
        m_questions->setRows(authoring::assignQuestionRows(m_snapshot));
        if (fresh) {
            ui->gridAssignStudents->resizeColumnsToContents();
            ui->gridAssignQuestions->resizeColumnsToContents();
        }
    } else {
        m_students->setRows({});
        m_questions->setRows({});
    }
}

void TdlgAssignments::showButtons() {
    for (QWidget* button : std::initializer_list<QWidget*>{ui->btnEndAssignment, ui->btnExtendAssignment,
                                                           ui->btnExportAssignment, ui->btnPrintAssignment})
        button->setEnabled(m_selected != 0);
}

// Reacts to the teacher's choice and to select(), but not to the row that showSnapshot() puts
// back, which m_showing masks. The details are updated at once from the snapshot at hand, and
// refresh() then asks for those of the new choice.
void TdlgAssignments::selectionChanged() {
    if (m_showing) return;
    const int row = ui->gridAssignments->currentIndex().row();
    const qint64 id = row >= 0 ? m_assignments->idAt(row) : 0;
    if (id == m_selected) return;
    m_selected = id;
    m_note.clear();
    showDetails();
    showButtons();
    refresh();
}

// Setting the current index raises the same signal as a click, so selectionChanged() does the
// rest. An ID not in the grid changes nothing.
void TdlgAssignments::select(qint64 id) {
    const int row = m_assignments->rowOf(id);
    if (row >= 0) ui->gridAssignments->setCurrentIndex(m_assignments->index(row, 0));
}

std::optional<store::Assignment> TdlgAssignments::chosen() {
    // A copy: a refresh may replace the snapshot while a box is open.
    if (const store::Assignment* a = m_snapshot.find(m_selected)) return *a;
    platform::inform(this, QStringLiteral("请先在列表中选择一个测试。"), platform::Icon::Information);
    return std::nullopt;
}

// Leaves m_outstanding alone, because the reading that follows each move lowers it. A success is
// only noted here and appears when that reading's snapshot writes the status line.
void TdlgAssignments::closeMoved(qint64 id, qint64 closesAt, const QString& problem) {
    if (!m_reader) return;
    if (!problem.isEmpty()) {
        platform::inform(this, QStringLiteral("修改截止时间失败!\r\n") + problem, platform::Icon::Error);
        return;
    }
    const store::Assignment* a = m_snapshot.find(id);
    m_note = QStringLiteral("测试“%1”的截止时间已改为 %2。")
                 .arg(a ? a->title : QString(), authoring::assignTimeText(closesAt));
}

void TdlgAssignments::btnEndAssignmentClick() {
    const std::optional<store::Assignment> a = chosen();
    if (!a) return;
    // The state is judged by the time in the snapshot, not by this computer's clock. It can be a
    // little behind, by about one refresh interval or more when the store is slow.
    switch (store::assignmentState(*a, m_snapshot.now)) {
        case store::AssignmentState::Closed:
            platform::inform(this, QStringLiteral("测试“%1”已经结束。").arg(a->title), platform::Icon::Information);
            return;
        case store::AssignmentState::NotOpen:
            // Its close cannot come before its open.
            platform::inform(
                this, QStringLiteral("测试“%1”还没有开始,不能提前结束;可以用“延长”修改它的截止时间。").arg(a->title),
                platform::Icon::Information);
            return;
        case store::AssignmentState::Open:
            break;
    }
    if (!platform::askYesNo(this,
                            QStringLiteral("确定要现在结束测试“%1”吗?结束后学生不能再开始或继续作答。").arg(a->title)))
        return;
    // A negative time asks the reader to use the store's own time at the moment of the move.
    moveClose(a->id, -1);
}

// Offers a new close, then checks what was typed: it must be readable, later than the opening and
// later than the snapshot's time. The values are taken before the input box opens, so a refresh
// meanwhile does not change what the checks compare with.
void TdlgAssignments::btnExtendAssignmentClick() {
    const std::optional<store::Assignment> a = chosen();
    if (!a) return;
    const qint64 id = a->id;
    const qint64 opensAt = a->rules.opensAt;
    const qint64 now = m_snapshot.now;
    // The suggestion counts from the later of the old close and now. A test that closed an hour
    // ago is extended from now, so the suggestion is not already past; one closing tomorrow is
    // extended from tomorrow.
    QString text = authoring::assignTimeText(std::max(a->rules.closesAt, m_snapshot.now) + authoring::kDefaultOpenMs);
    const QString prompt = QStringLiteral("测试“%1”现在的截止时间是 %2。\r\n请输入新的截止时间(如 %3):")
                               .arg(a->title, authoring::assignTimeText(a->rules.closesAt), text);
    // `text` goes in as the suggestion and comes back as the input; the prompt above was built
    // first and so still shows the suggestion as its example.
    if (!platform::inputbox(QStringLiteral("延长"), prompt, text)) return;
    const std::optional<qint64> at = authoring::parseAssignTime(text);
    if (!at) {
        platform::inform(this,
                         QStringLiteral("无法识别的时间“%1”,请按“2026-12-25 18:00”的格式输入。").arg(text.trimmed()),
                         platform::Icon::Information);
        return;
    }
    // An equal time is refused too, since the test would close at the moment it opens.
    if (*at <= opensAt) {
        platform::inform(this,
                         QStringLiteral("新的截止时间必须晚于开放时间 %1。").arg(authoring::assignTimeText(opensAt)),
                         platform::Icon::Information);
        return;
    }
    if (*at <= now) {
        platform::inform(this, QStringLiteral("新的截止时间必须晚于现在。"), platform::Icon::Information);
        return;
    }
    moveClose(id, *at);
}

void TdlgAssignments::btnExportAssignmentClick() {
    const std::optional<store::Assignment> a = chosen();
    if (!a) return;
    // Right after a new choice the snapshot still holds the details of the previous assignment;
    // exporting then would write the wrong students and scores.
    if (m_snapshot.selected != a->id) {
        platform::inform(this, QStringLiteral("正在读取这个测试的成绩,请稍候再试。"), platform::Icon::Information);
        return;
    }
    // The snapshot of now, whatever a refresh brings while the dialog is open.
    const authoring::AssignSnapshot snapshot = m_snapshot;
    const QString path = platform::saveFileName(this, QStringLiteral("导出成绩"),
                                                QStringLiteral("EXCEL文件(.xlsx) (*.xlsx)"), QStringLiteral("xlsx"));
    if (path.isEmpty()) return;
    try {
        authoring::exportAssignment(snapshot, path);
    } catch (const std::exception& e) {
        platform::inform(this, QStringLiteral("导出失败!\r\n") + authoring::errorText(e), platform::Icon::Error);
        return;
    }
    platform::inform(this, QStringLiteral("导出成功!"), platform::Icon::Success);
}

// Reads the paper's items, turns them into questions, fetches their pictures and writes the PDF,
// in that order. The path is asked for first, so a cancel there costs no reading.
void TdlgAssignments::btnPrintAssignmentClick() {
    const std::optional<store::Assignment> chosenOne = chosen();
    if (!chosenOne) return;
    const store::Assignment a = *chosenOne;
    const QString path = platform::saveFileName(this, QStringLiteral("保存试卷"),
                                                QStringLiteral("PDF文件(.pdf) (*.pdf)"), QStringLiteral("pdf"));
    if (path.isEmpty()) return;
    QList<store::PaperItem> items;
    try {
        // A store is opened for this one reading and closed again when the statement ends. The
        // reader's store is not shared, because it belongs to the reader's thread.
        const AssignOpener opener = m_opener;
        platform::runWithProgress(
            this, QStringLiteral("正在读取试卷…"),
            [&items, opener, id = a.id](platform::Progress&) { items = opener()->paper(id, QString()); });
    } catch (const std::exception& e) {
        platform::inform(this, QStringLiteral("无法读取试卷!\r\n") + authoring::errorText(e), platform::Icon::Error);
        return;
    }
    if (items.isEmpty()) {
        platform::inform(this, QStringLiteral("测试“%1”没有题目。").arg(a.title), platform::Icon::Information);
        return;
    }
    QList<store::Question> questions = authoring::assignPaperQuestions(items);
    // In the classroom mode the pictures come from the server.
    platform::fetchServerPictures(questions);
    const paper::Options options = authoring::assignPaperOptions(a, items, m_pictureFolder);
    const std::optional<paper::Outcome> done = authoring::writePaperFile(this, questions, options, path);
    // Without an outcome there is nothing to report, so the handler ends without the closing
    // question.
    if (!done) return;
    const QString text = QStringLiteral("试卷和答案已生成:%1\r\n共 %2 道题,满分 %3 分,%4 页。")
                             .arg(QDir::toNativeSeparators(path))
                             .arg(questions.size())
                             .arg(done->totalPoints)
                             .arg(done->pages) +
                         authoring::paperNotes(*done);
    if (platform::askYesNo(this, text + QStringLiteral("\r\n\r\n现在打开它吗?")))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

namespace authoring {

// The window lives on the stack for the length of the modal run. Its destructor then ends the
// reading if closing has not already done so, without waiting for a slow request.
void assignmentsWithDialog(QWidget* parent, store::DataModule& dataModule) {
    TdlgAssignments dlg(dataModule, parent);
    platform::runModal(dlg);
}

}  // namespace authoring
