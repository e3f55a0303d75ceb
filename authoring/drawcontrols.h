#pragma once

// The controls that choose which questions of a bank are drawn (a number at
// random, a number of one chapter, or the listed IDs) and the points of each
// question type, as the paper window and the assignment window both show
// them: each form lays the controls out in its own .ui, these functions set
// them up and read them alike.

#include <QList>
#include <QString>
#include <utility>

#include "authoring/logic/paperdraw.h"

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QWidget;
namespace store {
class DataModule;
}

namespace authoring {

/// A form's controls of the draw.
struct DrawControls {
    QRadioButton* random = nullptr;
    QRadioButton* chapter = nullptr;
    QRadioButton* listed = nullptr;
    QSpinBox* count = nullptr;
    QComboBox* chapters = nullptr;
    QLineEdit* ids = nullptr;
};

/// Sets the controls up for the bank `bank`: its chapters in the chapter
/// box, the count up to kMaxPaperQuestions, at the bank's size (1 to 20),
/// `shownId` in the ID field; only the fields of the chosen draw take input
/// from then on. A bank that cannot be read is reported (platform's error
/// report, `window` its parent). Returns the bank's number of questions.
int setUpDraw(QWidget* window, const DrawControls& c, store::DataModule& dataModule, const QString& bank,
              const QString& shownId);

/// Enables the fields of the chosen draw only.
void showDraw(const DrawControls& c);

/// The draw the controls ask for, with a new random seed.
PaperChoice drawChoice(const DrawControls& c);

/// A points box per known type (store::questionTypes()), each after a label
/// with the type's name, put into `layout` before `otherLabel` (the label of
/// the box of every other type, `otherBox`), in the tab order. The labels
/// are named `labelPrefix` + the type's key, the boxes `boxPrefix` + the key
/// ("spnPoints" gives spnPointsSingle), 1 to 100 at the type's default
/// points. Returns the boxes by the types' stored names.
QList<std::pair<QString, QSpinBox*>> addPointBoxes(QBoxLayout* layout, QLabel* otherLabel, QSpinBox* otherBox,
                                                   const QString& labelPrefix, const QString& boxPrefix);

}  // namespace authoring
