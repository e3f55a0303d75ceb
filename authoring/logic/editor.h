#pragma once

// The question editor of qed without its window: the open bank and its ID
// list, the question on screen and its ID, the editing state, the picture
// inserted and not yet saved, the undo steps, the search and the duplicate
// note. The window renders what the editor holds and forwards the teacher's
// actions; it reads nothing back from its controls. No widgets.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "authoring/logic/duplicatehint.h"
#include "authoring/logic/idlist.h"
#include "authoring/logic/listsearch.h"
#include "authoring/logic/undo.h"
#include "store/bank.h"
#include "store/database.h"
#include "store/question.h"

namespace store {
class DataModule;
}

namespace authoring {

class PictureFiles;

/// The editing states and the buttons they allow. StartShown is the opening
/// state once a question is on screen: only then may "修 改" and "保 存" be
/// used, so that nothing empty is saved from an empty screen.
enum class EditState { Start, StartShown, New, Modify, Browse };

/// Which controls a state enables, in the order of the title area, then the list.
struct EditControls {
    bool newQuestion, modify, save, importBank, exportBank, list;
    bool operator==(const EditControls&) const = default;
};
EditControls enabledIn(EditState state);

/// The chapter a question gets when none is given, and the first entry of
/// the chapter drop-down.
QString defaultChapter();

/// What "保 存" did, for the window to report.
struct SaveReport {
    /// Set when nothing was saved: the message to show (the state is unchanged).
    QString refused;
    /// A new question's number was taken by another author: it moved from
    /// `askedId` to the question's ID.
    bool renumbered = false;
    QString askedId;
};

/// What "删除" did.
struct DeleteReport {
    /// Set when nothing was deleted: the message to show.
    QString refused;
    /// The row was gone already (another program deleted it).
    bool wasGone = false;
    /// The row of the list to show next, or -1 for none.
    int nextRow = -1;
    /// Picture files that could not be removed or put back.
    QStringList problems;
};

/// What "撤销" did.
struct UndoReport {
    /// The question brought back, to be shown.
    qint64 rowid = -1;
    QString id;
    QStringList problems;
};

class Editor {
public:
    /// An editor over the banks of `dataModule`, their picture folders in
    /// `dataFolder`; no bank is open.
    Editor(store::DataModule& dataModule, QString dataFolder);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // The open bank.

    /// Opens `bank`: its ID list and chapters; the state stays as it is.
    /// Throws store::DbError (a bank that no longer exists said so).
    void open(const QString& bank);
    /// Reads the open bank again (after a restore): the search, the undo
    /// steps and the question on screen are cleared.
    void reload();
    /// The open bank's name, which is the name of its table; empty before open().
    const QString& bankName() const { return m_bankName; }
    store::Bank bank() const;
    /// The chapters the chapter drop-down offers after "默认" (texts too
    /// long to lay out are left out).
    const QStringList& chapters() const { return m_chapters; }
    IdListModel& ids() { return m_ids; }
    const IdListModel& ids() const { return m_ids; }
    /// Runs `f`; a database error of a bank that no longer exists (deleted
    /// or renamed in another window or program) is reported as such.
    template <typename F>
    auto onBank(F&& f) const -> decltype(f());

    // The question on screen and the state.

    EditState state() const { return m_state; }
    EditControls enabled() const { return enabledIn(m_state); }
    /// True after "修 改" until the next "出 题": a save then leaves the ID list alone.
    const bool& modifying() const { return m_modifying; }
    /// The picture inserted and not saved yet, in its stored form (bank\ID.ext).
    const QString& pendingPicture() const { return m_picpath; }
    /// The question on screen (its picture the stored one, not the pending one).
    const store::Question& question() const { return m_question; }
    /// The question as a save would store it: with the pending picture.
    store::Question fields() const;
    /// The ID on screen, "" when the window shows none yet.
    QString shownId() const { return m_state == EditState::Start ? QString() : m_question.id; }
    /// The row of the question on screen, when it is known.
    std::optional<qint64> shownRow() const { return m_shownRow; }
    /// True when the question on screen differs from what it was when
    /// "出 题" or "修 改" was pressed (or a picture is pending since then).
    bool hasUnsavedEdits() const;

    // The teacher's actions.

    /// Shows the question of the list entry `id` stored in `rowid` (-1: by
    /// ID). A question that vanished meanwhile shows empty fields.
    void show(const QString& id, qint64 rowid);
    /// Nothing on screen (the list emptied).
    void showNothing();
    /// "出 题": an empty question under the next free number. The number is
    /// read first: when that fails nothing changes.
    void startNew();
    /// "修 改".
    void startModify();
    /// A field typed into.
    void edit(store::Column column, const QString& text);

    // Fill-in questions: one answer field per blank of the stem.

    /// True when the question's type is answered blank by blank (填空题):
    /// the window then shows the blank fields instead of the options and
    /// the standard answer.
    bool answersByBlank() const;
    /// How many answer fields the question gets: one per blank of the stem
    /// as it is typed (a stem without blanks: one per answer given, at
    /// least one).
    int blankFieldCount() const;
    /// The text of each answer field: 标准答案 split at "|" (a blank's
    /// alternatives stay joined by "/"), one per field.
    QStringList blankFieldTexts() const;
    /// The answer field `index` typed into: 标准答案 becomes the fields'
    /// texts joined by "|".
    void editBlank(int index, const QString& text);
    /// "保 存"; a fill-in question is refused unless it has as many
    /// answers as its stem has blanks. Throws store::DbError.
    SaveReport save();
    /// "插入图片": `file` copied into the bank's picture folder under the
    /// question's ID; becomes the pending picture. Throws PictureError.
    void insertPicture(const QString& file);
    /// "删除" after the question was confirmed; `selectedRow` is the list's
    /// selection, where the question is not listed under its row. Throws
    /// store::DbError.
    DeleteReport remove(int selectedRow);
    bool canUndo() const { return !m_undo.isEmpty() && enabled().list; }
    /// "撤销": the last deletion or overwrite taken back. Throws store::DbError
    /// (the step then stays).
    UndoReport undo();
    /// Drops the new question being written and leaves New for Browse.
    /// Returns picture files that could not be put back.
    QStringList abandonNew();
    /// The window closes: what was not saved is dropped and the pictures it
    /// replaced come back. Returns the files that could not be put back.
    QStringList dropPending();

    // Where a question is looked for.

    /// The full position in ids() of the question stored in `rowid`, or of
    /// the first entry with ID `id` when that row is not listed; -1 when
    /// neither is.
    int entryOf(qint64 rowid, const QString& id) const;

    /// The search over the ID list; apply() filters ids().
    ListSearch& search() { return m_search; }
    /// "共 N 题" or "找到 N 题(共 M 题)".
    QString countText() const;
    /// Filters the list by `filter`: nothing when it is the filter in force;
    /// else the row the question on screen is listed at, or -1. Throws
    /// store::DbError (the first search reads the bank).
    std::optional<int> applyFilter(const SearchFilter& filter);

    /// The note "与第 N 题重复" while a new question is written.
    DuplicateHint& hint() { return m_hint; }
    /// Starts reading the stems for the note (at "出 题"); false when there
    /// is nothing to build.
    bool startHint();
    /// Checks the stem on screen against the bank's; the note's text or "".
    QString checkHint();

private:
    void setState(EditState state);
    void clear();
    /// The editor's own change of a row, for the search and the note.
    void rowChanged(qint64 rowid, const store::Question& q);
    void rowRemoved(qint64 rowid);
    PictureFiles& pictures();
    QStringList restorePictures();

    store::DataModule& m_dataModule;
    QString m_dataFolder;
    QString m_bankName;
    QStringList m_chapters;
    IdListModel m_ids;
    EditState m_state = EditState::Start;
    bool m_modifying = false;
    QString m_picpath;
    store::Question m_question;
    std::optional<qint64> m_shownRow;
    store::Question m_remembered;
    UndoStack m_undo;
    ListSearch m_search;
    DuplicateHint m_hint;
    std::unique_ptr<PictureFiles> m_pictures;
};

/// Throws the error of a bank that is gone in its stead.
[[noreturn]] void rethrowForBank(store::DataModule& dataModule, const QString& bank);

template <typename F>
auto Editor::onBank(F&& f) const -> decltype(f()) {
    try {
        return f();
    } catch (const store::DbError&) {
        rethrowForBank(m_dataModule, m_bankName);
    }
}

}  // namespace authoring
