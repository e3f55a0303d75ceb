/*
 * Connects the widgets of the editor window to an authoring::Editor, which holds the question, the
 * list, the filter and the undo step. Typed text goes from a widget's change signal to the editor,
 * and stored text comes back through renderQuestion and showText. The flag m_rendering separates
 * the two directions, so that text being shown is not taken for typing. Actions that change the
 * editor's state are followed by applyState, which makes the controls match it. The widgets are
 * set up and connected before a bank is loaded.
 */
#include "authoring/qedmain.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <array>
#include <limits>

#include "authoring/assign.h"
#include "authoring/assignments.h"
#include "authoring/checkdb.h"
#include "authoring/classstats.h"
#include "authoring/duplicates.h"
#include "authoring/export.h"
#include "authoring/import.h"
#include "authoring/logic/pictures.h"
#include "authoring/logic/questions.h"
#include "authoring/login.h"
#include "authoring/painting.h"
#include "authoring/paper.h"
#include "authoring/results.h"
#include "authoring/textimport.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/link.h"
#include "platform/picture.h"
#include "platform/programfolder.h"
#include "platform/server.h"
#include "platform/windows.h"
#include "store/datamodule.h"
#include "store/questiontype.h"
#include "ui_qedmain.h"

namespace {

// A widget that keeps its own undo (Ctrl+Z there is not "撤销").
bool isTextField(const QWidget* widget) {
    // With no focused widget the argument is null; qobject_cast then gives null as well, and the
    // answer is false.
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QTextEdit*>(widget);
}

}  // namespace

// The unnamed bool only sets this constructor apart from the two that delegate to it. Members are
// initialised in the order of their declaration, so m_editor has to be declared before idstr,
// modifying and picpath, which are initialised from it.
Tfrmqedmain::Tfrmqedmain(store::DataModule& dataModule, QWidget* parent, bool)
    : QMainWindow(parent),
      m_dataModule(dataModule),
      m_editor(std::make_unique<authoring::Editor>(dataModule, platform::dataFolder())),
      idstr(m_editor->bankName()),
      modifying(m_editor->modifying()),
      picpath(m_editor->pendingPicture()),
      ui(std::make_unique<Ui::Tfrmqedmain>()) {
    setUpForm();
    platform::showEngine(this, dataModule);
}

Tfrmqedmain::Tfrmqedmain(store::DataModule& dataModule, QWidget* parent) : Tfrmqedmain(dataModule, parent, true) {
    // Runs after the shared constructor, so the picker opens over a window whose widgets and
    // connections already exist.
    platform::guarded(this, [this] { FormCreate(); });
}

Tfrmqedmain::Tfrmqedmain(store::DataModule& dataModule, const QString& bank, QWidget* parent)
    : Tfrmqedmain(dataModule, parent, true) {
    // The bank is given by the caller, so the picker is skipped.
    platform::guarded(this, [this, &bank] { load(bank); });
}

Tfrmqedmain::~Tfrmqedmain() = default;

void Tfrmqedmain::setUpForm() {
    ui->setupUi(this);
    resize(1486, 834);

    // The model must be set before the selection model is connected below, because setModel gives
    // the view a new selection model and a connection to an older one would be lost.
    ui->MlSkinListBox1->setModel(&m_editor->ids());
    // Both objects are watched: key presses arrive at the view, mouse presses at its viewport.
    ui->MlSkinListBox1->installEventFilter(this);
    ui->MlSkinListBox1->viewport()->installEventFilter(this);
    connect(ui->MlSkinListBox1, &QListView::clicked, this,
            [this] { platform::guarded(this, [this] { MlSkinListBox1ListBoxClick(); }); });
    // A selection moved with the keyboard shows its question too, as a click does.
    connect(ui->MlSkinListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // The event filter raises this flag on a key press in the list. Without the test, a change
        // of the current row made by code, as in applyFilter, would load the question again.
        if (!m_keySelecting) return;
        m_keySelecting = false;
        platform::guarded(this, [this] { MlSkinListBox1ListBoxClick(); });
    });

    // A line edit cuts its text at 32,767 characters unless told otherwise;
    // a stored field may be longer and must come back unchanged.
    for (QLineEdit* edit : {ui->MlSkinEdit1, ui->MlSkinEdit2, ui->MlSkinEdit3, ui->MlSkinEdit4, ui->MlSkinEdit5,
                            ui->MlSkinComboBox1->lineEdit(), ui->MlSkinComboBox2->lineEdit()})
        edit->setMaxLength(std::numeric_limits<int>::max());
    // The types an author picks from, as the vocabulary lists them.
    ui->MlSkinComboBox2->addItems(store::questionTypeNames());
    // A fill-in question is answered blank by blank: its fields take the
    // place of the options and the standard answer.
    m_blankPanel = new QWidget(ui->editorPanel);
    m_blankPanel->setObjectName(QStringLiteral("pnlBlanks"));
    m_blankLayout = new QGridLayout(m_blankPanel);
    m_blankLayout->setContentsMargins(0, 0, 0, 0);
    m_blankLayout->setHorizontalSpacing(8);
    m_blankLayout->setVerticalSpacing(8);
    ui->questionLayout->insertWidget(ui->questionLayout->indexOf(ui->optionLayout) + 1, m_blankPanel);
    m_blankPanel->hide();

    // Every change of a field goes to the editor, which holds the question.
    const auto forward = [this](store::Column column) {
        // The handler copies the column, because the parameter of forward is gone by the time the
        // signal fires.
        return [this, column](const QString& text) {
            if (!m_rendering) m_editor->edit(column, text);
        };
    };
    connect(ui->MlSkinEdit1, &QLineEdit::textChanged, this, forward(store::Column::A));
    connect(ui->MlSkinEdit2, &QLineEdit::textChanged, this, forward(store::Column::B));
    connect(ui->MlSkinEdit3, &QLineEdit::textChanged, this, forward(store::Column::C));
    connect(ui->MlSkinEdit4, &QLineEdit::textChanged, this, forward(store::Column::D));
    connect(ui->MlSkinEdit5, &QLineEdit::textChanged, this, forward(store::Column::Answer));
    connect(ui->MlSkinComboBox1, &QComboBox::currentTextChanged, this, forward(store::Column::Chapter));
    connect(ui->MlSkinComboBox2, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (m_rendering) return;
        m_editor->edit(store::Column::Type, text);
        // The type helps decide whether the question is answered by options or by blanks, so the
        // input area is brought up to date at once.
        renderAnswerInput();
    });
    connect(ui->MlSkinMemo1, &QPlainTextEdit::textChanged, this, [this] {
        if (m_rendering) return;
        m_editor->edit(store::Column::Stem, ui->MlSkinMemo1->toPlainText());
        // Starting a running single-shot timer restarts it, so the duplicate check waits for a
        // pause in the typing and does not run for each character.
        if (m_editor->state() == EditState::New) m_noteTimer->start();
        // The blanks are counted as the stem is typed.
        renderAnswerInput();
    });
    connect(ui->MlSkinMemo2, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_rendering) m_editor->edit(store::Column::Analysis, ui->MlSkinMemo2->toPlainText());
    });
    // Another chapter or type picked from the list replaces a text shown by
    // its beginning.
    for (const auto& [box, column] :
         {std::pair{ui->MlSkinComboBox1, store::Column::Chapter}, std::pair{ui->MlSkinComboBox2, store::Column::Type}})
        connect(box, &QComboBox::activated, this, [this, box, column](int index) {
            // Qt sends activated for a pick by the user even when that entry was already current,
            // so the full item text is handed over here and does not depend on a text change. The
            // field may have been locked while it showed a shortened text.
            box->lineEdit()->setReadOnly(false);
            m_editor->edit(column, box->itemText(index));
            renderAnswerInput();
        });

    // The standard answer is a set of capital letters: typing forces upper
    // case, while a stored value is shown exactly as stored.
    connect(ui->MlSkinEdit5, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited is sent for typing and not for setText, so the correction below does not come
        // back here. It does send textChanged, which carries the capitals to the editor.
        const QString upper = text.toUpper();
        if (upper == text) return;
        // setText moves the cursor to the end. When b is typed between A and D, the text becomes
        // ABD and the cursor returns to position 2, behind the new letter.
        const int cursor = ui->MlSkinEdit5->cursorPosition();
        ui->MlSkinEdit5->setText(upper);
        ui->MlSkinEdit5->setCursorPosition(cursor);
    });

    renderQuestion();
    ui->MlSkinLabel2->installEventFilter(this);

    m_pm1 = new QMenu(this);
    m_pm1->setObjectName(QStringLiteral("pm1"));
    m_pm1->addAction(ui->N1);
    m_pm1->addAction(ui->N2);
    m_pm1->addAction(ui->N3);
    m_pm1->addAction(ui->N4);
    m_pm1->addSeparator();
    m_pm1->addAction(ui->N5);
    connect(ui->MlSkinMemo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_pm1->exec(ui->MlSkinMemo1->viewport()->mapToGlobal(pos)); });
    platform::onSignal(ui->N1, &QAction::triggered, this, &Tfrmqedmain::N1Click);
    platform::onSignal(ui->N2, &QAction::triggered, this, &Tfrmqedmain::N2Click);
    platform::onSignal(ui->N3, &QAction::triggered, this, &Tfrmqedmain::N3Click);
    // A text cursor can change the document even when the widget is read-only, so the length has
    // to be tested here.
    connect(ui->N4, &QAction::triggered, this, [this] {
        // A stem shown by its beginning cannot be changed.
        if (m_editor->question().stem.size() <= authoring::kWholeTextLimit)
            ui->MlSkinMemo1->textCursor().removeSelectedText();
    });
    platform::onSignal(ui->N5, &QAction::triggered, this, &Tfrmqedmain::btn1Click);

    // The button pressed last stays drawn pressed.
    m_titleButtons = new QButtonGroup(this);
    using authoring::TitleIcon;
    const std::array<std::pair<QPushButton*, TitleIcon>, 8> titleButtons{{{ui->mlskncbtn1, TitleIcon::New},
                                                                          {ui->mlskncbtn2, TitleIcon::Modify},
                                                                          {ui->mlskncbtn3, TitleIcon::Save},
                                                                          {ui->mlskncbtn4, TitleIcon::Import},
                                                                          {ui->mlskncbtn5, TitleIcon::Export},
                                                                          {ui->btnTextImport, TitleIcon::TextImport},
                                                                          {ui->btnPrintPaper, TitleIcon::Print},
                                                                          {ui->btnClassStats, TitleIcon::Stats}}};
    for (const auto& [button, icon] : titleButtons) {
        button->setIcon(authoring::titleIcon(icon));
        // The drawings are 72 pixels wide and are scaled to 34, so a pen of 5 ends up about 2.4
        // pixels thick.
        button->setIconSize(QSize(34, 34));
        m_titleButtons->addButton(button);
    }
    platform::onSignal(ui->mlskncbtn1, &QPushButton::clicked, this, &Tfrmqedmain::mlskncbtn1Click);
    platform::onSignal(ui->mlskncbtn2, &QPushButton::clicked, this, &Tfrmqedmain::mlskncbtn2Click);
    platform::onSignal(ui->mlskncbtn3, &QPushButton::clicked, this, &Tfrmqedmain::mlskncbtn3Click);
    platform::onSignal(ui->mlskncbtn4, &QPushButton::clicked, this, &Tfrmqedmain::mlskncbtn4Click);
    platform::onSignal(ui->mlskncbtn5, &QPushButton::clicked, this, &Tfrmqedmain::mlskncbtn5Click);
    platform::onSignal(ui->btnTextImport, &QPushButton::clicked, this, &Tfrmqedmain::btnTextImportClick);
    platform::onSignal(ui->btnPrintPaper, &QPushButton::clicked, this, &Tfrmqedmain::btnPrintPaperClick);
    platform::onSignal(ui->btnClassStats, &QPushButton::clicked, this, &Tfrmqedmain::btnClassStatsClick);
    connect(ui->btnResults, &QPushButton::clicked, this,
            [this] { platform::guarded(this, [this] { authoring::resultsWithDialog(this, m_dataModule); }); });
    platform::onSignal(ui->btnAssign, &QPushButton::clicked, this, &Tfrmqedmain::btnAssignClick);
    platform::onSignal(ui->btnAssignments, &QPushButton::clicked, this, &Tfrmqedmain::btnAssignmentsClick);
    platform::onSignal(ui->btn1, &QPushButton::clicked, this, &Tfrmqedmain::btn1Click);

    // The tool row, the search and the note beside the stem.
    platform::onSignal(ui->btnDelete, &QPushButton::clicked, this, &Tfrmqedmain::btnDeleteClick);
    platform::onSignal(ui->btnUndo, &QPushButton::clicked, this, &Tfrmqedmain::btnUndoClick);
    platform::onSignal(ui->btnDuplicates, &QPushButton::clicked, this, &Tfrmqedmain::btnDuplicatesClick);
    platform::onSignal(ui->btnCheckDb, &QPushButton::clicked, this, &Tfrmqedmain::btnCheckDbClick);
    auto* undo = new QShortcut(QKeySequence::Undo, this);
    connect(undo, &QShortcut::activated, this, [this] {
        if (!isTextField(QApplication::focusWidget()) && m_editor->canUndo())
            platform::guarded(this, [this] { btnUndoClick(); });
    });
    // The first entry carries no item data, which cbbFilterTypeChange reads as no restriction. The
    // box is filled before its signal is connected, because adding the first entry changes the
    // current index and would start a search.
    ui->cbbFilterType->addItem(QStringLiteral("全部题型"));
    for (const QString& type : store::questionTypeNames()) ui->cbbFilterType->addItem(type, type);
    ui->cbbFilterChapter->addItem(QStringLiteral("全部章节"));
    connect(ui->edtSearch, &QLineEdit::textChanged, this,
            [this](const QString& text) { platform::guarded(this, [&] { edtSearchChange(text); }); });
    connect(ui->cbbFilterChapter, &QComboBox::currentIndexChanged, this,
            [this](int index) { platform::guarded(this, [&] { cbbFilterChapterChange(index); }); });
    connect(ui->cbbFilterType, &QComboBox::currentIndexChanged, this,
            [this](int index) { platform::guarded(this, [&] { cbbFilterTypeChange(index); }); });
    // Enter in the search field goes to the first question found.
    connect(ui->edtSearch, &QLineEdit::returnPressed, this, [this] {
        // With nothing found there is no row 0, and the focus stays in the search field.
        if (m_editor->ids().rowCount() == 0) return;
        ui->MlSkinListBox1->setFocus();
        platform::guarded(this, [this] { showRow(0); });
    });
    ui->lblDuplicateNote->hide();
    platform::onLinkClick(ui->lblDuplicateNote, this, &Tfrmqedmain::lblDuplicateNoteClick);
    m_noteTimer = new QTimer(this);
    m_noteTimer->setSingleShot(true);
    m_noteTimer->setInterval(authoring::DuplicateHint::kDelayMs);
    connect(m_noteTimer, &QTimer::timeout, this, &Tfrmqedmain::checkDuplicateNote);
    m_finderTimer = new QTimer(this);
    // An interval of 0 fires on each pass of the event loop, so the hint is built in slices
    // between other events and the window keeps responding. When buildSlice returns true the timer
    // stops and the stem typed so far is checked.
    m_finderTimer->setInterval(0);
    connect(m_finderTimer, &QTimer::timeout, this, [this] {
        if (!m_editor->hint().buildSlice()) return;
        m_finderTimer->stop();
        checkDuplicateNote();
    });
    applyState();
}

void Tfrmqedmain::FormCreate() {
    QString chosen;
    {
        // The inner block destroys the picker before the bank is loaded; the chosen name is copied
        // out first.
        Tfrmqedlogin picker(m_dataModule, this);
        platform::runModal(picker);
        chosen = picker.chosenBank();
    }
    // No bank: the program ends without loading anything.
    if (chosen.isEmpty()) return;
    load(chosen);
}

void Tfrmqedmain::load(const QString& bank) {
    m_editor->open(bank);
    showLists();
}

void Tfrmqedmain::showLists() {
    // Clearing and filling the box changes its text, and without the blocker that would reach the
    // editor as a new chapter for the question shown. m_rendering does not help here, because it
    // is raised only inside showText.
    const QSignalBlocker blockChapter(ui->MlSkinComboBox1);
    ui->MlSkinComboBox1->clear();
    ui->MlSkinComboBox1->addItem(authoring::defaultChapter());
    ui->MlSkinComboBox1->addItems(m_editor->chapters());
    // Refilling has replaced the text of the box, so the chapter of the current question is put
    // back.
    showText(ui->MlSkinComboBox1, m_editor->question().chapter);

    const QSignalBlocker blockChapters(ui->cbbFilterChapter);
    ui->cbbFilterChapter->clear();
    ui->cbbFilterChapter->addItem(QStringLiteral("全部章节"));
    QStringList listed;
    for (const QString& chapter : m_editor->chapters()) {
        if (listed.contains(chapter)) continue;
        listed << chapter;
        // The label is cut to 40 characters while the item data keeps the full chapter: a chapter
        // of 60 characters is listed by its first 40 and still filtered by all 60. An empty
        // chapter has an empty string as data, which differs from the first entry with no data.
        ui->cbbFilterChapter->addItem(chapter.isEmpty() ? QStringLiteral("(无章节)") : chapter.left(40), chapter);
    }
    showCount();
}

void Tfrmqedmain::reload() {
    // Stopped before the rows are read again; startHint starts the timer for the next new
    // question.
    m_finderTimer->stop();
    {
        // Blocked so that the two resets do not each run a search over rows that are about to be
        // replaced. The chapter box is reset by showLists.
        const QSignalBlocker blockSearch(ui->edtSearch);
        const QSignalBlocker blockType(ui->cbbFilterType);
        ui->edtSearch->clear();
        ui->cbbFilterType->setCurrentIndex(0);
    }
    m_editor->reload();
    renderQuestion();
    showLists();
    applyState();
}

void Tfrmqedmain::MlSkinListBox1ListBoxClick() {
    const QModelIndex current = ui->MlSkinListBox1->currentIndex();
    // An empty list or a cleared current row gives an invalid index, and the question on screen
    // stays.
    if (!current.isValid()) return;
    m_editor->show(current.data().toString(), current.data(authoring::IdListModel::RowIdRole).toLongLong());
    renderQuestion();
    applyState();
}

void Tfrmqedmain::renderQuestion() {
    // This refers to the editor's own question. It is not changed while the fields are filled,
    // because showText raises m_rendering and the handlers then send nothing back.
    const store::Question& q = m_editor->question();
    showText(ui->MlSkinLabel3, q.id);
    showText(ui->MlSkinMemo1, q.stem);
    showText(ui->MlSkinEdit5, q.answer);
    showText(ui->MlSkinEdit1, q.options[0]);
    showText(ui->MlSkinEdit2, q.options[1]);
    showText(ui->MlSkinEdit3, q.options[2]);
    showText(ui->MlSkinEdit4, q.options[3]);
    showText(ui->MlSkinComboBox1, q.chapter);
    showText(ui->MlSkinComboBox2, q.type);
    showText(ui->MlSkinMemo2, q.analysis);
    if (q.picture.isEmpty()) {
        ui->img1->clear();
    } else {
        platform::showStoredPicture(this, ui->img1, q.picture);
    }
    // Comes last because the blank fields depend on the type and the stem of the question just
    // shown.
    renderAnswerInput();
}

void Tfrmqedmain::renderAnswerInput() {
    const bool byBlank = m_editor->answersByBlank();
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui->lblA, ui->MlSkinEdit1, ui->lblB, ui->MlSkinEdit2, ui->lblC,
                                         ui->MlSkinEdit3, ui->lblD, ui->MlSkinEdit4, ui->lblAnswer, ui->MlSkinEdit5})
        control->setVisible(!byBlank);
    m_blankPanel->setVisible(byBlank);
    // Blank fields are kept while hidden. m_blankShown still describes their texts, so when they
    // return only the ones that differ are filled.
    if (!byBlank) return;

    const QStringList texts = m_editor->blankFieldTexts();
    // Fields are removed from the end, with label, field and remembered text together, so the
    // remaining ones keep their index.
    while (m_blankEdits.size() > texts.size()) {
        delete m_blankEdits.takeLast();
        delete m_blankLabels.takeLast();
        if (!m_blankShown.isEmpty()) m_blankShown.removeLast();
    }
    while (m_blankEdits.size() < texts.size()) {
        const int index = int(m_blankEdits.size());
        auto* label = new QLabel(QStringLiteral("第%1空:").arg(index + 1), m_blankPanel);
        label->setObjectName(QStringLiteral("lblBlank%1").arg(index + 1));
        auto* edit = new QLineEdit(m_blankPanel);
        edit->setObjectName(QStringLiteral("edtBlank%1").arg(index + 1));
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->setToolTip(QStringLiteral("这个空的答案;几种答案都算对时用“/”分隔"));
        // Two blanks share a row, each taking a label column and a field column. Index 3, the
        // fourth blank, goes to row 1 with its label in column 2 and its field in column 3.
        m_blankLayout->addWidget(label, index / 2, (index % 2) * 2);
        m_blankLayout->addWidget(edit, index / 2, (index % 2) * 2 + 1);
        // The index is copied into the handler. It stays correct because fields are added and
        // removed only at the end.
        connect(edit, &QLineEdit::textChanged, this, [this, index](const QString& text) {
            if (m_rendering) return;
            m_editor->editBlank(index, text);
            // Remembering typed text makes the comparison below find no difference, so the field
            // is not set again and its cursor stays where the user is typing.
            if (index < m_blankShown.size()) m_blankShown[index] = text;
        });
        m_blankLabels << label;
        m_blankEdits << edit;
    }
    // A field keeps what is typed into it: only texts that differ are put in.
    for (int i = 0; i < texts.size(); ++i)
        if (m_blankShown.value(i) != texts[i]) showText(m_blankEdits[i], texts[i]);
    // A newly made field has no remembered text; value(i) then gives an empty string, which
    // matches the empty field. If a third blank appears in the stem, the first two fields are left
    // alone and the third is filled only when it has a text.
    m_blankShown = texts;
}

void Tfrmqedmain::N1Click() { ui->MlSkinMemo1->cut(); }

void Tfrmqedmain::N2Click() { ui->MlSkinMemo1->copy(); }

void Tfrmqedmain::N3Click() { ui->MlSkinMemo1->paste(); }

void Tfrmqedmain::mlskncbtn1Click() {
    // The next number is read first: when that fails, the question on
    // screen and the state stay as they were, so a later save cannot
    // overwrite the shown question with empty fields.
    m_editor->startNew();
    applyState();
    renderQuestion();
    startHint();
}

void Tfrmqedmain::mlskncbtn2Click() {
    // The question is already on screen, so only the state of the controls changes.
    m_editor->startModify();
    applyState();
}

void Tfrmqedmain::mlskncbtn3Click() {
    const authoring::SaveReport saved = m_editor->save();
    // A refused save leaves the controls as they are, so the user can correct the question and
    // save again. The chapter is shown once more from the editor so that the box agrees with it.
    if (!saved.refused.isEmpty()) {
        showText(ui->MlSkinComboBox1, m_editor->question().chapter);
        platform::inform(this, saved.refused, platform::Icon::Information);
        return;
    }
    applyState();
    // Shown again before the message below, so a changed number is already on screen when the user
    // reads about it.
    renderQuestion();
    showCount();
    if (saved.renumbered)
        platform::inform(this, QStringLiteral("题号 %1 已被占用,已改为 %2").arg(saved.askedId, m_editor->question().id),
                         platform::Icon::Information);
}

void Tfrmqedmain::btnDeleteClick() {
    if (!m_editor->enabled().modify) return;
    // Without a row number a single row cannot be addressed, so the deletion is refused before the
    // user is asked.
    if (!m_editor->shownRow()) {
        platform::inform(this, QStringLiteral("这道题的表没有行号(由其他工具建立),不能单独删除。"),
                         platform::Icon::Information);
        return;
    }
    // Copied now, because after the removal the editor shows another question or none, and the
    // messages below still need the old ID.
    const QString id = m_editor->question().id;
    if (!platform::askYesNo(this, QStringLiteral("确定删除第 %1 题吗?").arg(id))) return;
    const authoring::DeleteReport removed = m_editor->remove(ui->MlSkinListBox1->currentIndex().row());
    showCount();
    // A negative row means that there is no question to move to, so the fields are emptied.
    if (removed.nextRow >= 0) {
        showRow(removed.nextRow);
    } else {
        showNothing();
    }
    applyState();
    if (removed.wasGone)
        platform::inform(this, QStringLiteral("第 %1 题已不在题库中(可能已被另一个程序删除),已从列表中去掉。").arg(id),
                         platform::Icon::Information);
    if (!removed.problems.isEmpty())
        platform::inform(this, removed.problems.join(QLatin1Char('\n')), platform::Icon::Error);
}

void Tfrmqedmain::btnUndoClick() {
    if (!m_editor->canUndo()) return;
    const authoring::UndoReport undone = m_editor->undo();
    showCount();
    applyState();
    // jumpTo drops the filter if the question brought back is hidden by it.
    jumpTo(undone.rowid, undone.id);
    if (!undone.problems.isEmpty())
        platform::inform(this, undone.problems.join(QLatin1Char('\n')), platform::Icon::Error);
}

void Tfrmqedmain::btnDuplicatesClick() {
    // The window is made on the first click and reused later; its parent deletes it. start() runs
    // on each click, not just the first.
    if (!m_duplicates) {
        m_duplicates = new Tfrmduplicates(m_dataModule, idstr, this);
        connect(m_duplicates, &Tfrmduplicates::jump, this,
                [this](qint64 rowid, const QString& id) { platform::guarded(this, [&] { jumpTo(rowid, id); }); });
    }
    platform::showModeless(m_duplicates);
    m_duplicates->start();
}

void Tfrmqedmain::btnCheckDbClick() {
    Tfrmcheckdb dlg(m_dataModule, idstr, this);
    platform::runModal(dlg);
    // After a restore the rows held in memory may differ from the database, so the bank is read
    // again.
    if (dlg.restored()) reload();
}

void Tfrmqedmain::edtSearchChange(const QString& text) {
    // Each of the three filter handlers starts from the current filter and changes one field, so
    // text, chapter and type restrict the list together.
    authoring::SearchFilter next = m_editor->search().filter();
    next.text = text;
    applyFilter(next);
}

void Tfrmqedmain::cbbFilterChapterChange(int index) {
    authoring::SearchFilter next = m_editor->search().filter();
    const QVariant chapter = ui->cbbFilterChapter->itemData(index);
    // An entry without data gives nullopt and allows any chapter. The entry for questions without
    // a chapter holds an empty string and gives a filter for exactly that.
    next.chapter = chapter.isValid() ? std::optional(chapter.toString()) : std::nullopt;
    applyFilter(next);
}

void Tfrmqedmain::cbbFilterTypeChange(int index) {
    authoring::SearchFilter next = m_editor->search().filter();
    const QVariant type = ui->cbbFilterType->itemData(index);
    next.type = type.isValid() ? std::optional(type.toString()) : std::nullopt;
    applyFilter(next);
}

void Tfrmqedmain::applyFilter(const authoring::SearchFilter& filter) {
    // The first search reads the bank's texts once.
    const bool reads = !filter.isEmpty() && m_editor->search().needsRows();
    if (reads) QApplication::setOverrideCursor(Qt::WaitCursor);
    std::optional<int> shown;
    try {
        shown = m_editor->applyFilter(filter);
    } catch (...) {
        // The cursor was set only if reads is true, so it is restored under the same condition
        // before the exception goes on.
        if (reads) QApplication::restoreOverrideCursor();
        throw;
    }
    if (reads) QApplication::restoreOverrideCursor();
    // There are three results: no value leaves the list and the count alone, a negative number
    // means there is no row to select, and zero or more is the row to highlight.
    if (!shown) return;
    if (*shown >= 0) ui->MlSkinListBox1->setCurrentIndex(m_editor->ids().index(*shown));
    showCount();
}

void Tfrmqedmain::clearFilter() {
    {
        // With the signals blocked, the three resets lead to one search with an empty filter and
        // not to up to three partial ones.
        const QSignalBlocker blockSearch(ui->edtSearch);
        const QSignalBlocker blockChapter(ui->cbbFilterChapter);
        const QSignalBlocker blockType(ui->cbbFilterType);
        ui->edtSearch->clear();
        ui->cbbFilterChapter->setCurrentIndex(0);
        ui->cbbFilterType->setCurrentIndex(0);
    }
    applyFilter({});
}

void Tfrmqedmain::showCount() { ui->lblSearchCount->setText(m_editor->countText()); }

bool Tfrmqedmain::jumpTo(qint64 rowid, const QString& id) {
    // The list is disabled while a question is being edited, and a jump would replace that
    // question, so it is refused under the same condition.
    if (!m_editor->enabled().list) {
        platform::inform(this, QStringLiteral("请先保存正在编辑的题目,再转到第 %1 题。").arg(id),
                         platform::Icon::Information);
        return false;
    }
    // This is the position in the unfiltered list. rowOf turns it into a row of the filtered list,
    // or a negative number when the filter hides it.
    const int full = m_editor->entryOf(rowid, id);
    if (full < 0) {
        platform::inform(this, QStringLiteral("第 %1 题不在列表中(可能已被删除)。").arg(id),
                         platform::Icon::Information);
        return false;
    }
    if (m_editor->ids().rowOf(full) < 0) clearFilter();
    // The row is asked for again because clearing the filter changes the rows.
    showRow(m_editor->ids().rowOf(full));
    return true;
}

void Tfrmqedmain::showRow(int row) {
    const QModelIndex index = m_editor->ids().index(row);
    ui->MlSkinListBox1->setCurrentIndex(index);
    ui->MlSkinListBox1->scrollTo(index);
    // Called directly because setting the current index from code does not load the question.
    MlSkinListBox1ListBoxClick();
}

void Tfrmqedmain::showNothing() {
    m_editor->showNothing();
    renderQuestion();
    ui->MlSkinListBox1->clearSelection();
    applyState();
}

void Tfrmqedmain::startHint() {
    // The timer is started only when the editor reports true.
    if (m_editor->startHint()) m_finderTimer->start();
}

void Tfrmqedmain::checkDuplicateNote() {
    const QString note = m_editor->checkHint();
    ui->lblDuplicateNote->setText(note);
    // An empty note hides the label, so an old hint disappears once the stem no longer matches.
    ui->lblDuplicateNote->setVisible(!note.isEmpty());
}

Tfrmduplicates* Tfrmqedmain::duplicatesWindow() const { return m_duplicates; }

QString Tfrmqedmain::duplicateNote() const { return m_editor->hint().text(); }

void Tfrmqedmain::lblDuplicateNoteClick() {
    if (!m_editor->hint().note()) return;
    // Copied, because abandoning the new question below may change the hint that holds the note.
    const auto note = *m_editor->hint().note();
    // jumpTo refuses to move while the list is disabled, so the new question is given up first.
    // The user is asked only when it has unsaved edits.
    if (m_editor->state() == EditState::New) {
        if (m_editor->hasUnsavedEdits() &&
            !platform::askYesNo(this,
                                QStringLiteral("正在编写的新题尚未保存,确定放弃它并转到第 %1 题吗?").arg(note.id)))
            return;
        reportProblems(m_editor->abandonNew());
        renderQuestion();
        applyState();
    }
    jumpTo(note.rowid, note.id);
}

void Tfrmqedmain::reportProblems(const QStringList& problems) {
    if (!problems.isEmpty()) platform::reportError(this, problems.join(QLatin1Char('\n')));
}

void Tfrmqedmain::mlskncbtn4Click() {
    Tfrmimport dlg(m_dataModule, this);
    platform::runModal(dlg);
}

void Tfrmqedmain::mlskncbtn5Click() { authoring::exportWithDialog(this, m_editor->bank()); }

void Tfrmqedmain::btnTextImportClick() {
    const QStringList into = authoring::textImportWithDialog(this, m_dataModule, idstr);
    // New questions of the open bank join its list, its search and its
    // duplicate check at once; after an emptying import the old rows are gone.
    if (into.contains(idstr)) reload();
}

void Tfrmqedmain::btnPrintPaperClick() {
    authoring::printPaperWithDialog(this, m_dataModule, idstr, m_editor->shownId());
}

void Tfrmqedmain::btnClassStatsClick() { authoring::classStatsWithDialog(this, m_dataModule, idstr); }

void Tfrmqedmain::btnAssignClick() { authoring::assignWithDialog(this, m_dataModule, idstr, m_editor->shownId()); }

void Tfrmqedmain::btnAssignmentsClick() { authoring::assignmentsWithDialog(this, m_dataModule); }

void Tfrmqedmain::btn1Click() {
    // The extensions are listed in both cases because the pattern match can be case-sensitive.
    const QString file = platform::openFileName(
        this, QStringLiteral("插入图片"),
        QStringLiteral("图片文件 (*.jpg *.jpeg *.png *.bmp *.gif *.JPG *.JPEG *.PNG *.BMP *.GIF);;"
                       "JPEG (*.jpg *.jpeg *.JPG *.JPEG);;PNG (*.png *.PNG);;BMP (*.bmp *.BMP);;GIF (*.gif *.GIF)"));
    if (file.isEmpty()) return;
    try {
        m_editor->insertPicture(file);
    } catch (const authoring::PictureError& e) {
        platform::inform(this, e.message(), platform::Icon::Error);
        // After a failed insertion the picture on screen stays as it was. Exceptions of other
        // kinds go on to the caller.
        return;
    }
    platform::showStoredPicture(this, ui->img1, m_editor->pendingPicture());
}

void Tfrmqedmain::closeEvent(QCloseEvent* event) {
    if (m_editor->hasUnsavedEdits() &&
        !platform::askYesNo(this, QStringLiteral("当前题目尚未保存,确定放弃修改并关闭吗?"))) {
        // Ignoring the event keeps the window open with the edits in place.
        event->ignore();
        return;
    }
    // What was not saved is dropped, the pictures it replaced come back.
    reportProblems(m_editor->dropPending());
    event->accept();
}

bool Tfrmqedmain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->MlSkinListBox1 || watched == ui->MlSkinListBox1->viewport()) {
        // Delete is consumed even when deleting is not possible, so the view does not act on it
        // and m_keySelecting is not raised.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            if (m_editor->enabled().modify) platform::guarded(this, [this] { btnDeleteClick(); });
            return true;
        }
        // The filter sees the key before the view does. On a Down key the flag goes up, the view
        // moves its row, and the handler of currentChanged shows the question.
        if (event->type() == QEvent::KeyPress) m_keySelecting = true;
        // A key that moved nothing leaves the flag up until its release. A mouse press lowers it
        // too, because a click shows the question through its own signal and would otherwise do so
        // twice.
        if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonPress) m_keySelecting = false;
    } else if (watched == ui->MlSkinLabel2 && (event->type() == QEvent::Show || event->type() == QEvent::FontChange ||
                                               event->type() == QEvent::Resize)) {
        // When this changes the caption's font, the font event comes through this filter again,
        // and that inner call places the ID.
        authoring::layOutIdCaption(ui->MlSkinLabel2, ui->MlSkinLabel3);
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tfrmqedmain::applyState() {
    const Enabled enabled = m_editor->enabled();
    ui->mlskncbtn1->setEnabled(enabled.newQuestion);
    ui->mlskncbtn2->setEnabled(enabled.modify);
    ui->mlskncbtn3->setEnabled(enabled.save);
    ui->mlskncbtn4->setEnabled(enabled.importBank);
    ui->mlskncbtn5->setEnabled(enabled.exportBank);
    // The text import goes with "导 入", the paper and the class's results with "导 出".
    ui->btnTextImport->setEnabled(enabled.importBank);
    ui->btnPrintPaper->setEnabled(enabled.exportBank);
    ui->btnClassStats->setEnabled(enabled.exportBank);
    ui->btnAssign->setEnabled(enabled.exportBank);
    ui->MlSkinListBox1->setEnabled(enabled.list);
    // The tool row and the search work where the list does; "删除" where "修 改" does.
    ui->btnDelete->setEnabled(enabled.modify);
    // Undo depends on whether the editor has something to undo, not on the set of enabled actions.
    ui->btnUndo->setEnabled(m_editor->canUndo());
    for (QWidget* control : std::initializer_list<QWidget*>{ui->btnDuplicates, ui->btnCheckDb, ui->edtSearch,
                                                            ui->cbbFilterChapter, ui->cbbFilterType})
        control->setEnabled(enabled.list);
    if (m_editor->state() != EditState::New) {
        // Stops a check that is still waiting, which would otherwise bring the note back after the
        // new question was saved or given up.
        m_noteTimer->stop();
        ui->lblDuplicateNote->hide();
    }
}

void Tfrmqedmain::showText(QWidget* control, const QString& text) {
    // The widgets send their change signals during the calls below, so the flag is up when the
    // handlers run. The rollback restores the previous value on return and also when an exception
    // passes through.
    const QScopedValueRollback rendering(m_rendering, true);
    // A longer text is shown by a preview and locked. If the preview could be edited, it would be
    // sent to the editor and replace the full text.
    const bool whole = text.size() <= authoring::kWholeTextLimit;
    const QString shown = whole ? text : authoring::longTextPreview(text);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(shown);
        edit->setReadOnly(!whole);
        // setText leaves the cursor at the end, which would scroll a preview away from its
        // beginning.
        if (!whole) edit->setCursorPosition(0);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        memo->setPlainText(shown);
        memo->setReadOnly(!whole);
    } else if (auto* box = qobject_cast<QComboBox*>(control)) {
        box->setCurrentText(shown);
        // lineEdit() is null for a box that is not editable, so a combo box passed to this method
        // has to be editable.
        box->lineEdit()->setReadOnly(!whole);
        if (!whole) box->lineEdit()->setCursorPosition(0);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(shown);
    }
}
