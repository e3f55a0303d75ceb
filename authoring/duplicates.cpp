/*
 * Finds questions of a bank that are the same or similar and lists them in groups from which the
 * user can jump to a question. start() reads and sorts the rows, lists the exact groups at once,
 * then searches for similar ones in a thread while a timer shows the progress. The thread and the
 * window share a Job, through which progress, cancelling and the result pass. Groups refer to
 * questions by their index in m_rows, so its order must not change after sorting. stop() has to
 * end a running search before the rows are replaced or the window goes away.
 */
#include "authoring/duplicates.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "authoring/logic/banks.h"
#include "platform/guard.h"
#include "store/datamodule.h"
#include "ui_duplicates.h"

namespace {

// Set on question lines alone; jumpFrom() reads both roles back.
constexpr int kRowIdRole = Qt::UserRole + 1;
constexpr int kIdRole = Qt::UserRole + 2;
constexpr int kExcerpt = 80;

// IDs in the order of the editor's list: whole numbers by value, before texts.
bool idLess(const store::StoredRow& a, const store::StoredRow& b) {
    // Gives the order 9, 10, A1. IDs of equal value, such as 07 and 7, are ordered as texts, and
    // identical IDs by rowid, so different rows never compare as equal.
    bool aNumber = false;
    bool bNumber = false;
    const qint64 x = a.question.id.toLongLong(&aNumber);
    const qint64 y = b.question.id.toLongLong(&bNumber);
    if (aNumber != bNumber) return aNumber;
    if (aNumber && x != y) return x < y;
    if (a.question.id != b.question.id) return a.question.id < b.question.id;
    return a.rowid < b.rowid;
}

QString excerpt(const QString& stem) {
    // Cutting first avoids collapsing the whitespace of a long stem in full. The one extra
    // character shows that there is more: a line still 81 long is cut to 80 and gets the ellipsis.
    QString line = stem.left(kExcerpt + 1).simplified();
    if (line.size() > kExcerpt) line = line.left(kExcerpt) + QStringLiteral("…");
    return line;
}

QString percent(double value) { return QString::number(qRound(value * 100)) + QLatin1Char('%'); }

}  // namespace

Tfrmduplicates::Tfrmduplicates(store::DataModule& dataModule, const QString& bank, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tfrmduplicates>()), m_dataModule(dataModule), m_bank(bank) {
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("查重 - %1").arg(bank));
    ui->tvDuplicates->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, &Tfrmduplicates::showProgress);
    platform::onSignal(ui->btnJumpDuplicate, &QPushButton::clicked, this, &Tfrmduplicates::btnJumpDuplicateClick);
    platform::onSignal(ui->btnRecheck, &QPushButton::clicked, this, &Tfrmduplicates::btnRecheckClick);
    connect(ui->btnCloseDuplicates, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->tvDuplicates, &QTreeWidget::itemActivated, this, &Tfrmduplicates::jumpFrom);
}

// Needed besides closeEvent(), since a window can be destroyed without being closed, and a QThread
// must not be destroyed while it runs.
Tfrmduplicates::~Tfrmduplicates() { stop(); }

void Tfrmduplicates::stop() {
    m_poll->stop();
    if (!m_thread) return;
    // The flag must be set before waiting, as the progress callback reads it to answer false;
    // wait() then blocks the window until the thread has ended.
    m_job->cancel = true;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

void Tfrmduplicates::start() {
    stop();
    ui->tvDuplicates->clear();
    m_groups.clear();
    m_rows.clear();
    m_clock.start();
    ui->prgDuplicates->setValue(0);
    ui->lblDuplicatesStatus->setText(QStringLiteral("正在读取题目…"));
    try {
        m_rows = m_dataModule.bank(m_bank).rows(store::RowContent::IdAndStem);
    } catch (const store::DbError& e) {
        ui->lblDuplicatesStatus->setText(QStringLiteral("无法查重。"));
        const auto gone = authoring::bankGoneMessage(m_dataModule.db(), m_bank);
        platform::reportError(this, gone.value_or(e.message()));
        return;
    }
    // Sorted before either search, because both return indexes into this order.
    std::sort(m_rows.begin(), m_rows.end(), idLess);

    addGroups(authoring::exactDuplicates(m_rows));
    m_exactGroups = int(m_groups.size());
    ui->lblDuplicatesStatus->setText(QStringLiteral("找到 %1 组题目相同的题,正在查找题目相似的题…").arg(m_exactGroups));

    // The near search runs beside the window on a copy of the stems; the
    // window shows its progress and stays usable.
    m_job = std::make_shared<Job>();
    // Filled before the thread starts, in the same order as m_rows, so that the indexes in the
    // result fit both lists.
    m_job->rows = m_rows;
    // The lambda holds its own shared pointer, so the Job lives as long as the thread's function,
    // even if m_job is replaced.
    m_thread = QThread::create([job = m_job] {
        job->result = authoring::nearDuplicates(job->rows, [&job](int done, int total) {
            job->done = done;
            job->total = total;
            return !job->cancel.load();
        });
    });
    connect(m_thread, &QThread::finished, this, &Tfrmduplicates::nearFinished);
    m_thread->start();
    m_poll->start();
}

void Tfrmduplicates::showProgress() {
    if (!m_job) return;
    // At least 1, because a progress bar whose range is 0 to 0 shows a busy indicator.
    ui->prgDuplicates->setMaximum(std::max(1, m_job->total.load()));
    ui->prgDuplicates->setValue(m_job->done.load());
}

void Tfrmduplicates::nearFinished() {
    // A finished signal from a stopped search can still be queued when it arrives here. It then
    // meets no thread, or that of a newer search still running, and is ignored.
    if (!m_thread || m_thread->isRunning()) return;
    m_poll->stop();
    delete m_thread;
    m_thread = nullptr;
    // A search that ended without a result adds nothing and leaves the status line as it was.
    if (!m_job->result) return;
    ui->prgDuplicates->setMaximum(1);
    ui->prgDuplicates->setValue(1);
    addGroups(*m_job->result);
    // The exact groups were added first, so the rest are similar ones: 5 groups with 3 exact leave
    // 2.
    const int near = int(m_groups.size()) - m_exactGroups;
    const QString seconds = QString::number(double(m_clock.elapsed()) / 1000.0, 'f', 1);
    ui->lblDuplicatesStatus->setText(
        m_groups.isEmpty()
            ? QStringLiteral("没有发现重复的题目(检查了 %1 道题,用时 %2 秒)。").arg(m_rows.size()).arg(seconds)
            : QStringLiteral("找到 %1 组题目相同、%2 组题目相似的题(检查了 %3 道题,用时 %4 秒)。双击一道题转到它。")
                  .arg(m_exactGroups)
                  .arg(near)
                  .arg(m_rows.size())
                  .arg(seconds));
}

void Tfrmduplicates::addGroups(const QList<authoring::DuplicateGroup>& groups) {
    QList<QTreeWidgetItem*> items;
    for (const authoring::DuplicateGroup& group : groups) {
        m_groups << group;
        QString kind = QStringLiteral("题目相同");
        if (!group.exact) {
            kind = QStringLiteral("题目相似(相似度 %1").arg(percent(group.lowest));
            // Compared as rounded for display: 0.871 and 0.874 give a single 87%, while 0.87 and
            // 0.92 give 87%–92%.
            if (qRound(group.lowest * 100) != qRound(group.highest * 100))
                kind += QStringLiteral("–") + percent(group.highest);
            kind += QStringLiteral(")");
        }
        auto* top = new QTreeWidgetItem({kind, QStringLiteral("%1 道题").arg(group.members.size())});
        QFont bold = top->font(0);
        bold.setBold(true);
        top->setFont(0, bold);
        for (const int member : group.members) {
            const store::StoredRow& row = m_rows[member];
            auto* child =
                new QTreeWidgetItem(top, {QStringLiteral("第 %1 题").arg(row.question.id), excerpt(row.question.stem)});
            child->setData(0, kRowIdRole, row.rowid);
            child->setData(0, kIdRole, row.question.id);
        }
        items << top;
    }
    ui->tvDuplicates->addTopLevelItems(items);
    // Expanding works only for items that are in the tree already, hence a second loop after they
    // are added.
    for (QTreeWidgetItem* item : std::as_const(items)) item->setExpanded(true);
}

void Tfrmduplicates::btnJumpDuplicateClick() { jumpFrom(ui->tvDuplicates->currentItem()); }

void Tfrmduplicates::btnRecheckClick() { start(); }

void Tfrmduplicates::jumpFrom(QTreeWidgetItem* item) {
    if (!item) return;
    // A group's own line jumps to its first question.
    if (item->childCount() > 0) item = item->child(0);
    const QVariant rowid = item->data(0, kRowIdRole);
    // An item without the role has no question to jump to.
    if (!rowid.isValid()) return;
    emit jump(rowid.toLongLong(), item->data(0, kIdRole).toString());
}

void Tfrmduplicates::closeEvent(QCloseEvent* event) {
    // Ends the search before the window closes, so no thread goes on working for a closed window.
    stop();
    QDialog::closeEvent(event);
}
