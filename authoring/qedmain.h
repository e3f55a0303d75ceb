#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <memory>

#include "authoring/logic/editor.h"
#include "authoring/logic/search.h"
#include "store/question.h"

class QButtonGroup;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class Tfrmduplicates;

namespace Ui {
class Tfrmqedmain;
}
namespace store {
class DataModule;
}  // namespace store

/// The question editor of qed: the ID list of one bank down the left edge
/// with a search above it, one question at a time in editable fields, the
/// title-area buttons to start a new question, modify, save, import and
/// export, and a tool row to delete a question, undo, find duplicates and
/// check the database. What it shows is held by an authoring::Editor; the
/// window renders it and forwards the teacher's actions.
class Tfrmqedmain : public QMainWindow {
    Q_OBJECT

    // Made first: the public views below refer into the editor.
    store::DataModule& m_dataModule;
    std::unique_ptr<authoring::Editor> m_editor;

public:
    using EditState = authoring::EditState;
    using Enabled = authoring::EditControls;
    static Enabled enabledIn(EditState state) { return authoring::enabledIn(state); }

    /// Runs the bank picker, then opens the chosen bank; idstr stays empty
    /// when the picker was closed without one.
    explicit Tfrmqedmain(store::DataModule& dataModule, QWidget* parent = nullptr);
    /// Opens `bank` directly, without the picker.
    Tfrmqedmain(store::DataModule& dataModule, const QString& bank, QWidget* parent = nullptr);
    ~Tfrmqedmain() override;

    /// The editor the window renders.
    authoring::Editor& editor() { return *m_editor; }

    /// The open bank, which is the name of its table (read-only views of the editor's state).
    const QString& idstr;
    /// True after "修 改" until the next "出 题": a save then leaves the ID list alone.
    const bool& modifying;
    /// The picture inserted but not saved yet, in its stored form (bank\ID.ext).
    const QString& picpath;

    EditState state() const { return m_editor->state(); }
    /// True when the question on screen differs from what it was when
    /// "出 题" or "修 改" was pressed (or a picture is pending since then).
    bool hasUnsavedEdits() const { return m_editor->hasUnsavedEdits(); }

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
    /// "布置测试": an assignment of questions of the bank for the class.
    void btnAssignClick();
    /// "测试管理": the assignments, their counts and results.
    void btnAssignmentsClick();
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
    /// Opens the bank `bank` and shows its list and chapters.
    void load(const QString& bank);
    void showLists();
    /// The buttons, the list and the note as the editor's state has them.
    void applyState();
    /// The question the editor holds, in the fields, the ID and the picture.
    void renderQuestion();
    /// The options and the standard answer, or for a fill-in question one
    /// answer field per blank of the stem.
    void renderAnswerInput();
    /// Selects the entry shown at `row` and shows its question.
    void showRow(int row);
    /// Nothing on screen, nothing selected.
    void showNothing();
    void applyFilter(const authoring::SearchFilter& filter);
    void clearFilter();
    void showCount();
    void startHint();
    void checkDuplicateNote();
    /// Reports picture files that could not be put back.
    void reportProblems(const QStringList& problems);
    /// Shows `text` in a text control (line edit, text box, combo box, the ID
    /// caption); a text too long to lay out quickly is shown by its
    /// beginning, read-only (the editor holds it whole).
    void showText(QWidget* control, const QString& text);

    std::unique_ptr<Ui::Tfrmqedmain> ui;
    QTimer* m_finderTimer = nullptr;
    QTimer* m_noteTimer = nullptr;
    QPointer<Tfrmduplicates> m_duplicates;
    QMenu* m_pm1 = nullptr;
    QButtonGroup* m_titleButtons = nullptr;
    QWidget* m_blankPanel = nullptr;
    QGridLayout* m_blankLayout = nullptr;
    QList<QLabel*> m_blankLabels;
    QList<QLineEdit*> m_blankEdits;
    /// What the blank fields show: the texts last put in or typed.
    QStringList m_blankShown;
    bool m_keySelecting = false;
    /// True while the window puts the editor's texts into its controls: their
    /// change signals are then no edits.
    bool m_rendering = false;
};
