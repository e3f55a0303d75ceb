#include "practice/questioncontrols.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "platform/longtext.h"
#include "platform/picture.h"

namespace practice {

void QuestionControls::clear() const {
    stem->clear();
    for (QLabel* option : options) platform::setLabelText(option, QString());
    for (QCheckBox* box : boxes) box->setChecked(false);
    picture->clear();
}

void QuestionControls::show(const ShownQuestion& shown) const {
    // The label shows what fits of the type; the answers go by the whole of it.
    type->setText(QLatin1Char('(') + platform::shortened(shown.row.type, platform::kTypeChars) + QLatin1Char(')'));
    const bool four = optionCount(shown.type) == 4;
    boxes[2]->setVisible(four);
    boxes[3]->setVisible(four);
    platform::setMemoText(stem, shown.row.stem);
    for (int i = 0; i < 4; ++i) platform::setLabelText(options[i], shown.optionText[i]);
}

void QuestionControls::showPicture(QWidget* parent, const ShownQuestion& shown) const {
    if (!shown.row.picture.isEmpty()) platform::showStoredPicture(parent, picture, shown.row.picture);
}

void QuestionControls::tick(const QString& letters) const {
    for (int i = 0; i < 4; ++i) {
        if (letters.contains(QChar(u'A' + i))) boxes[i]->setChecked(true);
    }
}

std::array<bool, 4> QuestionControls::ticked() const {
    std::array<bool, 4> ticks{};
    for (int i = 0; i < 4; ++i) ticks[i] = boxes[i]->isChecked();
    return ticks;
}

}  // namespace practice
