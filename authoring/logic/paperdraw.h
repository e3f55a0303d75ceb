#pragma once

// Which questions of a bank go on a printed paper: a number drawn at random
// from the whole bank or from one chapter, or the IDs the teacher lists.
// No widgets.

#include <QList>
#include <QString>
#include <QStringList>

#include "basics/error.h"
#include "store/bank.h"
#include "store/question.h"

namespace authoring {

/// Questions that cannot be drawn as asked, with the message for the user
/// (UTF-8 in what()).
class DrawError : public basics::Error {
public:
    using basics::Error::Error;
};

/// The most questions one paper takes.
constexpr int kMaxPaperQuestions = 1000;

enum class PaperDraw {
    Random,   ///< `count` questions of the whole bank, at random
    Chapter,  ///< `count` questions of `chapter` at random (all when it has no more)
    Listed,   ///< the questions `ids` lists, in that order
};

struct PaperChoice {
    PaperDraw draw = PaperDraw::Random;
    int count = 20;
    QString chapter;
    QString ids;       ///< as typed: "1-10, 15、23"
    quint32 seed = 0;  ///< of the random draw: the same seed draws the same questions
};

/// The IDs a typed list names: items separated by commas, 、, semicolons or
/// blanks (half or full width); an item "a-b" (also "a~b", "a—b", "a至b")
/// of two whole numbers stands for every number from a to b. Repeats are
/// kept once, at their first place. Throws DrawError for an empty list, a
/// range that runs backwards or is longer than kMaxPaperQuestions.
QStringList parseIdList(const QString& text);

/// The questions of `bank` as `choice` asks. Random and chapter draws keep
/// the bank's order of IDs; a listed draw keeps the list's order. Throws
/// DrawError (an empty bank or chapter, a count out of range, IDs the bank
/// does not have, too many listed) and store::DbError.
QList<store::Question> drawQuestions(const store::Bank& bank, const PaperChoice& choice);

}  // namespace authoring
