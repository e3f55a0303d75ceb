#include "authoring/qedmain.h"

#include "ui_qedmain.h"

#include "authoring/export.h"
#include "authoring/import.h"
#include "authoring/paper.h"
#include "authoring/textimport.h"
#include "authoring/login.h"
#include "authoring/logic/pictures.h"
#include "authoring/logic/questions.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/picture.h"
#include "platform/programfolder.h"
#include "store/datamodule.h"
#include "store/sqltext.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStringListModel>

#include <algorithm>
#include <limits>

using store::trim;

namespace {

const QString kDefaultChapter = QStringLiteral("默认");

enum class TitleIcon { New, Modify, Save, Import, Export, TextImport, Print };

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

    m_ids = new QStringListModel(this);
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
    const std::array<std::pair<QPushButton*, TitleIcon>, 7> titleButtons{{{ui->mlskncbtn1, TitleIcon::New},
                                                                        {ui->mlskncbtn2, TitleIcon::Modify},
                                                                        {ui->mlskncbtn3, TitleIcon::Save},
                                                                        {ui->mlskncbtn4, TitleIcon::Import},
                                                                        {ui->mlskncbtn5, TitleIcon::Export},
                                                                        {ui->btnTextImport, TitleIcon::TextImport},
                                                                        {ui->btnPrintPaper, TitleIcon::Print}}};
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
    platform::onSignal(ui->btn1, &QPushButton::clicked, this, &Tfrmqedmain::btn1Click);

    applyState(EditState::Start);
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
    m_ids->setStringList(questions.ids());

    ui->MlSkinComboBox1->clear();
    ui->MlSkinComboBox1->addItem(kDefaultChapter);
    for (const QString& chapter : questions.chapters()) {
        // A chapter too long to show is not offered for picking: the list
        // would lay it out whole.
        if (chapter.size() <= authoring::kWholeTextLimit) ui->MlSkinComboBox1->addItem(chapter);
    }
    ui->MlSkinComboBox1->setCurrentText(kDefaultChapter);
    modifying = false;
}

void Tfrmqedmain::MlSkinListBox1ListBoxClick() {
    const QModelIndex current = ui->MlSkinListBox1->currentIndex();
    if (!current.isValid()) return;
    const QString id = current.data().toString();

    // A question that vanished meanwhile shows empty fields.
    const store::Question q = bank().read(id).value_or(store::Question{});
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
    const qint64 next = bank().nextId();

    applyState(EditState::New);
    modifying = false;
    clearQuestion();
    showText(ui->MlSkinLabel3, QString::number(next));
    rememberFields();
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
    const store::SaveOutcome saved = bank().save(record, kind, [this, &id](const QString& newId) {
        // A picture inserted for this question follows it to its new number.
        if (!picpath.isEmpty()) picpath = pictures().renumber(picpath, id, newId);
        showText(ui->MlSkinLabel3, newId);
        return trim(picpath);
    });

    applyState(EditState::Browse);
    picpath.clear();
    pictures().keep();
    // Only a question that is new to the bank joins the list; saving a
    // question already listed must not list it twice.
    if (!modifying && saved.inserted) appendId(saved.id);
    if (saved.renumbered)
        platform::inform(this, QStringLiteral("题号 %1 已被占用,已改为 %2").arg(id, saved.id),
                         platform::Icon::Information);
}

void Tfrmqedmain::mlskncbtn4Click() {
    Tfrmimport dlg(m_dataModule, this);
    dlg.exec();
}

void Tfrmqedmain::mlskncbtn5Click() { authoring::exportWithDialog(this, bank()); }

void Tfrmqedmain::btnTextImportClick() {
    const QStringList into = authoring::textImportWithDialog(this, m_dataModule, idstr);
    // New questions of the open bank join its list at once.
    if (into.contains(idstr)) load();
}

void Tfrmqedmain::btnPrintPaperClick() { authoring::printPaperWithDialog(this, m_dataModule, idstr, shownId()); }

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
    // The text import goes with "导 入", the paper with "导 出".
    ui->btnTextImport->setEnabled(enabled.importBank);
    ui->btnPrintPaper->setEnabled(enabled.exportBank);
    ui->MlSkinListBox1->setEnabled(enabled.list);
    m_state = state;
}

void Tfrmqedmain::clearQuestion() {
    for (QWidget* control : std::initializer_list<QWidget*>{ui->MlSkinMemo1, ui->MlSkinEdit1, ui->MlSkinEdit2,
                                                            ui->MlSkinEdit3, ui->MlSkinEdit4, ui->MlSkinEdit5,
                                                            ui->MlSkinMemo2})
        showText(control, QString());
    ui->img1->clear();
}

void Tfrmqedmain::appendId(const QString& id) {
    const int row = m_ids->rowCount();
    m_ids->insertRows(row, 1);
    m_ids->setData(m_ids->index(row), id);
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
