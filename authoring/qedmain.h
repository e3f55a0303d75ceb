#pragma once

#include "store/question.h"

#include <QHash>
#include <QString>
#include <QMainWindow>

#include <array>
#include <memory>

class QButtonGroup;
class QMenu;
class QStringListModel;

namespace Ui {
class Tfrmqedmain;
}
namespace store {
class Bank;
class DataModule;
}
namespace authoring {
class PictureFiles;
}

/// The question editor of qed: the ID list of one bank down the left edge,
/// one question at a time in editable fields, and the title-area buttons to
/// start a new question, modify, save, import and export.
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
    void btn1Click();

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
    void appendId(const QString& id);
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
    QStringListModel* m_ids = nullptr;
    QMenu* m_pm1 = nullptr;
    QButtonGroup* m_titleButtons = nullptr;
    EditState m_state = EditState::Start;
    store::Question m_remembered;
    bool m_keySelecting = false;
    std::unique_ptr<authoring::PictureFiles> m_pictures;
    QHash<const QWidget*, QString> m_held;
};
