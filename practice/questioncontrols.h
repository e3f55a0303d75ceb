#pragma once

#include <array>

#include "practice/logic/question.h"

class QCheckBox;
namespace practice {
class BlankFields;
}
class QLabel;
class QPlainTextEdit;
class QWidget;

namespace practice {

/// The controls with which a page shows one question: the type label, the
/// stem memo, the four answer boxes with the option labels beside them,
/// the answer fields of a question answered in blanks, and the picture box. The practice page and the test page show a
/// question alike through them.
struct QuestionControls {
    QLabel* type;
    QPlainTextEdit* stem;
    std::array<QCheckBox*, 4> boxes;
    std::array<QLabel*, 4> options;
    QLabel* picture;
    BlankFields* blanks = nullptr;

    /// Empties the stem, the options and the picture and unticks the boxes;
    /// the type label and the boxes shown stay until the next question.
    void clear() const;
    /// Shows `shown`: its type in brackets, the boxes of its options (C. and
    /// D. only for four, none for blanks), the stem and the option texts (as
    /// much as the controls lay out), a field per blank.
    void show(const ShownQuestion& shown) const;
    /// Loads the question's picture, if it has one; a picture that cannot be
    /// opened is reported over `parent`.
    void showPicture(QWidget* parent, const ShownQuestion& shown) const;
    /// Ticks the boxes whose letters `letters` holds.
    void tick(const QString& letters) const;
    /// Shows a recorded answer: the ticks of `letters`, or the texts of
    /// `blankTexts` in the fields.
    void showAnswer(const QString& letters, const QStringList& blankTexts) const;
    /// The ticked boxes A. to D.: the student's answer.
    std::array<bool, 4> ticked() const;
};

}  // namespace practice
