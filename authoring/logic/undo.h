#pragma once

// Deleting a question and taking back the editor's last deletions and
// overwrites ("删除", "撤销"). No widgets.

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

#include "authoring/logic/pictures.h"
#include "store/bank.h"

namespace authoring {

/// One step that "撤销" takes back: the rows as they were, and their picture
/// files as they were.
struct UndoStep {
    enum class Kind { Deleted, Overwritten };
    Kind kind = Kind::Deleted;
    QList<store::StoredRow> rows;
    QList<PictureCopy> pictures;
    /// Deleted: where the question's entry stood in the editor's list, or -1.
    int listPosition = -1;
};

/// The steps of this run, the last one first out; the oldest go beyond
/// kDepth steps or kPictureBytes of picture content (the last step always stays).
class UndoStack {
public:
    static constexpr int kDepth = 20;
    static constexpr qint64 kPictureBytes = 64 << 20;

    void push(UndoStep step);
    /// The last step, taken off the stack. The stack must not be empty.
    UndoStep pop();
    bool isEmpty() const { return m_steps.empty(); }
    int size() const { return int(m_steps.size()); }
    /// A row put back elsewhere: the older steps that name `from` name `to`.
    void moveRow(qint64 from, qint64 to);

private:
    std::deque<UndoStep> m_steps;
};

/// The picture file a stored 图片 value names when it lies in the bank's own
/// picture folder (a regular file, not through a link), or nothing.
std::optional<QString> ownPictureFile(const QString& dataFolder, const QString& bank, const QString& stored);

/// "删除": deletes the row `rowid` if it still holds the question `id`, and
/// its picture file when that lies in the bank's own folder and no other row
/// of the bank names it. Returns what "撤销" needs to put it back (the
/// picture's content included), or nothing when the row is gone already.
/// A picture file that cannot be removed is named in `problems`; the row
/// stays deleted. Throws store::DbError.
std::optional<UndoStep> deleteQuestion(const store::Bank& bank, const QString& dataFolder, qint64 rowid,
                                       const QString& id, QStringList& problems);

/// "撤销": puts the rows of `step` back (store::Bank::restore) and their
/// picture files: a deleted picture only where no other file has taken its
/// name since, an overwritten one over the file that replaced it; a file
/// that was new is removed unless a row names it. Each picture is first
/// written whole into a hidden file beside its place and synced to disk,
/// then renamed into it. Returns where the rows are stored now, in the order
/// of step.rows; pictures deliberately not put back (their name taken by
/// another picture) are named in `problems`. Throws PictureError (a picture
/// that cannot be written: a full disk) or store::DbError; nothing is put
/// back then, no file changed, and `step` can be undone later.
QList<qint64> undo(const store::Bank& bank, const UndoStep& step, QStringList& problems);

}  // namespace authoring
