#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include "authoring/logic/duplicates.h"
#include "authoring/logic/search.h"
#include "authoring/logic/undo.h"
#include "store/question.h"

class QButtonGroup;
class QMenu;
class QTimer;
class Tfrmduplicates;

namespace Ui {
class Tfrmqedmain;
}
namespace store {
class Bank;
class DataModule;
}  // namespace store
namespace authoring {
class IdListModel;
class PictureFiles;
}  // namespace authoring

/// The question editor of qed: the ID list of one bank down the left edge
/// with a search above it, one question at a time in editable fields, the
/// title-area buttons to start a new question, modify, save, import and
/// export, and a tool row to delete a question, undo, find duplicates and
/// check the database.
class Tfrmqedmain : public QMainWindow {
    Q_OBJECT

public:
    /// The editing states and the buttons they allow. StartShown is the
    /// opening state once a question is on screen: only then may "修 改" and
    /// "保 存" be used, so that nothing empty is saved from an empty screen.
    enum class EditState { Start, StartShown, New, Modify, Browse };

    /// Which controls a state enables, in the order of the title area, then the list.
    struct Enabled {
        bool newQuestion, modify, save, importBank, exportBank, list;
        bool operator==(const Enabled&) const = default;
    };
    static Enabled enabledIn(EditState state);

    /// Runs the bank picker, then opens the chosen bank; idstr stays empty
    /// when the picker was closed without one.
    explicit Tfrmqedmain(store::DataModule& dataModule, QWidget* parent = nullptr);
    /// Opens `bank` directly, without the picker.
    Tfrmqedmain(store::DataModule& dataModule, const QString& bank, QWidget* parent = nullptr);
    ~Tfrmqedmain() override;

    /// The open bank, which is the name of its table.
    QString idstr;
    /// True after "修 改" until the next "出 题": a save then leaves the ID list alone.
    bool modifying = false;
    /// The picture inserted but not saved yet, in its stored form (bank\ID.ext).
    QString picpath;

    EditState state() const { return m_state; }
    /// True when the question on screen differs from what it was when
    /// "出 题" or "修 改" was pressed (or a picture is pending since then).
    bool hasUnsavedEdits() const;

public slots:
    void FormCreate();
    void MlSkinListBox1ListBoxClick();
    void N1Click();
    void N2Click();
    void N3Click();
    void mlskncbtn1Click();
    void mlskncbtn2Click();
    void mlskncbtn3Click();
    void mlskncbtn4Click();
    void mlskncbtn5Click();
    /// "从Word/文本导入": a Word document or text file read, previewed and imported.
    void btnTextImportClick();
    /// "打印试卷": a paper of questions of the bank written as a PDF.
    void btnPrintPaperClick();
    void btnClassStatsClick();
    void btn1Click();
    /// "删除" (Delete in the list): the question on screen, after a question.
    void btnDeleteClick();
    /// "撤销" (Ctrl+Z outside text fields): the last deletion or overwrite.
    void btnUndoClick();
    /// "查重": the list of questions whose stems repeat.
    void btnDuplicatesClick();
    /// "数据库检查": the integrity check, backups and restoring.
    void btnCheckDbClick();
    /// The search text, chapter or type filter changed.
    void edtSearchChange(const QString& text);
    void cbbFilterChapterChange(int index);
    void cbbFilterTypeChange(int index);
    /// The note "与第 N 题重复" beside the stem: shows that question.
    void lblDuplicateNoteClick();

public:
    /// Shows the question stored in row `rowid` (ID `id`) as a click on its
    /// entry would, clearing the search when it hides the entry. Refused with
    /// a message while a question is being written or modified, or when the
    /// question is not in the list. Returns true when it is shown.
    bool jumpTo(qint64 rowid, const QString& id);
    /// Reads the bank again as when the window opened (after a restore): the
    /// list, the chapters; the search, the undo steps and the screen are
    /// cleared.
    void reload();
    /// The note beside the stem, empty while none is shown.
    QString duplicateNote() const;
    /// The duplicate check's window while it is open.
    Tfrmduplicates* duplicatesWindow() const;

protected:
    /// FormClose: asks before dropping a question being written or modified;
    /// a close puts back the picture files that unsaved edits replaced.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Tfrmqedmain(store::DataModule& dataModule, QWidget* parent, bool);
    void setUpForm();
    void load();
    void applyState(EditState state);
    void clearQuestion();
    void appendEntry(const store::BankEntry& entry);
    /// Selects the entry shown at `row` and shows its question.
    void showRow(int row);
    /// The screen after the question on screen went: the question at `row`
    /// of the list, or none.
    void showAfterRemoval(int row);
    void applyFilter(const authoring::SearchFilter& filter);
    void clearFilter();
    void showCount();
    /// Runs `f`; a database error of a bank that no longer exists (deleted
    /// or renamed in another window or program) is reported as such.
    template <typename F>
    auto onBank(F&& f) -> decltype(f());
    /// The editor's own change of a row, for the search and the finder.
    void rowChanged(qint64 rowid, const store::Question& q);
    void rowRemoved(qint64 rowid);
    void startFinder();
    void checkDuplicateNote();
    /// Drops the new question being written (its pictures go back) and
    /// leaves the state New for Browse.
    void abandonNew();
    /// The ID of the question on screen, "" when none is shown.
    QString shownId() const;
    /// The question on screen, its picture the one pending (picpath).
    store::Question fieldsOnScreen() const;
    void rememberFields();
    /// The open bank.
    store::Bank bank();
    /// The picture files written for the open bank since its last save.
    authoring::PictureFiles& pictures();
    /// Shows `text` in a text control (line edit, text box, combo box, the ID
    /// caption); a text too long to lay out quickly is shown by its beginning,
    /// read-only, and held whole.
    void showText(QWidget* control, const QString& text);
    /// The whole text of a control: what it holds, or what showText() held.
    QString textOf(const QWidget* control) const;
    void release(QWidget* control);

    std::unique_ptr<Ui::Tfrmqedmain> ui;
    store::DataModule& m_dataModule;
    authoring::IdListModel* m_ids = nullptr;
    /// The row of the question on screen, when it is known.
    std::optional<qint64> m_shownRow;
    authoring::SearchIndex m_search;
    authoring::SearchFilter m_filter;
    authoring::UndoStack m_undo;
    authoring::DuplicateFinder m_finder;
    std::optional<authoring::DuplicateFinder::Match> m_note;
    QTimer* m_finderTimer = nullptr;
    QTimer* m_noteTimer = nullptr;
    QPointer<Tfrmduplicates> m_duplicates;
    QMenu* m_pm1 = nullptr;
    QButtonGroup* m_titleButtons = nullptr;
    EditState m_state = EditState::Start;
    store::Question m_remembered;
    bool m_keySelecting = false;
    std::unique_ptr<authoring::PictureFiles> m_pictures;
    QHash<const QWidget*, QString> m_held;
};
