#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "practice/blankfields.h"
#include "practice/logic/practicesession.h"
#include "practice/logic/study.h"
#include "practice/questioncontrols.h"

class QCheckBox;
class QTimer;

namespace Ui {
class PracticePage;
}

namespace practice {

class Login;
struct Settings;

/// The practice page (MlSkinTabSheet2): one question of the running
/// practice at a time with its options in a new random order, the answer
/// boxes, "确 定" with its mark and sound, "下一题", the analysis panel and
/// the practice clock. It shows what its PracticeSession holds and forwards
/// the student's actions to it.
class PracticePage : public QWidget {
    Q_OBJECT

public:
    explicit PracticePage(const Login& login, QWidget* parent = nullptr);
    ~PracticePage() override;

    /// Starts a practice by `settings` (in the range mode the range text is
    /// trimmed there first). A start that has nothing to ask is refused with
    /// a message, before anything changes, and gives false; otherwise
    /// `showPage` brings the page up and the first question is shown.
    bool start(Settings& settings, const std::function<void()>& showPage);
    /// Starts a practice over `ids` (a study list: the wrong-answer book,
    /// the favourites, the due reviews, a chapter), asked in that order and
    /// recorded as asked `by`. `firstIndex` is the index into the bank's
    /// IDs of ids[0] when the list continues the bank's order (the position
    /// saved after each answer), -1 otherwise. An empty list is refused with
    /// `refusal` and gives false.
    bool startList(const QStringList& ids, AskedBy by, const QString& refusal, const std::function<void()>& showPage,
                   int firstIndex = -1);
    /// Where answers are recorded; none: not recorded.
    void setStudy(Study* study) { m_study = study; }
    /// The star: marks or unmarks the question on screen as a favourite.
    void btnFavouriteClick();

    /// Shows the question at the session's position.
    void load();
    void MlSkinCheckBox1Click();
    void MlSkinCheckBox2Click();
    void MlSkinCheckBox3Click();
    void MlSkinCheckBox4Click();
    void MlSkinButton4Click();       ///< "确 定"
    void MlSkinButton2Click();       ///< "下一题"
    void MlSkinButton3Click();       ///< "答案解析"
    void MlSkinImageButton1Click();  ///< closes the analysis panel
    void tmr1Timer();
    /// The page is left: the clock stops.
    void MlSkinTabSheet2Hide();
    void play_ok(int flag);
    void play_err(int flag);
    /// Keyboard answering: A–D and 1–4 click the boxes, Enter confirms,
    /// Right or N goes on when "下一题" is enabled, F toggles the star.
    /// Returns true when the key was used. Keys typed into an answer field
    /// of a question answered in blanks are the field's (Enter there goes
    /// on to the next field, and confirms in the last one).
    bool practiceKey(int key);

    const PracticeSession& session() const { return m_session; }
    QTimer* practiceTimer() const { return tmr1; }

signals:
    /// The status-bar text of the practice's progress.
    void progressText(const QString& text);
    /// The practice ended with its summary; the home page follows.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void begin(Selection selection, AskedBy by, int firstIndex, const std::function<void()>& showPage);
    void showFavourite();
    void boxClicked(int box);
    void placeMarks();
    QCheckBox* box(int i) const;

    std::unique_ptr<Ui::PracticePage> ui;
    BlankFields* m_blanks;
    QuestionControls m_question;
    const Login& m_login;
    PracticeSession m_session;
    QTimer* tmr1;
    Study* m_study = nullptr;
    /// How the running practice asks, for the record.
    AskedBy m_by = AskedBy::Order;
    /// Index into the bank's IDs of the first question, for an order practice.
    int m_firstIndex = -1;
    /// The question on screen as read from the bank.
    store::Question m_row;
};

}  // namespace practice
