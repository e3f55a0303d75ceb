#include "authoring/qedmain.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "authoring/checkdb.h"
#include "authoring/classstats.h"
#include "authoring/duplicates.h"
#include "authoring/export.h"
#include "authoring/import.h"
#include "authoring/logic/banks.h"
#include "authoring/logic/idlist.h"
#include "authoring/logic/pictures.h"
#include "authoring/logic/questions.h"
#include "authoring/login.h"
#include "authoring/paper.h"
#include "authoring/results.h"
#include "authoring/textimport.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/link.h"
#include "platform/picture.h"
#include "platform/programfolder.h"
#include "platform/server.h"
#include "store/datamodule.h"
#include "store/sqltext.h"
#include "ui_qedmain.h"

using store::trim;

namespace {

const QString kDefaultChapter = QStringLiteral("默认");

// How long the stem rests before it is compared with the bank's stems, and
// how many stems the finder reads in at a time while the window stays
// responsive.
constexpr int kNoteDelayMs = 300;
constexpr int kFinderSlice = 2000;

// The texts of the type filter after "全部题型".
const QStringList kTypes = {QStringLiteral("单选题"), QStringLiteral("多选题"), QStringLiteral("判断题")};

// A widget that keeps its own undo (Ctrl+Z there is not "撤销").
bool isTextField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QTextEdit*>(widget);
}

enum class TitleIcon { New, Modify, Save, Import, Export, TextImport, Print, Stats };

// Line drawings for the title-area buttons, white on the dark title area.
QIcon titleIcon(TitleIcon kind) {
    QPixmap pixmap(72, 72);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (kind) {
        case TitleIcon::New:
            p.drawPolygon(QPolygonF({{16, 8}, {46, 8}, {58, 20}, {58, 64}, {16, 64}}));
            p.drawLine(QPointF(37, 28), QPointF(37, 52));
            p.drawLine(QPointF(25, 40), QPointF(49, 40));
            break;
        case TitleIcon::Modify:
            p.drawPolygon(QPolygonF({{14, 58}, {18, 44}, {48, 14}, {58, 24}, {28, 54}}));
            p.drawLine(QPointF(42, 20), QPointF(52, 30));
            p.drawLine(QPointF(12, 66), QPointF(60, 66));
            break;
        case TitleIcon::Save:
            p.drawRoundedRect(QRectF(10, 10, 52, 52), 5, 5);
            p.drawRect(QRectF(22, 10, 28, 16));
            p.drawRect(QRectF(20, 38, 32, 24));
            break;
        case TitleIcon::Import:
        case TitleIcon::Export: {
            p.drawPolyline(QPolygonF({{12, 44}, {12, 62}, {60, 62}, {60, 44}}));
            const bool in = kind == TitleIcon::Import;
            p.drawLine(QPointF(36, 8), QPointF(36, 48));
            const qreal tip = in ? 48 : 8;
            const qreal back = in ? 34 : 22;
            p.drawPolyline(QPolygonF({{24, back}, {36, tip}, {48, back}}));
            break;
        }
        case TitleIcon::TextImport:
            // A page of lines with an arrow into it.
            p.drawPolygon(QPolygonF({{20, 8}, {50, 8}, {62, 20}, {62, 64}, {20, 64}}));
            p.drawLine(QPointF(32, 30), QPointF(52, 30));
            p.drawLine(QPointF(32, 42), QPointF(52, 42));
            p.drawLine(QPointF(32, 54), QPointF(46, 54));
            p.drawLine(QPointF(6, 42), QPointF(24, 42));
            p.drawPolyline(QPolygonF({{16, 34}, {24, 42}, {16, 50}}));
            break;
        case TitleIcon::Print:
            // A printer with a sheet coming out.
            p.drawRect(QRectF(22, 8, 28, 18));
            p.drawRoundedRect(QRectF(8, 26, 56, 26), 4, 4);
            p.drawPolygon(QPolygonF({{20, 44}, {52, 44}, {52, 66}, {20, 66}}));
            p.drawLine(QPointF(27, 52), QPointF(45, 52));
            p.drawLine(QPointF(27, 59), QPointF(45, 59));
            break;
        case TitleIcon::Stats:
            // Bars of a chart on an axis.
            p.drawPolyline(QPolygonF({{8, 8}, {8, 64}, {64, 64}}));
            p.drawRect(QRectF(18, 40, 10, 24));
            p.drawRect(QRectF(34, 22, 10, 42));
            p.drawRect(QRectF(50, 32, 10, 32));
            break;
    }
    return QIcon(pixmap);
}

}  // namespace

Tfrmqedmain::Enabled Tfrmqedmain::enabledIn(EditState state) {
    // Indexed by EditState:             出 题  修 改  保 存  导 入  导 出  ID list
    static constexpr std::array<Enabled, 5> table{{
        /* Start      */ {true, false, false, true, true, true},
        /* StartShown */ {true, true, true, true, true, true},
        /* New        */ {false, false, true, false, false, false},
        /* Modify     */ {false, false, true, false, false, false},
        /* Browse     */ {true, true, false, true, true, true},
    }};
    return table[static_cast<std::size_t>(state)];
}

Tfrmqedmain::Tfrmqedmain(store::DataModule& dataModule, QWidget* parent, bool)
    : QMainWindow(parent), ui(std::make_unique<Ui::Tfrmqedmain>()), m_dataModule(dataModule) {
    setUpForm();
    platform::showEngine(this, dataModule);
}

Tfrmqedmain::Tfrmqedmain(store::DataModule& dataModule, QWidget* parent) : Tfrmqedmain(dataModule, parent, true) {
    platform::guarded(this, [this] { FormCreate(); });
}

Tfrmqedmain::Tfrmqedmain(store::DataModule& dataModule, const QString& bank, QWidget* parent)
    : Tfrmqedmain(dataModule, parent, true) {
    idstr = bank;
    platform::guarded(this, [this] { load(); });
}

Tfrmqedmain::~Tfrmqedmain() = default;

void Tfrmqedmain::setUpForm() {
    ui->setupUi(this);
    resize(1486, 834);

    m_ids = new authoring::IdListModel(this);
    ui->MlSkinListBox1->setModel(m_ids);
    ui->MlSkinListBox1->installEventFilter(this);
    ui->MlSkinListBox1->viewport()->installEventFilter(this);
    connect(ui->MlSkinListBox1, &QListView::clicked, this,
            [this] { platform::guarded(this, [this] { MlSkinListBox1ListBoxClick(); }); });
    // A selection moved with the keyboard shows its question too, as a click does.
    connect(ui->MlSkinListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!m_keySelecting) return;
        m_keySelecting = false;
        platform::guarded(this, [this] { MlSkinListBox1ListBoxClick(); });
    });

    // A line edit cuts its text at 32,767 characters unless told otherwise;
    // a stored field may be longer and must come back unchanged.
    for (QLineEdit* edit : {ui->MlSkinEdit1, ui->MlSkinEdit2, ui->MlSkinEdit3, ui->MlSkinEdit4, ui->MlSkinEdit5,
                            ui->MlSkinComboBox1->lineEdit(), ui->MlSkinComboBox2->lineEdit()})
        edit->setMaxLength(std::numeric_limits<int>::max());
    // Another chapter or type picked from the list replaces a held text.
    for (QComboBox* box : {ui->MlSkinComboBox1, ui->MlSkinComboBox2})
        connect(box, &QComboBox::activated, this, [this, box] { release(box); });

    // The standard answer is a set of capital letters: typing forces upper
    // case, while a stored value is shown exactly as stored.
    connect(ui->MlSkinEdit5, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        const int cursor = ui->MlSkinEdit5->cursorPosition();
        ui->MlSkinEdit5->setText(upper);
        ui->MlSkinEdit5->setCursorPosition(cursor);
    });

    ui->MlSkinComboBox2->setCurrentText(QStringLiteral("单选题"));
    ui->MlSkinComboBox1->setCurrentText(kDefaultChapter);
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
    connect(ui->N4, &QAction::triggered, this, [this] {
        if (!ui->MlSkinMemo1->isReadOnly()) ui->MlSkinMemo1->textCursor().removeSelectedText();
    });
    platform::onSignal(ui->N5, &QAction::triggered, this, &Tfrmqedmain::btn1Click);

    // The button pressed last stays drawn pressed.
    m_titleButtons = new QButtonGroup(this);
    const std::array<std::pair<QPushButton*, TitleIcon>, 8> titleButtons{{{ui->mlskncbtn1, TitleIcon::New},
                                                                          {ui->mlskncbtn2, TitleIcon::Modify},
                                                                          {ui->mlskncbtn3, TitleIcon::Save},
                                                                          {ui->mlskncbtn4, TitleIcon::Import},
                                                                          {ui->mlskncbtn5, TitleIcon::Export},
                                                                          {ui->btnTextImport, TitleIcon::TextImport},
                                                                          {ui->btnPrintPaper, TitleIcon::Print},
                                                                          {ui->btnClassStats, TitleIcon::Stats}}};
    for (const auto& [button, icon] : titleButtons) {
        button->setIcon(titleIcon(icon));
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
    platform::onSignal(ui->btn1, &QPushButton::clicked, this, &Tfrmqedmain::btn1Click);

    // The tool row, the search and the note beside the stem.
    platform::onSignal(ui->btnDelete, &QPushButton::clicked, this, &Tfrmqedmain::btnDeleteClick);
    platform::onSignal(ui->btnUndo, &QPushButton::clicked, this, &Tfrmqedmain::btnUndoClick);
    platform::onSignal(ui->btnDuplicates, &QPushButton::clicked, this, &Tfrmqedmain::btnDuplicatesClick);
    platform::onSignal(ui->btnCheckDb, &QPushButton::clicked, this, &Tfrmqedmain::btnCheckDbClick);
    auto* undo = new QShortcut(QKeySequence::Undo, this);
    connect(undo, &QShortcut::activated, this, [this] {
        if (!isTextField(QApplication::focusWidget()) && ui->btnUndo->isEnabled())
            platform::guarded(this, [this] { btnUndoClick(); });
    });
    ui->cbbFilterType->addItem(QStringLiteral("全部题型"));
    for (const QString& type : kTypes) ui->cbbFilterType->addItem(type, type);
    ui->cbbFilterChapter->addItem(QStringLiteral("全部章节"));
    connect(ui->edtSearch, &QLineEdit::textChanged, this,
            [this](const QString& text) { platform::guarded(this, [&] { edtSearchChange(text); }); });
    connect(ui->cbbFilterChapter, &QComboBox::currentIndexChanged, this,
            [this](int index) { platform::guarded(this, [&] { cbbFilterChapterChange(index); }); });
    connect(ui->cbbFilterType, &QComboBox::currentIndexChanged, this,
            [this](int index) { platform::guarded(this, [&] { cbbFilterTypeChange(index); }); });
    // Enter in the search field goes to the first question found.
    connect(ui->edtSearch, &QLineEdit::returnPressed, this, [this] {
        if (m_ids->rowCount() == 0) return;
        ui->MlSkinListBox1->setFocus();
        platform::guarded(this, [this] { showRow(0); });
    });
    ui->lblDuplicateNote->hide();
    platform::onLinkClick(ui->lblDuplicateNote, this, &Tfrmqedmain::lblDuplicateNoteClick);
    m_noteTimer = new QTimer(this);
    m_noteTimer->setSingleShot(true);
    m_noteTimer->setInterval(kNoteDelayMs);
    connect(m_noteTimer, &QTimer::timeout, this, &Tfrmqedmain::checkDuplicateNote);
    m_finderTimer = new QTimer(this);
    m_finderTimer->setInterval(0);
    connect(m_finderTimer, &QTimer::timeout, this, [this] {
        if (!m_finder.build(kFinderSlice)) return;
        m_finderTimer->stop();
        checkDuplicateNote();
    });
    connect(ui->MlSkinMemo1, &QPlainTextEdit::textChanged, this, [this] {
        if (m_state == EditState::New) m_noteTimer->start();
    });

    applyState(EditState::Start);
}

template <typename F>
auto Tfrmqedmain::onBank(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const store::DbError& e) {
        if (const auto gone = authoring::bankGoneMessage(m_dataModule.db(), idstr))
            throw store::DbError(*gone, e.code());
        throw;
    }
}

store::Bank Tfrmqedmain::bank() { return m_dataModule.bank(idstr); }

authoring::PictureFiles& Tfrmqedmain::pictures() {
    if (!m_pictures) m_pictures = std::make_unique<authoring::PictureFiles>(platform::dataFolder(), idstr);
    return *m_pictures;
}

void Tfrmqedmain::FormCreate() {
    {
        Tfrmqedlogin picker(m_dataModule, this);
        picker.exec();
        idstr = picker.chosenBank();
    }
    // No bank: the program ends without loading anything.
    if (idstr.isEmpty()) return;
    load();
}

void Tfrmqedmain::load() {
    store::Bank questions = bank();
    QList<store::BankEntry> entries;
    try {
        entries = questions.entries();
    } catch (const store::DbError&) {
        // A table without row ids (made by another tool) is listed by its
        // IDs; its rows cannot be deleted or searched one by one.
        for (const QString& id : questions.ids()) entries.append({id, -1});
    }
    m_ids->setEntries(std::move(entries));

    const QStringList chapters = questions.chapters();
    ui->MlSkinComboBox1->clear();
    ui->MlSkinComboBox1->addItem(kDefaultChapter);
    for (const QString& chapter : chapters) {
        // A chapter too long to show is not offered for picking: the list
        // would lay it out whole.
        if (chapter.size() <= authoring::kWholeTextLimit) ui->MlSkinComboBox1->addItem(chapter);
    }
    ui->MlSkinComboBox1->setCurrentText(kDefaultChapter);
    modifying = false;

    const QSignalBlocker blockChapters(ui->cbbFilterChapter);
    ui->cbbFilterChapter->clear();
    ui->cbbFilterChapter->addItem(QStringLiteral("全部章节"));
    QStringList listed;
    for (const QString& chapter : chapters) {
        if (chapter.size() > authoring::kWholeTextLimit || listed.contains(chapter)) continue;
        listed << chapter;
        ui->cbbFilterChapter->addItem(chapter.isEmpty() ? QStringLiteral("(无章节)") : chapter.left(40), chapter);
    }
    showCount();
}

void Tfrmqedmain::reload() {
    m_search.clear();
    m_finder.clear();
    m_finderTimer->stop();
    m_undo = {};
    m_filter = {};
    {
        const QSignalBlocker blockSearch(ui->edtSearch);
        const QSignalBlocker blockType(ui->cbbFilterType);
        ui->edtSearch->clear();
        ui->cbbFilterType->setCurrentIndex(0);
    }
    clearQuestion();
    showText(ui->MlSkinLabel3, QString());
    m_shownRow.reset();
    if (m_state == EditState::StartShown || m_state == EditState::Browse) applyState(EditState::Start);
    onBank([this] { load(); });
    applyState(m_state);
}

void Tfrmqedmain::MlSkinListBox1ListBoxClick() {
    const QModelIndex current = ui->MlSkinListBox1->currentIndex();
    if (!current.isValid()) return;
    const QString id = current.data().toString();
    const qint64 rowid = current.data(authoring::IdListModel::RowIdRole).toLongLong();

    // A question that vanished meanwhile shows empty fields. Of several rows
    // with one ID, the entry's own row is shown.
    std::optional<store::StoredRow> row;
    if (rowid >= 0) {
        row = onBank([&] { return bank().find(id, rowid); });
    } else if (auto q = onBank([&] { return bank().read(id); })) {
        row = store::StoredRow{-1, *q};
    }
    const store::Question q = row ? row->question : store::Question{};
    m_shownRow = row && row->rowid >= 0 ? std::optional(row->rowid) : std::nullopt;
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

    // An empty question gives "修 改" and "保 存" nothing to work on.
    const bool shown = !textOf(ui->MlSkinLabel3).isEmpty();
    if (m_state == EditState::Start && shown) applyState(EditState::StartShown);
    if ((m_state == EditState::StartShown || m_state == EditState::Browse) && !shown) applyState(EditState::Start);
}

void Tfrmqedmain::N1Click() { ui->MlSkinMemo1->cut(); }

void Tfrmqedmain::N2Click() { ui->MlSkinMemo1->copy(); }

void Tfrmqedmain::N3Click() { ui->MlSkinMemo1->paste(); }

void Tfrmqedmain::mlskncbtn1Click() {
    // The next number is read first: when that fails, the question on
    // screen and the state stay as they were, so a later save cannot
    // overwrite the shown question with empty fields.
    const qint64 next = onBank([this] { return bank().nextId(); });

    applyState(EditState::New);
    modifying = false;
    clearQuestion();
    showText(ui->MlSkinLabel3, QString::number(next));
    rememberFields();
    startFinder();
}

void Tfrmqedmain::mlskncbtn2Click() {
    applyState(EditState::Modify);
    modifying = true;
    rememberFields();
}

void Tfrmqedmain::mlskncbtn3Click() {
    if (trim(textOf(ui->MlSkinComboBox1)).isEmpty()) showText(ui->MlSkinComboBox1, kDefaultChapter);

    store::Question record = fieldsOnScreen();
    for (const store::Column column : store::kColumns) record.setValue(column, trim(record.value(column)));
    const QString id = record.id;
    if (id.isEmpty()) {
        // Nothing on screen has a number: a row without 标识 would be stored.
        platform::inform(this, QStringLiteral("没有要保存的题目,请先选择题目或按“出 题”!"),
                         platform::Icon::Information);
        return;
    }
    const auto kind = m_state == EditState::New ? store::SaveKind::New : store::SaveKind::Existing;
    const store::SaveOutcome saved = onBank([&] {
        return bank().save(record, kind, [this, &id](const QString& newId) {
            // A picture inserted for this question follows it to its new number.
            if (!picpath.isEmpty()) picpath = pictures().renumber(picpath, id, newId);
            showText(ui->MlSkinLabel3, newId);
            return trim(picpath);
        });
    });

    // An overwrite can be taken back, the pictures it replaced included.
    if (!saved.before.isEmpty())
        m_undo.push({authoring::UndoStep::Kind::Overwritten, saved.before, pictures().before(), -1});
    applyState(EditState::Browse);
    picpath.clear();
    pictures().keep();
    m_shownRow = saved.rowid >= 0 ? std::optional(saved.rowid) : std::nullopt;
    record.id = saved.id;
    if (saved.inserted) rowChanged(saved.rowid, record);
    for (const store::StoredRow& before : saved.before) {
        store::Question now = record;
        now.id = before.question.id;
        rowChanged(before.rowid, now);
    }
    // Only a question that is new to the bank joins the list; saving a
    // question already listed must not list it twice.
    if (!modifying && saved.inserted) appendEntry({saved.id, saved.rowid});
    if (saved.renumbered)
        platform::inform(this, QStringLiteral("题号 %1 已被占用,已改为 %2").arg(id, saved.id),
                         platform::Icon::Information);
}

void Tfrmqedmain::btnDeleteClick() {
    if (!enabledIn(m_state).modify) return;
    const QString id = textOf(ui->MlSkinLabel3);
    if (!m_shownRow) {
        platform::inform(this, QStringLiteral("这道题的表没有行号(由其他工具建立),不能单独删除。"),
                         platform::Icon::Information);
        return;
    }
    if (!platform::askYesNo(this, QStringLiteral("确定删除第 %1 题吗?").arg(id))) return;
    // A picture inserted for this question and not saved goes back first.
    if (m_pictures && m_pictures->pending()) {
        const QStringList problems = m_pictures->restore();
        if (!problems.isEmpty()) platform::reportError(this, problems.join(QLatin1Char('\n')));
    }
    picpath.clear();

    const qint64 rowid = *m_shownRow;
    QStringList problems;
    auto step = onBank([&] { return authoring::deleteQuestion(bank(), platform::dataFolder(), rowid, id, problems); });
    const int full = m_ids->fullOf(rowid);
    const int row = full >= 0 ? m_ids->rowOf(full) : ui->MlSkinListBox1->currentIndex().row();
    if (step) {
        step->listPosition = full;
        m_undo.push(std::move(*step));
    }
    if (full >= 0) m_ids->removeEntry(full);
    rowRemoved(rowid);
    m_shownRow.reset();
    showAfterRemoval(row);
    applyState(m_state);
    if (!step)
        platform::inform(this, QStringLiteral("第 %1 题已不在题库中(可能已被另一个程序删除),已从列表中去掉。").arg(id),
                         platform::Icon::Information);
    if (!problems.isEmpty()) platform::inform(this, problems.join(QLatin1Char('\n')), platform::Icon::Error);
}

void Tfrmqedmain::btnUndoClick() {
    if (m_undo.isEmpty() || !enabledIn(m_state).list) return;
    const authoring::UndoStep step = m_undo.pop();
    QStringList problems;
    QList<qint64> where;
    try {
        where = onBank([&] { return authoring::undo(bank(), step, problems); });
    } catch (...) {
        m_undo.push(step);
        throw;
    }
    for (int i = 0; i < step.rows.size(); ++i) {
        const qint64 was = step.rows[i].rowid;
        if (where[i] != was) {
            m_undo.moveRow(was, where[i]);
            const int full = m_ids->fullOf(was);
            if (full >= 0 && step.kind == authoring::UndoStep::Kind::Overwritten) m_ids->setRowid(full, where[i]);
        }
        rowChanged(where[i], step.rows[i].question);
    }
    const store::Question& first = step.rows.first().question;
    if (step.kind == authoring::UndoStep::Kind::Deleted) {
        const int position = step.listPosition >= 0 ? step.listPosition : m_ids->total();
        m_ids->insertEntry(position, {first.id, where.first()});
        showCount();
    }
    applyState(m_state);
    jumpTo(where.first(), first.id);
    if (!problems.isEmpty()) platform::inform(this, problems.join(QLatin1Char('\n')), platform::Icon::Error);
}

void Tfrmqedmain::btnDuplicatesClick() {
    if (!m_duplicates) {
        m_duplicates = new Tfrmduplicates(m_dataModule, idstr, this);
        connect(m_duplicates, &Tfrmduplicates::jump, this,
                [this](qint64 rowid, const QString& id) { platform::guarded(this, [&] { jumpTo(rowid, id); }); });
    }
    m_duplicates->show();
    m_duplicates->raise();
    m_duplicates->activateWindow();
    m_duplicates->start();
}

void Tfrmqedmain::btnCheckDbClick() {
    Tfrmcheckdb dlg(m_dataModule, idstr, this);
    dlg.exec();
    if (dlg.restored()) reload();
}

void Tfrmqedmain::edtSearchChange(const QString& text) {
    authoring::SearchFilter next = m_filter;
    next.text = text;
    applyFilter(next);
}

void Tfrmqedmain::cbbFilterChapterChange(int index) {
    authoring::SearchFilter next = m_filter;
    const QVariant chapter = ui->cbbFilterChapter->itemData(index);
    next.chapter = chapter.isValid() ? std::optional(chapter.toString()) : std::nullopt;
    applyFilter(next);
}

void Tfrmqedmain::cbbFilterTypeChange(int index) {
    authoring::SearchFilter next = m_filter;
    const QVariant type = ui->cbbFilterType->itemData(index);
    next.type = type.isValid() ? std::optional(type.toString()) : std::nullopt;
    applyFilter(next);
}

void Tfrmqedmain::applyFilter(const authoring::SearchFilter& filter) {
    if (filter == m_filter) return;
    if (filter.isEmpty()) {
        m_ids->setFilter(nullptr);
    } else {
        if (!m_search.isBuilt()) {
            // The first search reads the bank's texts once.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                m_search.build(onBank([this] { return bank().rows(store::RowContent::Whole); }));
            } catch (...) {
                QApplication::restoreOverrideCursor();
                throw;
            }
            QApplication::restoreOverrideCursor();
        }
        const bool narrower = m_ids->isFiltered() && filter.narrows(m_filter);
        auto prepared = std::make_shared<authoring::SearchIndex::Prepared>(filter);
        m_ids->setFilter(
            [this, prepared](const store::BankEntry& entry) { return m_search.matches(entry.rowid, *prepared); },
            narrower);
    }
    m_filter = filter;
    // The question on screen stays selected while it is listed.
    if (m_shownRow) {
        const int row = m_ids->rowOf(m_ids->fullOf(*m_shownRow));
        if (row >= 0) ui->MlSkinListBox1->setCurrentIndex(m_ids->index(row));
    }
    showCount();
}

void Tfrmqedmain::clearFilter() {
    {
        const QSignalBlocker blockSearch(ui->edtSearch);
        const QSignalBlocker blockChapter(ui->cbbFilterChapter);
        const QSignalBlocker blockType(ui->cbbFilterType);
        ui->edtSearch->clear();
        ui->cbbFilterChapter->setCurrentIndex(0);
        ui->cbbFilterType->setCurrentIndex(0);
    }
    applyFilter({});
}

void Tfrmqedmain::showCount() {
    ui->lblSearchCount->setText(m_ids->isFiltered()
                                    ? QStringLiteral("找到 %1 题(共 %2 题)").arg(m_ids->rowCount()).arg(m_ids->total())
                                    : QStringLiteral("共 %1 题").arg(m_ids->total()));
}

bool Tfrmqedmain::jumpTo(qint64 rowid, const QString& id) {
    if (!enabledIn(m_state).list) {
        platform::inform(this, QStringLiteral("请先保存正在编辑的题目,再转到第 %1 题。").arg(id),
                         platform::Icon::Information);
        return false;
    }
    int full = m_ids->fullOf(rowid);
    for (int i = 0; full < 0 && i < m_ids->total(); ++i)
        if (m_ids->entry(i).id == id) full = i;
    if (full < 0) {
        platform::inform(this, QStringLiteral("第 %1 题不在列表中(可能已被删除)。").arg(id),
                         platform::Icon::Information);
        return false;
    }
    if (m_ids->rowOf(full) < 0) clearFilter();
    showRow(m_ids->rowOf(full));
    return true;
}

void Tfrmqedmain::showRow(int row) {
    ui->MlSkinListBox1->setCurrentIndex(m_ids->index(row));
    ui->MlSkinListBox1->scrollTo(m_ids->index(row));
    MlSkinListBox1ListBoxClick();
}

void Tfrmqedmain::showAfterRemoval(int row) {
    showCount();
    if (row >= 0 && m_ids->rowCount() > 0) {
        showRow(std::min(row, m_ids->rowCount() - 1));
        return;
    }
    clearQuestion();
    showText(ui->MlSkinLabel3, QString());
    ui->MlSkinListBox1->clearSelection();
    if (m_state == EditState::StartShown || m_state == EditState::Browse) applyState(EditState::Start);
}

void Tfrmqedmain::rowChanged(qint64 rowid, const store::Question& q) {
    if (rowid < 0) return;
    if (m_search.isBuilt()) m_search.set(rowid, q);
    m_finder.set(rowid, q.id, q.stem);
}

void Tfrmqedmain::rowRemoved(qint64 rowid) {
    m_search.remove(rowid);
    m_finder.remove(rowid);
}

void Tfrmqedmain::startFinder() {
    if (m_finder.isStarted() || m_ids->total() > authoring::DuplicateFinder::kMaxRows) return;
    try {
        m_finder.start(bank().rows(store::RowContent::IdAndStem));
    } catch (const store::DbError&) {
        // The note is a help, never in the way: without the stems there is none.
        return;
    }
    m_finderTimer->start();
}

void Tfrmqedmain::checkDuplicateNote() {
    m_note.reset();
    if (m_state == EditState::New) m_note = m_finder.match(textOf(ui->MlSkinMemo1));
    if (!m_note) {
        ui->lblDuplicateNote->hide();
        return;
    }
    QString text = QStringLiteral("与第 %1 题重复").arg(m_note->id);
    if (m_note->similarity < 1.0) text += QStringLiteral("(相似度 %1%)").arg(qRound(m_note->similarity * 100));
    ui->lblDuplicateNote->setText(text);
    ui->lblDuplicateNote->show();
}

Tfrmduplicates* Tfrmqedmain::duplicatesWindow() const { return m_duplicates; }

QString Tfrmqedmain::duplicateNote() const { return m_note ? ui->lblDuplicateNote->text() : QString(); }

void Tfrmqedmain::lblDuplicateNoteClick() {
    if (!m_note) return;
    const auto note = *m_note;
    if (m_state == EditState::New) {
        if (hasUnsavedEdits() &&
            !platform::askYesNo(this,
                                QStringLiteral("正在编写的新题尚未保存,确定放弃它并转到第 %1 题吗?").arg(note.id)))
            return;
        abandonNew();
    }
    jumpTo(note.rowid, note.id);
}

void Tfrmqedmain::abandonNew() {
    if (m_pictures && m_pictures->pending()) {
        const QStringList problems = m_pictures->restore();
        if (!problems.isEmpty()) platform::reportError(this, problems.join(QLatin1Char('\n')));
    }
    picpath.clear();
    clearQuestion();
    showText(ui->MlSkinLabel3, QString());
    applyState(EditState::Browse);
}

void Tfrmqedmain::mlskncbtn4Click() {
    Tfrmimport dlg(m_dataModule, this);
    dlg.exec();
}

void Tfrmqedmain::mlskncbtn5Click() { authoring::exportWithDialog(this, bank()); }

void Tfrmqedmain::btnTextImportClick() {
    const QStringList into = authoring::textImportWithDialog(this, m_dataModule, idstr);
    // New questions of the open bank join its list, its search and its
    // duplicate check at once; after an emptying import the old rows are gone.
    if (into.contains(idstr)) reload();
}

void Tfrmqedmain::btnPrintPaperClick() { authoring::printPaperWithDialog(this, m_dataModule, idstr, shownId()); }

void Tfrmqedmain::btnClassStatsClick() { authoring::classStatsWithDialog(this, m_dataModule, idstr); }

QString Tfrmqedmain::shownId() const { return m_state == EditState::Start ? QString() : textOf(ui->MlSkinLabel3); }

void Tfrmqedmain::btn1Click() {
    const QString file = platform::openFileName(
        this, QStringLiteral("插入图片"),
        QStringLiteral("图片文件 (*.jpg *.jpeg *.png *.bmp *.gif *.JPG *.JPEG *.PNG *.BMP *.GIF);;"
                       "JPEG (*.jpg *.jpeg *.JPG *.JPEG);;PNG (*.png *.PNG);;BMP (*.bmp *.BMP);;GIF (*.gif *.GIF)"));
    if (file.isEmpty()) return;
    try {
        picpath = pictures().insert(textOf(ui->MlSkinLabel3), file);
    } catch (const authoring::PictureError& e) {
        platform::inform(this, e.message(), platform::Icon::Error);
        return;
    }
    platform::showStoredPicture(this, ui->img1, picpath);
}

void Tfrmqedmain::closeEvent(QCloseEvent* event) {
    if (hasUnsavedEdits() && !platform::askYesNo(this, QStringLiteral("当前题目尚未保存,确定放弃修改并关闭吗?"))) {
        event->ignore();
        return;
    }
    // What was not saved is dropped, the pictures it replaced come back.
    if (m_pictures && m_pictures->pending()) {
        const QStringList problems = m_pictures->restore();
        if (!problems.isEmpty()) platform::reportError(this, problems.join(QLatin1Char('\n')));
    }
    event->accept();
}

bool Tfrmqedmain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->MlSkinListBox1 || watched == ui->MlSkinListBox1->viewport()) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            if (ui->btnDelete->isEnabled()) platform::guarded(this, [this] { btnDeleteClick(); });
            return true;
        }
        if (event->type() == QEvent::KeyPress) m_keySelecting = true;
        if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonPress) m_keySelecting = false;
    } else if (watched == ui->MlSkinLabel2 && (event->type() == QEvent::Show || event->type() == QEvent::FontChange ||
                                               event->type() == QEvent::Resize)) {
        // The ID sits over the blanks of "第    题"; the caption's letters are
        // spaced so that a number of several digits fits between the two
        // characters.
        QFont plain = ui->MlSkinLabel2->font();
        plain.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        const int plainBlanks = QFontMetrics(plain).horizontalAdvance(QStringLiteral("    "));
        const int spacing = std::max(0, (43 - plainBlanks + 3) / 4);
        const QFont current = ui->MlSkinLabel2->font();
        if (current.letterSpacingType() != QFont::AbsoluteSpacing || qRound(current.letterSpacing()) != spacing) {
            QFont spaced = plain;
            spaced.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
            ui->MlSkinLabel2->setFont(spaced);
        } else {
            ui->MlSkinLabel3->setFont(plain);
            const QFontMetrics metrics(current);
            const int left = metrics.horizontalAdvance(QStringLiteral("第"));
            const int blanks = metrics.horizontalAdvance(QStringLiteral("第    ")) - left;
            const QRect text = ui->MlSkinLabel2->contentsRect();
            ui->MlSkinLabel3->setGeometry(text.left() + left + (blanks - 35) / 2, text.top(), 35, text.height());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tfrmqedmain::applyState(EditState state) {
    const Enabled enabled = enabledIn(state);
    ui->mlskncbtn1->setEnabled(enabled.newQuestion);
    ui->mlskncbtn2->setEnabled(enabled.modify);
    ui->mlskncbtn3->setEnabled(enabled.save);
    ui->mlskncbtn4->setEnabled(enabled.importBank);
    ui->mlskncbtn5->setEnabled(enabled.exportBank);
    // The text import goes with "导 入", the paper and the class's results with "导 出".
    ui->btnTextImport->setEnabled(enabled.importBank);
    ui->btnPrintPaper->setEnabled(enabled.exportBank);
    ui->btnClassStats->setEnabled(enabled.exportBank);
    ui->MlSkinListBox1->setEnabled(enabled.list);
    // The tool row and the search work where the list does; "删除" where "修 改" does.
    ui->btnDelete->setEnabled(enabled.modify);
    ui->btnUndo->setEnabled(enabled.list && !m_undo.isEmpty());
    for (QWidget* control : std::initializer_list<QWidget*>{ui->btnDuplicates, ui->btnCheckDb, ui->edtSearch,
                                                            ui->cbbFilterChapter, ui->cbbFilterType})
        control->setEnabled(enabled.list);
    m_state = state;
    if (state != EditState::New) {
        m_noteTimer->stop();
        m_note.reset();
        ui->lblDuplicateNote->hide();
    }
}

void Tfrmqedmain::clearQuestion() {
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui->MlSkinMemo1, ui->MlSkinEdit1, ui->MlSkinEdit2, ui->MlSkinEdit3,
                                         ui->MlSkinEdit4, ui->MlSkinEdit5, ui->MlSkinMemo2})
        showText(control, QString());
    ui->img1->clear();
}

void Tfrmqedmain::appendEntry(const store::BankEntry& entry) {
    m_ids->insertEntry(m_ids->total(), entry);
    showCount();
}

store::Question Tfrmqedmain::fieldsOnScreen() const {
    return {textOf(ui->MlSkinLabel3),
            textOf(ui->MlSkinMemo1),
            textOf(ui->MlSkinEdit5),
            {textOf(ui->MlSkinEdit1), textOf(ui->MlSkinEdit2), textOf(ui->MlSkinEdit3), textOf(ui->MlSkinEdit4)},
            textOf(ui->MlSkinComboBox1),
            textOf(ui->MlSkinComboBox2),
            textOf(ui->MlSkinMemo2),
            picpath};
}

void Tfrmqedmain::showText(QWidget* control, const QString& text) {
    const bool whole = text.size() <= authoring::kWholeTextLimit;
    const QString shown = whole ? text : authoring::longTextPreview(text);
    if (whole) {
        m_held.remove(control);
    } else {
        m_held.insert(control, text);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(shown);
        edit->setReadOnly(!whole);
        if (!whole) edit->setCursorPosition(0);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        memo->setPlainText(shown);
        memo->setReadOnly(!whole);
    } else if (auto* box = qobject_cast<QComboBox*>(control)) {
        box->setCurrentText(shown);
        box->lineEdit()->setReadOnly(!whole);
        if (!whole) box->lineEdit()->setCursorPosition(0);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(shown);
    }
}

QString Tfrmqedmain::textOf(const QWidget* control) const {
    if (const auto held = m_held.constFind(control); held != m_held.cend()) return *held;
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control)) return memo->toPlainText();
    if (const auto* box = qobject_cast<const QComboBox*>(control)) return box->currentText();
    if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    return QString();
}

void Tfrmqedmain::release(QWidget* control) {
    if (!m_held.remove(control)) return;
    if (auto* box = qobject_cast<QComboBox*>(control)) box->lineEdit()->setReadOnly(false);
}

void Tfrmqedmain::rememberFields() { m_remembered = fieldsOnScreen(); }

bool Tfrmqedmain::hasUnsavedEdits() const {
    return (m_state == EditState::New || m_state == EditState::Modify) && fieldsOnScreen() != m_remembered;
}
