/*
 * Builds and runs the modal window in which an assignment is drawn, arranged and published. The
 * constructor fills the controls from an AssignDraft and then connects them, so that from there on
 * edits flow one way, from control to draft. The list is the exception: its buttons and keys
 * change the draft first, and showQuestions() then rebuilds the list from it. Publishing checks
 * the draft by the local clock, then works on a copy of it in a task that opens its own store,
 * checks again and stores. The window closes only when that succeeds.
 */
#include "authoring/assign.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QSpinBox>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/progress.h"
#include "platform/windows.h"
#include "store/datamodule.h"
#include "store/questiontype.h"
#include "ui_assign.h"

// The draft starts from the current time. The controls are set up in a fixed order below: the draw
// controls first, then each value before its connect, so filling a control does not write back
// into the draft.
TdlgAssign::TdlgAssign(store::DataModule& dataModule, const QString& bank, const QString& shownId, QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TdlgAssign>()),
      m_dataModule(dataModule),
      m_draft(bank, platform::now().toMSecsSinceEpoch()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("dlgAssign"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // The draw as the paper window has it.
    m_draw = {ui->rdbAssignRandom, ui->rdbAssignChapter, ui->rdbAssignListed,
              ui->spnAssignCount,  ui->cbbAssignChapter, ui->edtAssignIds};
    // m_draw must be filled before this call, which prepares the controls it points to;
    // btnDrawAssignClick() later reads the teacher's choice from the same struct. The number
    // returned is shown as the bank's question count.
    const int count = authoring::setUpDraw(this, m_draw, m_dataModule, bank, shownId);
    ui->lblAssignBank->setText(QStringLiteral("题库:%1(共 %2 题)").arg(bank).arg(count));

    // Points: a box per known type and one for every other type.
    const auto boxes = authoring::addPointBoxes(static_cast<QBoxLayout*>(ui->grpAssignPoints->layout()),
                                                ui->lblAssignPointsOther, ui->spnAssignPointsOther,
                                                QStringLiteral("lblAssignPoints"), QStringLiteral("spnAssignPoints"));
    for (const auto& [type, box] : boxes) {
        box->setValue(m_draft.pointsOf(type));
        // The type is copied into the lambda because the list of boxes ends with the constructor,
        // while the connection lives as long as the box. The total is shown again at once, since
        // it depends on the points of each type.
        connect(box, &QSpinBox::valueChanged, this, [this, type = type](int points) {
            m_draft.setPoints(type, points);
            showTotal();
        });
    }
    // The null string is the key under which the draft is asked for, and given, the points of the
    // types without a box of their own.
    ui->spnAssignPointsOther->setValue(m_draft.pointsOf(QString()));
    connect(ui->spnAssignPointsOther, &QSpinBox::valueChanged, this, [this](int points) {
        m_draft.setPoints(QString(), points);
        showTotal();
    });

    // The rules, from the draft's defaults.
    const store::AssignmentRules& rules = m_draft.rules();
    ui->edtAssignTitle->setText(m_draft.title());
    // The maximum comes before the value: a spin box cuts a value down to its current maximum, so
    // the other order could lose part of the draft's default.
    ui->spnAssignMinutes->setMaximum(authoring::kMaxAssignMinutes);
    ui->spnAssignMinutes->setValue(rules.minutes);
    ui->dtAssignOpens->setDateTime(QDateTime::fromMSecsSinceEpoch(rules.opensAt));
    ui->dtAssignCloses->setDateTime(QDateTime::fromMSecsSinceEpoch(rules.closesAt));
    ui->chkAssignShuffle->setChecked(rules.shuffleOptions);
    // Index 1 of the combo box means AfterClose and index 0 AfterHandIn. The handler below maps
    // them back the same way, so the order of the entries in the form must match both places.
    ui->cmbAssignReveal->setCurrentIndex(rules.reveal == store::Reveal::AfterClose ? 1 : 0);
    ui->chkAssignSeveral->setChecked(rules.severalAttempts);
    connect(ui->edtAssignTitle, &QLineEdit::textChanged, this, [this](const QString& text) { m_draft.setTitle(text); });
    connect(ui->spnAssignMinutes, &QSpinBox::valueChanged, this, [this](int minutes) { m_draft.setMinutes(minutes); });
    connect(ui->dtAssignOpens, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime& at) { m_draft.setOpensAt(at.toMSecsSinceEpoch()); });
    connect(ui->dtAssignCloses, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime& at) { m_draft.setClosesAt(at.toMSecsSinceEpoch()); });
    connect(ui->chkAssignShuffle, &QCheckBox::toggled, this, [this](bool on) { m_draft.setShuffleOptions(on); });
    connect(ui->cmbAssignReveal, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_draft.setReveal(index == 1 ? store::Reveal::AfterClose : store::Reveal::AfterHandIn);
    });
    connect(ui->chkAssignSeveral, &QCheckBox::toggled, this, [this](bool on) { m_draft.setSeveralAttempts(on); });

    platform::onSignal(ui->btnDrawAssign, &QPushButton::clicked, this, &TdlgAssign::btnDrawAssignClick);
    platform::onSignal(ui->btnAssignUp, &QPushButton::clicked, this, &TdlgAssign::btnAssignUpClick);
    platform::onSignal(ui->btnAssignDown, &QPushButton::clicked, this, &TdlgAssign::btnAssignDownClick);
    platform::onSignal(ui->btnAssignRemove, &QPushButton::clicked, this, &TdlgAssign::btnAssignRemoveClick);
    platform::onSignal(ui->btnPublish, &QPushButton::clicked, this, &TdlgAssign::btnPublishClick);
    connect(ui->btnAssignClose, &QPushButton::clicked, this, &QDialog::reject);
    // Lets eventFilter() see the list's keys before the list itself acts on them.
    ui->lstAssignQuestions->installEventFilter(this);
    // No questions are drawn yet, so this shows an empty list, disables the three list buttons and
    // writes the first total.
    showQuestions(-1);
}

// Defined here, where ui_assign.h is included, because the unique_ptr needs the complete Ui type
// to delete it; the header only declares that type.
TdlgAssign::~TdlgAssign() = default;

// Ctrl+Up, Ctrl+Down and Delete on the list do what the three buttons do. Returning true keeps the
// list from also handling the key, which would move its current row a second time.
bool TdlgAssign::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->lstAssignQuestions && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers are compared for equality, so Ctrl+Shift+Up, for example, is not taken
        // here and goes on to the list.
        const bool ctrl = key->modifiers() == Qt::ControlModifier;
        if (ctrl && key->key() == Qt::Key_Up) {
            platform::guarded(this, [this] { btnAssignUpClick(); });
            return true;
        }
        if (ctrl && key->key() == Qt::Key_Down) {
            platform::guarded(this, [this] { btnAssignDownClick(); });
            return true;
        }
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Delete) {
            platform::guarded(this, [this] { btnAssignRemoveClick(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The row is -1 when nothing is current. The rows stand in the order of the draft's questions, so
// a list row can be passed to the draft as an index.
int TdlgAssign::currentRow() const { return ui->lstAssignQuestions->currentRow(); }

// Rebuilds the whole list after each change of the draft. Clearing it loses the current row, so
// callers pass the one to select; a row outside the list, such as -1, selects nothing.
void TdlgAssign::showQuestions(int row) {
    QListWidget* list = ui->lstAssignQuestions;
    list->clear();
    for (const store::Question& q : m_draft.questions()) list->addItem(authoring::draftRowText(q));
    if (row >= 0 && row < list->count()) list->setCurrentRow(row);
    const bool any = list->count() > 0;
    // The casts give the braced list a single element type; three different pointer types could
    // not be deduced for the loop.
    for (QWidget* button : {static_cast<QWidget*>(ui->btnAssignUp), static_cast<QWidget*>(ui->btnAssignDown),
                            static_cast<QWidget*>(ui->btnAssignRemove)})
        button->setEnabled(any);
    showTotal();
}

void TdlgAssign::showTotal() { ui->lblAssignTotal->setText(QStringLiteral("总分: %1").arg(m_draft.total())); }

// Draws from the bank as it is read at this moment. A DrawError is told to the teacher and leaves
// the shown list as it was; anything else is passed on to the caller.
void TdlgAssign::btnDrawAssignClick() {
    try {
        // Override cursors stack up, so this one needs exactly one restore on every way out: after
        // success, before the message and before the rethrow.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_draft.draw(m_dataModule.bank(m_draft.bank()), authoring::drawChoice(m_draw));
        QApplication::restoreOverrideCursor();
    } catch (const authoring::DrawError& e) {
        QApplication::restoreOverrideCursor();
        platform::inform(this, e.message(), platform::Icon::Information);
        return;
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    // After a draw the first question is selected, so the move and remove buttons have a row to
    // work on.
    showQuestions(m_draft.questions().isEmpty() ? -1 : 0);
}

// The draft returns the row to select after the move, so the selection can follow the question and
// repeated presses keep moving it.
void TdlgAssign::btnAssignUpClick() { showQuestions(m_draft.moveUp(currentRow())); }

void TdlgAssign::btnAssignDownClick() { showQuestions(m_draft.moveDown(currentRow())); }

void TdlgAssign::btnAssignRemoveClick() {
    const int row = currentRow();
    // The Delete key reaches this even when the list is empty and its button disabled, so a
    // missing row has to be caught here.
    if (row < 0) return;
    showQuestions(m_draft.remove(row));
}

// Publishes in three steps: a check by the local clock, the store's own check together with the
// write, then the closing message. A problem or a failure at any step leaves the window open with
// the draft unchanged.
void TdlgAssign::btnPublishClick() {
    // What the teacher can mend at once is said without the store; the
    // close is judged again by the store's clock.
    if (const QString problem = m_draft.problem(platform::now().toMSecsSinceEpoch()); !problem.isEmpty()) {
        platform::inform(this, problem, platform::Icon::Information);
        return;
    }
    // The task works on this copy, and the message at the end is built from it too, so both
    // describe the same state of the draft.
    const authoring::AssignDraft draft = m_draft;
    // The opener is fetched here so that the task needs only the opener and not the data module.
    const auto opener = m_dataModule.assignOpener();
    QString problem;
    qint64 id = 0;
    try {
        // Off the UI thread: one transaction, which a cancel does not stop.
        platform::runWithProgress(this, QStringLiteral("正在发布测试…"), [&](platform::Progress&) {
            const std::unique_ptr<store::AssignmentStore> store = opener();
            // The store's clock may differ from this computer's. A close at 10:00 can pass the
            // first check at 9:59 here and fail this one if the store already has 10:01. A problem
            // found here skips the publishing.
            problem = draft.problem(store->now());
            if (problem.isEmpty()) id = store->publish(draft.assignment(), draft.paper());
        });
    } catch (const basics::Error& e) {
        platform::inform(this, QStringLiteral("发布失败!\r\n") + e.message(), platform::Icon::Error);
        return;
    }
    // This is not a failure of the store: its clock only made the draft unacceptable, nothing was
    // stored, and the teacher can correct the times and publish again.
    if (!problem.isEmpty()) {
        platform::inform(this, problem, platform::Icon::Information);
        return;
    }
    // Set before accept(), so published() already holds the ID when the modal run returns.
    m_published = id;
    const store::Assignment assignment = draft.assignment();
    platform::inform(this,
                     QStringLiteral("测试“%1”已发布:共 %2 道题,满分 %3 分。")
                         .arg(assignment.title)
                         .arg(assignment.questions)
                         .arg(assignment.totalPoints),
                     platform::Icon::Success);
    accept();
}

namespace authoring {

void assignWithDialog(QWidget* parent, store::DataModule& dataModule, const QString& bank, const QString& shownId) {
    TdlgAssign dlg(dataModule, bank, shownId, parent);
    platform::runModal(dlg);
}

}  // namespace authoring
