/*
 * Moves a question between a ShownQuestion and the widgets of a page, and reads the ticks back.
 * The struct holds only pointers, so its const methods still change what is on screen. `blanks`
 * may be null, on which every use of it depends.
 */
#include "practice/questioncontrols.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "platform/longtext.h"
#include "platform/picture.h"
#include "practice/blankfields.h"

namespace practice {

void QuestionControls::clear() const {
    stem->clear();
    for (QLabel* option : options) platform::setLabelText(option, QString());
    for (QCheckBox* box : boxes) box->setChecked(false);
    if (blanks) blanks->clear();
    picture->clear();
}

void QuestionControls::show(const ShownQuestion& shown) const {
    // The label shows what fits of the type; the answers go by the whole of it.
    type->setText(QLatin1Char('(') + platform::shortened(shown.row.type, platform::kTypeChars) + QLatin1Char(')'));
    // With a count of 2 the boxes A and B show; with 0 all boxes and option labels are hidden.
    const int count = optionCount(shown.type);
    for (int i = 0; i < 4; ++i) {
        boxes[i]->setVisible(i < count);
        options[i]->setVisible(count > 0);
    }
    platform::setMemoText(stem, shown.stem);
    for (int i = 0; i < 4; ++i) platform::setLabelText(options[i], shown.optionText[i]);
    if (blanks) blanks->show(shown.blankFields);
}

void QuestionControls::showPicture(QWidget* parent, const ShownQuestion& shown) const {
    if (!shown.row.picture.isEmpty()) platform::showStoredPicture(parent, picture, shown.row.picture);
}

// Only adds ticks: "AC" ticks the first and third box and leaves the others as they are, so call
// clear() first.
void QuestionControls::tick(const QString& letters) const {
    for (int i = 0; i < 4; ++i) {
        if (letters.contains(QChar(u'A' + i))) boxes[i]->setChecked(true);
    }
}

void QuestionControls::showAnswer(const QString& letters, const QStringList& blankTexts) const {
    // The fields present now decide, not the arguments, so the question must be shown before its
    // answer.
    if (blanks && blanks->count() > 0)
        blanks->setTexts(blankTexts);
    else
        tick(letters);
}

std::array<bool, 4> QuestionControls::ticked() const {
    std::array<bool, 4> ticks{};
    for (int i = 0; i < 4; ++i) ticks[i] = boxes[i]->isChecked();
    return ticks;
}

}  // namespace practice
