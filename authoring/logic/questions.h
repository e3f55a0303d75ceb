#pragma once

// Numbering and saving the questions of the editor. No widgets.

#include <QString>

#include <functional>

namespace store {
class Database;
}

namespace authoring {

/// The number "出 题" gives a new question of `bank`: its largest 标识 plus
/// one, 1 for an empty bank. Only whole numbers count, since SQLite sorts any
/// text above every number (one imported row with a textual 标识 would
/// otherwise restart the numbering). Throws store::DbError.
qint64 nextQuestionNumber(store::Database& db, const QString& bank);

/// The eleven columns of one question as the editor saves them.
struct QuestionRecord {
    QString id, stem, answer, a, b, c, d, chapter, type, analysis, picture;
};

/// What a save did.
struct SaveOutcome {
    QString id;              ///< the 标识 the question is stored under
    bool inserted = false;   ///< a row was inserted (not updated)
    bool renumbered = false; ///< a new question's number was taken: it got `id` instead
};

/// How a question on screen is saved.
enum class SaveKind {
    /// Started by "出 题": inserted under its number, or, when that number
    /// was taken since (another author), under the next free one.
    New,
    /// Anything else: the row with its 标识 is updated (its picture only when
    /// `picture` is not empty), or inserted when there is none.
    Existing,
};

/// Saves `q` into `bank` in one immediate transaction, every value bound as a
/// parameter. For a renumbered new question `renumbered(newId)` runs inside
/// the transaction before the insert and returns the picture value to store
/// (it may throw, and nothing is saved then). Throws store::DbError.
SaveOutcome saveQuestion(store::Database& db, const QString& bank, const QuestionRecord& q, SaveKind kind,
                         const std::function<QString(const QString& newId)>& renumbered);

/// The longest text the editor shows whole in a control. Qt lays out the
/// whole text of a control, about 3 s for 10 million characters on one line,
/// so a longer field is shown by longTextPreview() and held by the editor.
constexpr qsizetype kWholeTextLimit = 100'000;

/// What the editor shows of a field longer than kWholeTextLimit: its first
/// 2,000 characters and a note that the field is held whole and cannot be
/// changed there.
QString longTextPreview(const QString& text);

}  // namespace authoring
