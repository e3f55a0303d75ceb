/*
 * Runs a practice on one page: a list of question IDs becomes a session, and each question travels
 * from the bank through the session to the controls. start and startList both end in begin, which
 * starts the clock and calls load. From then on confirming enables the next button, and going on
 * disables it again and loads the following question. The session judges the answers, while the
 * page keeps the bank row that recording an answer needs. Mouse and keyboard end in the same
 * handlers.
 */
#include "practice/practicepage.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHideEvent>
#include <QKeyEvent>
#include <QTimer>

#include "basics/text.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/longtext.h"
#include "platform/pictures.h"
#include "platform/programfolder.h"
#include "platform/sound.h"
#include "practice/logic/login.h"
#include "practice/logic/settings.h"
#include "ui_practicepage.h"

namespace practice {

PracticePage::PracticePage(const Login& login, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::PracticePage>()), m_login(login), tmr1(new QTimer(this)) {
    ui->setupUi(this);
    m_blanks = new BlankFields(ui->pnlBlanks, QStringLiteral("edtBlank"), QStringLiteral("lblBlankAnswer"), this);
    m_question = {ui->MlSkinLabel2,
                  ui->MlSkinMemo3,
                  {ui->MlSkinCheckBox1, ui->MlSkinCheckBox2, ui->MlSkinCheckBox3, ui->MlSkinCheckBox4},
                  {ui->MlSkinLabel14, ui->MlSkinLabel15, ui->MlSkinLabel16, ui->MlSkinLabel17},
                  ui->img2,
                  m_blanks};
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(1000);

    ui->MlSkinImageButton2->setPixmap(platform::markPixmap(true));
    ui->MlSkinImageButton3->setPixmap(platform::markPixmap(false));
    for (QLabel* mark : {ui->MlSkinImageButton2, ui->MlSkinImageButton3}) {
        // The marks lie raised over the question box, so clicks have to pass through them to
        // whatever is underneath.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark->hide();
    }
    // The marks are placed from this box's width, so eventFilter calls placeMarks whenever the box
    // is resized.
    ui->mlskngrpbx4->installEventFilter(this);
    // The number sits in the gap of "第     题", centred on it.
    const QFontMetrics caption(ui->MlSkinLabel12->font());
    // With "第" 16 px wide and the five spaces 20 px together, the centre is 16 + 20 / 2 = 26; a
    // number field of 36 px then starts at 26 - 18 = 8.
    const int gapCentre =
        caption.horizontalAdvance(QStringLiteral("第")) + caption.horizontalAdvance(QStringLiteral("     ")) / 2;
    const int numberWidth = QFontMetrics(ui->MlSkinLabel13->font()).horizontalAdvance(QStringLiteral("9999"));
    ui->MlSkinLabel13->setGeometry(gapCentre - numberWidth / 2, 0, numberWidth, ui->MlSkinLabel12->minimumHeight());
    ui->MlSkinImageButton1->setIcon(QIcon(platform::closePixmap()));
    ui->MlSkinPanel2->hide();

    using platform::onSignal;
    onSignal(ui->MlSkinCheckBox1, &QCheckBox::clicked, this, &PracticePage::MlSkinCheckBox1Click);
    onSignal(ui->MlSkinCheckBox2, &QCheckBox::clicked, this, &PracticePage::MlSkinCheckBox2Click);
    onSignal(ui->MlSkinCheckBox3, &QCheckBox::clicked, this, &PracticePage::MlSkinCheckBox3Click);
    onSignal(ui->MlSkinCheckBox4, &QCheckBox::clicked, this, &PracticePage::MlSkinCheckBox4Click);
    onSignal(ui->MlSkinButton4, &QPushButton::clicked, this, &PracticePage::MlSkinButton4Click);
    onSignal(ui->MlSkinButton2, &QPushButton::clicked, this, &PracticePage::MlSkinButton2Click);
    onSignal(ui->MlSkinButton3, &QPushButton::clicked, this, &PracticePage::MlSkinButton3Click);
    onSignal(ui->MlSkinImageButton1, &QToolButton::clicked, this, &PracticePage::MlSkinImageButton1Click);
    onSignal(tmr1, &QTimer::timeout, this, &PracticePage::tmr1Timer);
    onSignal(ui->btnFavourite, &QPushButton::clicked, this, &PracticePage::btnFavouriteClick);
    onSignal(m_blanks, &BlankFields::confirmed, this, &PracticePage::MlSkinButton4Click);

    // Keys typed anywhere on the page answer the question.
    installEventFilter(this);
    // Only children that exist by now get the filter, so this has to follow setupUi and the blank
    // fields. Installing it again on mlskngrpbx4 does not make it run twice there.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

PracticePage::~PracticePage() = default;

// `i` must be 0 to 3; it is not checked here.
QCheckBox* PracticePage::box(int i) const { return m_question.boxes[i]; }

bool PracticePage::start(Settings& settings, const std::function<void()>& showPage) {
    if (settings.mode == Mode::Range) settings.range = basics::trim(settings.range);
    const QStringList chapterIds =
        settings.mode == Mode::Chapter ? m_login.chapterIds(settings.chapter) : QStringList();
    Selection selection =
        selectQuestions(settings.mode, settings.practiceCount, m_login.ids(), chapterIds, settings.range);
    if (!selection.ok()) {
        platform::inform(this, selection.refusal, platform::Icon::Success);
        return false;
    }

    const AskedBy by = settings.mode == Mode::Random    ? AskedBy::Random
                       : settings.mode == Mode::Chapter ? AskedBy::Chapter
                       : settings.mode == Mode::Range   ? AskedBy::Range
                                                        : AskedBy::Order;
    // An order practice counts from bank index 0, which lets each answer save the place to go on
    // from. The other modes have no place in the bank's order and pass -1.
    begin(std::move(selection), by, by == AskedBy::Order ? 0 : -1, showPage);
    return true;
}

bool PracticePage::startList(const QStringList& ids, AskedBy by, const QString& refusal,
                             const std::function<void()>& showPage, int firstIndex) {
    if (ids.isEmpty()) {
        platform::inform(this, refusal, platform::Icon::Success);
        return false;
    }
    // The list is already the choice, so selectQuestions is not involved and n covers the whole
    // list.
    Selection selection;
    selection.picked = ids;
    selection.n = int(ids.size());
    begin(std::move(selection), by, firstIndex, showPage);
    return true;
}

void PracticePage::begin(Selection selection, AskedBy by, int firstIndex, const std::function<void()>& showPage) {
    if (showPage) showPage();
    m_by = by;
    m_firstIndex = firstIndex;
    m_session.begin(std::move(selection), platform::tickCount());
    // The last judgement of a practice and leaving the page both stop the timer, so each practice
    // has to start it again, after showPage.
    tmr1->start();
    // Each question is confirmed before the next, from the first one on.
    ui->MlSkinButton2->setEnabled(false);
    load();
}

// Everything is cleared before the check for a question, so without one the page stays blank
// instead of keeping the old texts and marks.
void PracticePage::load() {
    m_session.clearQuestion();
    m_question.clear();
    ui->MlSkinMemo2->clear();
    ui->MlSkinImageButton2->hide();
    ui->MlSkinImageButton3->hide();
    if (!m_session.hasQuestion()) return;

    ui->MlSkinLabel13->setText(QString::number(m_session.cur() + 1));
    emit progressText(m_session.progressText());
    // The page keeps the texts; the session what judging needs.
    m_row = m_login.question(m_session.currentId());
    // The controls are filled from `shown`, because the session puts the options in a new order;
    // m_row is what favourites and recorded answers use.
    const ShownQuestion shown = m_session.show(m_row);
    m_question.show(shown);
    platform::setMemoText(ui->MlSkinMemo2, shown.row.analysis);
    m_question.showPicture(this, shown);
    showFavourite();
    // With the focus in a field, letters and digits are typed into it, since eventFilter leaves
    // keys alone while m_blanks has the focus.
    if (shown.blankFields > 0) m_blanks->focusFirst();
}

// A study record that is available but not recording still shows whether the question is a
// favourite, with the button disabled. Without a record, a question or a row ID the star is empty.
void PracticePage::showFavourite() {
    const bool can = m_study && m_study->available() && m_session.hasQuestion() && !m_row.id.isEmpty();
    const bool on = can && m_study->isFavourite(m_session.currentId());
    ui->btnFavourite->setEnabled(can && m_study->recording());
    ui->btnFavourite->setChecked(on);
    ui->btnFavourite->setText(on ? QStringLiteral("★ 已收藏") : QStringLiteral("☆ 收藏"));
}

void PracticePage::btnFavouriteClick() {
    if (!m_study || !m_session.hasQuestion() || m_row.id.isEmpty()) return;
    // The new state comes from the record, not from the button: a mouse click has already flipped
    // the button's check, while the F key has not. showFavourite then sets the button by the
    // record again.
    m_study->setFavourite(m_session.currentId(), m_row, !m_study->isFavourite(m_session.currentId()));
    showFavourite();
}

// clicked arrives after the box has changed, so unticking a box leaves the others as they are.
// With A ticked, ticking C (i = 2) unticks 0, 1 and 3. setChecked does not emit clicked, so this
// does not call itself again.
void PracticePage::boxClicked(int i) {
    if (!m_session.exclusiveBoxes() || !box(i)->isChecked()) return;
    for (int other = 0; other < 4; ++other)
        if (other != i) box(other)->setChecked(false);
}

void PracticePage::MlSkinCheckBox1Click() { boxClicked(0); }
void PracticePage::MlSkinCheckBox2Click() { boxClicked(1); }
void PracticePage::MlSkinCheckBox3Click() { boxClicked(2); }
void PracticePage::MlSkinCheckBox4Click() { boxClicked(3); }

void PracticePage::MlSkinButton4Click() {
    // The ticks, or the texts of the fields, are the student's answer.
    const bool blanks = m_session.blankFields() > 0;
    const PracticeSession::Judgement judgement =
        blanks ? m_session.confirmBlanks(m_blanks->texts()) : m_session.confirm(m_question.ticked());
    if (blanks) m_blanks->showJudgement(judgement.blanks, store::blankAnswers(m_row.answer));
    // The first judgement is the one the summary counts, and the one kept.
    if (judgement.first && m_study && !m_row.id.isEmpty()) {
        std::optional<store::OrderPosition> next;
        if (m_firstIndex >= 0) {
            const QStringList& ids = m_login.ids();
            // A list that began at bank index 40 is at 40 + 2 = 42 on its third question. The ID
            // found there must be the current one; otherwise the question is looked up by its ID,
            // so that the saved place follows the question and not a count.
            int index = m_firstIndex + m_session.cur();
            if (index >= ids.size() || ids[index] != m_session.currentId())
                index = int(ids.indexOf(m_session.currentId()));
            next = positionAfter(ids, index);
        }
        m_study->recordAnswer(m_session.currentId(), m_row, judgement.right, m_by, next);
        // An empty `next` also goes to recordAnswer from practices that have no place in the
        // bank's order. Only here does it mean that the bank is finished, so dropping the saved
        // position is a separate call.
        if (m_firstIndex >= 0 && !next) m_study->clearPosition();
    }
    // A wrong answer lets the student go on as well.
    ui->MlSkinButton2->setEnabled(true);

    // The marks share one place: show only the one of this judgement.
    ui->MlSkinImageButton2->setVisible(judgement.right);
    ui->MlSkinImageButton3->setVisible(!judgement.right);
    placeMarks();
    if (judgement.right)
        play_ok(1);
    else
        play_err(1);

    if (judgement.last) {
        // The clock stops before the summary appears, and finished comes after it, because its
        // receiver switches to the home page.
        tmr1->stop();
        platform::inform(this, m_session.summary(), platform::Icon::Success);
        emit finished();
    }
}

void PracticePage::MlSkinButton2Click() {
    // Disabled before loading, so that the new question has to be confirmed first. When next()
    // gives false, the question stays on screen and the button stays disabled.
    ui->MlSkinButton2->setEnabled(false);
    if (m_session.next()) load();
}

void PracticePage::MlSkinButton3Click() {
    // load has already filled in the text. The panel stays open over later questions until it is
    // closed with its own button.
    ui->MlSkinPanel2->show();
    m_session.analysisOpened();
}

void PracticePage::MlSkinImageButton1Click() { ui->MlSkinPanel2->hide(); }

void PracticePage::tmr1Timer() {
    // The time is worked out from the tick count, not by counting timeouts, so a late or skipped
    // timeout loses nothing.
    ui->MlSkinLabel19->setText(platform::formatElapsed(m_session.elapsed(platform::tickCount())));
}

void PracticePage::MlSkinTabSheet2Hide() { tmr1->stop(); }

void PracticePage::hideEvent(QHideEvent* event) {
    // Minimising the window hides the page spontaneously; only leaving the
    // page for another one ends the practice.
    if (!event->spontaneous()) MlSkinTabSheet2Hide();
    QWidget::hideEvent(event);
}

namespace {

void playWav(int flag, const char* file) {
    // The previous sound stops even when `flag` is not 1, so such a call only silences. A missing
    // sound file is passed over without a message.
    platform::stopSound();
    if (flag != 1) return;
    const QString path = platform::programFolder() + QStringLiteral("/wav/") + QLatin1String(file);
    if (QFileInfo::exists(path)) platform::playSound(path);
}

}  // namespace

void PracticePage::play_ok(int flag) { playWav(flag, "ok.wav"); }

void PracticePage::play_err(int flag) { playWav(flag, "error.wav"); }

void PracticePage::placeMarks() {
    const int size = ui->MlSkinImageButton2->pixmap().width() > 0 ? ui->MlSkinImageButton2->pixmap().width() : 64;
    for (QLabel* mark : {ui->MlSkinImageButton2, ui->MlSkinImageButton3}) {
        // In a box 700 px wide a mark of 64 px gets its left edge at 700 - 64 - 28 = 608. The 64
        // also stands in when there is no pixmap.
        mark->setGeometry(ui->mlskngrpbx4->width() - size - 28, 24, size, size);
        mark->raise();
    }
}

bool PracticePage::practiceKey(int key) {
    if (isHidden() || !m_session.hasQuestion()) return false;
    int index = -1;
    // C and 3 both give index 2; the two key ranges do not overlap, so at most one of these lines
    // sets it.
    if (key >= Qt::Key_A && key <= Qt::Key_D) index = key - Qt::Key_A;
    if (key >= Qt::Key_1 && key <= Qt::Key_4) index = key - Qt::Key_1;
    if (index >= 0) {
        // A key beyond the question's options is used up without effect, such as D on a question
        // with two options. click() emits clicked, so boxClicked keeps single choice for keys too.
        if (index < optionCount(m_session.type())) box(index)->click();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ui->MlSkinButton4->click();
        return true;
    }
    if (key == Qt::Key_F) {
        if (ui->btnFavourite->isEnabled()) btnFavouriteClick();
        return true;
    }
    if (key == Qt::Key_Right || key == Qt::Key_N) {
        ui->MlSkinButton2->click();  // nothing while "下一题" is disabled
        return true;
    }
    return false;
}

bool PracticePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->mlskngrpbx4 && event->type() == QEvent::Resize) {
        placeMarks();
    } else if (event->type() == QEvent::KeyPress && !m_blanks->hasFocus()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad digits, keypad Enter and capital letters count like the plain keys, while
        // combinations with Ctrl or Alt are left to others. Auto-repeat is ignored, so holding
        // Enter confirms once.
        const auto modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (modifiers == Qt::NoModifier && !key->isAutoRepeat()) {
            bool used = false;
            platform::guarded(this, [&] { used = practiceKey(key->key()); });
            // A used key ends here; otherwise the focused button or box could act on it as well.
            if (used) return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace practice
