/*
 * Sets up, enables and reads the controls that choose a draw of questions, and adds a points box
 * for each question type. setUpDraw() fills the controls and connects the radio buttons to
 * showDraw(), which keeps the enabled fields in step with the choice; drawChoice() later turns the
 * controls into a PaperChoice.
 */
#include "authoring/drawcontrols.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <algorithm>

#include "platform/guard.h"
#include "store/datamodule.h"
#include "store/questiontype.h"

namespace authoring {

int setUpDraw(QWidget* window, const DrawControls& c, store::DataModule& dataModule, const QString& bank,
              const QString& shownId) {
    c.count->setMaximum(kMaxPaperQuestions);
    c.ids->setText(shownId);
    // Stays 0 when the bank cannot be opened or counted; the controls are still set up after that.
    int count = 0;
    platform::guarded(window, [&] {
        const store::Bank b = dataModule.bank(bank);
        count = b.count();
        c.chapters->addItems(b.chapters());
    });
    // A bank of 0 questions gives 1, one of 7 gives 7 and one of 300 gives 20.
    c.count->setValue(std::clamp(count, 1, 20));
    // The lambda copies the struct of pointers, since the reference c may be gone when a button is
    // toggled.
    for (QRadioButton* button : {c.random, c.chapter, c.listed})
        QObject::connect(button, &QRadioButton::toggled, window, [c] { showDraw(c); });
    showDraw(c);
    return count;
}

void showDraw(const DrawControls& c) {
    const bool listed = c.listed->isChecked();
    c.count->setEnabled(!listed);
    c.chapters->setEnabled(c.chapter->isChecked());
    c.ids->setEnabled(listed);
}

PaperChoice drawChoice(const DrawControls& c) {
    PaperChoice choice;
    choice.draw = c.listed->isChecked()    ? PaperDraw::Listed
                  : c.chapter->isChecked() ? PaperDraw::Chapter
                                           : PaperDraw::Random;
    choice.count = c.count->value();
    choice.chapter = c.chapters->currentText();
    choice.ids = c.ids->text();
    choice.seed = QRandomGenerator::global()->generate();
    return choice;
}

QList<std::pair<QString, QSpinBox*>> addPointBoxes(QBoxLayout* layout, QLabel* otherLabel, QSpinBox* otherBox,
                                                   const QString& labelPrefix, const QString& boxPrefix) {
    QList<std::pair<QString, QSpinBox*>> boxes;
    QWidget* parent = layout->parentWidget();
    // otherLabel must be an item of this layout. If it is at 4, the first label goes to 4 and its
    // box to 5, the next pair to 6 and 7, and otherLabel moves down behind them.
    int at = layout->indexOf(otherLabel);
    // The new boxes are chained from the widget that precedes otherBox, and the last one is linked
    // back to otherBox after the loop.
    QWidget* before = otherBox->previousInFocusChain();
    for (const store::QuestionType& type : store::questionTypes()) {
        auto* label = new QLabel(type.name, parent);
        label->setObjectName(labelPrefix + type.key);
        auto* box = new QSpinBox(parent);
        box->setObjectName(boxPrefix + type.key);
        box->setRange(1, 100);
        box->setValue(type.defaultPoints);
        layout->insertWidget(at++, label);
        layout->insertWidget(at++, box);
        boxes.append({type.name, box});
        QWidget::setTabOrder(before, box);
        before = box;
    }
    QWidget::setTabOrder(before, otherBox);
    return boxes;
}

}  // namespace authoring
