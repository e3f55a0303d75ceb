#pragma once

#include <QWidget>
#include <memory>

#include "practice/logic/study.h"

namespace Ui {
class HomePage;
}

namespace practice {

/// The home page (MlSkinTabSheet1): three quotes, the built-in manual in a
/// panel that the button "操作手册" opens, and below them the student's day
/// (panelToday): due reviews, the wrong-answer book, the favourites, the
/// last mock test and the last seven days, each with a button, and
/// "继续顺序练习" where an order practice stopped.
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

signals:
    void reviewToday();      ///< btnReviewToday
    void openWrongBook();    ///< btnTodayWrongBook
    void openFavourites();   ///< btnTodayFavourites
    void openRanking();      ///< btnTodayRanking
    void openStudyRecord();  ///< btnTodayRecord
    void continueOrder();    ///< btnContinueOrder

private:
    std::unique_ptr<Ui::HomePage> ui;
};

}  // namespace practice
