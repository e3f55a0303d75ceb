// The practice page of the main window: starting a practice in one of the
// four modes, showing a question, answering and judging it.
#include "practice/prxdmain.h"

#include "ui_prxdmain.h"

#include "practice/logic/question.h"
#include "practice/logic/selection.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/longtext.h"
#include "platform/picture.h"
#include "platform/programfolder.h"
#include "platform/sound.h"
#include "store/datamodule.h"
#include "store/sqltext.h"

#include <QFileInfo>
#include <QTimer>

// `i` must be 0 to 3, as nothing checks it. The order matches that of the option labels in load(),
// so index 2 is the box beside option C.
QCheckBox* Tfrmprxmain::box(int i) const {
    QCheckBox* const boxes[] = {ui->MlSkinCheckBox1, ui->MlSkinCheckBox2, ui->MlSkinCheckBox3, ui->MlSkinCheckBox4};
    return boxes[i];
}

// Starts a practice from the settings controls, saved or not. The selection is made before
// anything of the running practice changes, so a refusal leaves `m_state` and `n` as they were;
// only the trimmed range text stays in its field.
void Tfrmprxmain::mlskncbtn2Click() {
    const auto mode = static_cast<practice::Mode>(checkedMode());
    // The range text and the chapter IDs are filled only for their own modes and stay empty
    // otherwise; selectQuestions gets both in either case.
    QString range;
    if (mode == practice::Mode::Range) {
        range = store::trim(ui->MlSkinEdit1->text());
        ui->MlSkinEdit1->setText(range);
    }
    QStringList chapterIds;
    if (mode == practice::Mode::Chapter)
        chapterIds = m_dm.bank(idstr).chapterIds(ui->MlSkinComboBox1->currentText());

    practice::Selection selection =
        practice::selectQuestions(mode, ui->MlSkinEdit2->text(), m_state.ids, chapterIds, range);
    if (!selection.ok()) {
        platform::inform(this, selection.refusal, platform::Icon::Success);
        mlskncbtn1Click();
        return;
    }

    ui->MlSkinPageControl1->setCurrentIndex(1);
    m_state.starttick = platform::tickCount();
    tmr1->start();
    // Must be set before load(), which prints it as the total; the judging and the next button
    // compare `cur` with it to find the last question.
    n = selection.n;
    m_state.rightnum = 0;
    m_state.wrongnum = 0;
    m_state.picked = std::move(selection.picked);
    m_state.cur = 0;
    // Each question is confirmed before the next, from the first one on.
    ui->MlSkinButton2->setEnabled(false);
    load();
}

// Shows the question at `m_state.cur`. Everything of the previous question is cleared first, so a
// position outside `picked` leaves an empty question rather than the old one.
void Tfrmprxmain::load() {
    m_state.stdans.clear();
    ui->MlSkinMemo3->clear();
    ui->MlSkinMemo2->clear();
    for (QLabel* option : {ui->MlSkinLabel14, ui->MlSkinLabel15, ui->MlSkinLabel16, ui->MlSkinLabel17})
        platform::setLabelText(option, QString());
    for (int i = 0; i < 4; ++i) box(i)->setChecked(false);
    ui->img2->clear();
    ui->MlSkinImageButton2->hide();
    ui->MlSkinImageButton3->hide();
    // Lets the first judgement of the new question count again.
    m_judged = false;

    m_state.optpos = 0;
    if (m_state.cur < 0 || m_state.cur >= m_state.picked.size()) return;
    ui->MlSkinLabel13->setText(QString::number(m_state.cur + 1));
    ui->MlSkinLabel18->setText(QStringLiteral("当前练习题量: ") + QString::number(m_state.cur + 1) +
                               QStringLiteral(" / ") + QString::number(n));

    const QString& id = m_state.picked[m_state.cur];
    // A question that can't be read gives an empty row: the page then shows "()" as its type and
    // goes the four-option way, as an empty type isn't "判断题".
    const store::Question row = m_dm.bank(idstr).read(id, m_state.rowidOf(id)).value_or(store::Question{});
    // The boxes and the judgement go by the whole type; the label shows what fits.
    m_typeLabel = QLatin1Char('(') + row.type + QLatin1Char(')');
    ui->MlSkinLabel2->setText(QLatin1Char('(') + platform::shortened(row.type, platform::kTypeChars) +
                              QLatin1Char(')'));
    const bool trueFalse = row.type == QStringLiteral("判断题");
    // The order holds letters of the stored options, two for a true/false question and four
    // otherwise. It may never hold more than four, as the loop below uses its size to index the
    // four labels.
    m_state.optorder = trueFalse ? practice::getrandom(2, {QStringLiteral("A"), QStringLiteral("B")})
                                 : practice::getrandom(4, {QStringLiteral("A"), QStringLiteral("B"),
                                                           QStringLiteral("C"), QStringLiteral("D")});
    ui->MlSkinCheckBox3->setVisible(!trueFalse);
    ui->MlSkinCheckBox4->setVisible(!trueFalse);
    platform::setMemoText(ui->MlSkinMemo3, row.stem);

    // The option texts and the standard answer come from one call with the same order, so the
    // letters judged later are those of the boxes as shown here. Drawing a new order without
    // mapping again would break that.
    const practice::ShownQuestion shown = practice::mapQuestion(row, m_state.optorder);
    m_state.stdans = shown.stdans;
    QLabel* const options[] = {ui->MlSkinLabel14, ui->MlSkinLabel15, ui->MlSkinLabel16, ui->MlSkinLabel17};
    // For a true/false question the loop ends after two labels; the other two stay empty from the
    // clearing above, and their boxes are hidden.
    for (m_state.optpos = 0; m_state.optpos < m_state.optorder.size(); ++m_state.optpos)
        platform::setLabelText(options[m_state.optpos], shown.optionText[m_state.optpos]);

    platform::setMemoText(ui->MlSkinMemo2, row.analysis);
    if (!row.picture.isEmpty()) platform::showStoredPicture(this, ui->img2, row.picture);
}

// Keeps at most one box ticked for types with exclusive boxes: with B ticked, a click on C unticks
// B. Unticking a box changes no other, so having none ticked remains possible.
void Tfrmprxmain::boxClicked(int i) {
    if (!practice::exclusiveBoxes(m_typeLabel) || !box(i)->isChecked()) return;
    for (int other = 0; other < 4; ++other)
        if (other != i) box(other)->setChecked(false);
}

void Tfrmprxmain::MlSkinCheckBox1Click() { boxClicked(0); }
void Tfrmprxmain::MlSkinCheckBox2Click() { boxClicked(1); }
void Tfrmprxmain::MlSkinCheckBox3Click() { boxClicked(2); }
void Tfrmprxmain::MlSkinCheckBox4Click() { boxClicked(3); }

// Judges the ticked boxes and may be pressed repeatedly for one question: marks and sound follow
// the latest answer, the counts only the first.
void Tfrmprxmain::MlSkinButton4Click() {
    std::array<bool, 4> ticked{};
    for (int i = 0; i < 4; ++i) ticked[i] = box(i)->isChecked();
    const QString answer = practice::answerText(m_typeLabel, ticked);
    ui->MlSkinButton2->setEnabled(true);

    // The whole text must match, so an answer with only some of the right letters counts as wrong.
    const bool right = answer == m_state.stdans;
    // The marks share one place: show only the one of this judgement.
    ui->MlSkinImageButton2->setVisible(right);
    ui->MlSkinImageButton3->setVisible(!right);
    placeMarks();
    if (right)
        play_ok(1);
    else
        play_err(1);
    // The summary reports each question once, by its first judgement.
    if (!m_judged) {
        // An answer first judged wrong and then corrected adds one to `wrongnum` and nothing to
        // `rightnum`, so the two add up to the number of questions judged.
        m_judged = true;
        ++(right ? m_state.rightnum : m_state.wrongnum);
    }

    // `cur` counts from zero: with 30 questions the last is 29. The practice ends at the first
    // judgement of that question, right or wrong, and the clock stops before the summary appears.
    if (m_state.cur == n - 1) {
        tmr1->stop();
        platform::inform(this,
                         QStringLiteral("练习完成!\r\n共 ") + QString::number(n) + QStringLiteral(" 题,答对 ") +
                             QString::number(m_state.rightnum) + QStringLiteral(" 道题,答错 ") +
                             QString::number(m_state.wrongnum) + QStringLiteral(" 道题.") +
                             QStringLiteral("\r\n") + QStringLiteral("请继续努力!加油!"),
                         platform::Icon::Success);
        mlskncbtn1Click();
    }
}

// Disabled before the next question loads, so that one must be confirmed too. On the last question
// there is nothing to move to and only the button changes.
void Tfrmprxmain::MlSkinButton2Click() {
    ui->MlSkinButton2->setEnabled(false);
    if (m_state.cur < n - 1) {
        ++m_state.cur;
        load();
    }
}

void Tfrmprxmain::MlSkinButton3Click() {
    ui->MlSkinPanel2->show();
    // Moving the start back makes the clock run ahead: each press adds 5000 ticks to the elapsed
    // time, so 12000 becomes 17000. Closing the panel doesn't give them back.
    m_state.starttick -= 5000;
}

void Tfrmprxmain::MlSkinImageButton1Click() { ui->MlSkinPanel2->hide(); }

void Tfrmprxmain::tmr1Timer() {
    // Taken from the start tick rather than counted per timer event, so late or dropped events
    // lose no time.
    const auto elapsed = static_cast<qint32>(platform::tickCount() - m_state.starttick);
    ui->MlSkinLabel19->setText(platform::formatElapsed(elapsed));
}

void Tfrmprxmain::MlSkinTabSheet2Hide() { tmr1->stop(); }

namespace {

// The running sound is stopped before `flag` is looked at, so a value other than 1 just silences.
// A missing file plays nothing and isn't reported.
void playWav(int flag, const char* file) {
    platform::stopSound();
    if (flag != 1) return;
    const QString path = platform::programFolder() + QStringLiteral("/wav/") + QLatin1String(file);
    if (QFileInfo::exists(path)) platform::playSound(path);
}

}  // namespace

void Tfrmprxmain::play_ok(int flag) { playWav(flag, "ok.wav"); }

void Tfrmprxmain::play_err(int flag) { playWav(flag, "error.wav"); }

// Puts both marks on the same spot, 28 pixels from the right edge of the group box; at a width of
// 600 and a size of 64 they start at 508. Worked out at each judgement, so it follows the current
// width. The first mark's picture sets the size of both, 64 if it has none.
void Tfrmprxmain::placeMarks() {
    const int size = ui->MlSkinImageButton2->pixmap().width() > 0 ? ui->MlSkinImageButton2->pixmap().width() : 64;
    for (QLabel* mark : {ui->MlSkinImageButton2, ui->MlSkinImageButton3}) {
        mark->setGeometry(ui->mlskngrpbx4->width() - size - 28, 24, size, size);
        mark->raise();
    }
}

// Returns true when the key belongs to the practice page, even if it had no effect, and false to
// leave it to others. Without a current question no key is taken.
bool Tfrmprxmain::practiceKey(int key) {
    if (ui->MlSkinPageControl1->currentIndex() != 1) return false;
    if (m_state.cur < 0 || m_state.cur >= m_state.picked.size()) return false;
    int index = -1;
    // The key codes of the letters and of the digits each run in sequence, so C and 3 both give
    // index 2.
    if (key >= Qt::Key_A && key <= Qt::Key_D) index = key - Qt::Key_A;
    if (key >= Qt::Key_1 && key <= Qt::Key_4) index = key - Qt::Key_1;
    if (index >= 0) {
        // C and D of a true/false question are hidden: their keys are taken but tick nothing.
        // click() is used because it emits the clicked signal as the mouse does, which
        // setChecked() would not.
        if (!box(index)->isHidden()) box(index)->click();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ui->MlSkinButton4->click();
        return true;
    }
    if (key == Qt::Key_Right || key == Qt::Key_N) {
        if (ui->MlSkinButton2->isEnabled()) ui->MlSkinButton2->click();
        return true;
    }
    return false;
}
