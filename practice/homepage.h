#pragma once

#include <QWidget>
#include <memory>

#include "practice/logic/assignmentrun.h"
#include "practice/logic/study.h"

namespace Ui {
class HomePage;
}

namespace practice {

/// The home page (MlSkinTabSheet1): three quotes, the built-in manual in a
/// panel that the button "操作手册" opens, and below them the student's day
/// (panelToday): due reviews, the wrong-answer book, the favourites, the
/// last mock test and the last seven days, each with a button, and
/// "继续顺序练习" where an order practice stopped; under it the open
/// assignments of the student's bank (panelAssignments).
class HomePage : public QWidget {
    Q_OBJECT

public:
    explicit HomePage(QWidget* parent = nullptr);
    ~HomePage() override;

    void MlSkinToolButton1Click();   ///< "操作手册": shows the manual panel
    void MlSkinImageButton4Click();  ///< the panel's close picture: hides it
    /// Shows `today` in panelToday; `available` false: the study record
    /// cannot be used this run.
    void showToday(const TodaySummary& today, bool available);
    /// Shows the open assignments in panelAssignments; `problem`: why they
    /// could not be read (the list is then empty).
    void showAssignments(const QList<AssignmentRow>& rows, const QString& problem = QString());
    /// "开始" (also a double-click or Enter on a row): asks to start the
    /// selected assignment.
    void btnStartAssignmentClick();

signals:
    void reviewToday();      ///< btnReviewToday
    void openWrongBook();    ///< btnTodayWrongBook
    void openFavourites();   ///< btnTodayFavourites
    void openRanking();      ///< btnTodayRanking
    void openStudyRecord();  ///< btnTodayRecord
    void continueOrder();    ///< btnContinueOrder
    /// btnStartAssignment on the selected row.
    void startAssignment(const store::Assignment& assignment);

private:
    std::unique_ptr<Ui::HomePage> ui;
    QList<AssignmentRow> m_assignments;
};

}  // namespace practice
