#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "practice/logic/ranking.h"
#include "store/results.h"

namespace Ui {
class RankingPage;
}

namespace practice {

class Login;
class RankingModel;
class RankingSortProxy;

/// The score-ranking page (MlSkinTabSheet4): the recorded test results of
/// the logged-in student or of everyone, best first, limited to the top N
/// once the table holds enough results; sorting by column header; clearing
/// the student's results. The grid is a view over the listed rows.
class RankingPage : public QWidget {
    Q_OBJECT

public:
    explicit RankingPage(const Login& login, QWidget* parent = nullptr);
    ~RankingPage() override;

    /// What "成绩排行" does once the page is shown: the all-students view.
    void showAllStudents();
    void MlSkinLabel28Click();  ///< current-student view
    void MlSkinLabel29Click();  ///< all-students view
    void MlSkinLabel30Click();  ///< clear the student's results after asking
    void MlSkinSpinEdit1Change();
    /// Lists `rows` (seven texts each), ranked 1, 2, …, unsorted.
    void loadcj(store::RankingRows rows);
    SortStyle AdvStringGrid2GetFormat(int column) const;
    /// Sorts the listed results by `column` (blank cells last); nothing
    /// happens without a listed result.
    void sortByColumn(int column, Qt::SortOrder order);

private:
    void showView(store::RankingView view);
    void headerClicked(int column);
    void placeSpinInGap();

    std::unique_ptr<Ui::RankingPage> ui;
    const Login& m_login;
    RankingModel* m_model;
    RankingSortProxy* m_sorted;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

}  // namespace practice
