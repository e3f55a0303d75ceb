#pragma once

#include <QWidget>
#include <memory>

#include "practice/logic/ranking.h"
#include "store/results.h"

namespace store {
class DataModule;
}

namespace Ui {
class RankingPage;
}

namespace practice {

struct PracticeState;

/// The score-ranking page: the recorded test results of the logged-in
/// student or of everyone, best first, limited to the top N once the table
/// holds enough results; sorting by column header; clearing the student's
/// results.
class RankingPage : public QWidget {
    Q_OBJECT

public:
    RankingPage(PracticeState& state, store::DataModule& dm, QWidget* parent = nullptr);
    ~RankingPage() override;

    /// What "成绩排行" does once the page is shown: the all-students view.
    void showAllStudents();
    void MlSkinLabel28Click();  ///< current-student view
    void MlSkinLabel29Click();  ///< all-students view
    void MlSkinLabel30Click();  ///< clear the student's results after asking
    void MlSkinSpinEdit1Change();
    /// Fills the grid with `rows` (seven texts each), ranked 1, 2, ….
    void loadcj(const QList<QStringList>& rows);
    SortStyle AdvStringGrid2GetFormat(int column) const;
    /// Sorts the listed results by `column` (blank cells last); nothing
    /// happens without a listed result.
    void sortByColumn(int column, Qt::SortOrder order);

private:
    void showView(store::RankingView view);
    void headerClicked(int column);
    void placeSpinInGap();

    std::unique_ptr<Ui::RankingPage> ui;
    PracticeState& m_state;
    store::DataModule& m_dm;
    int m_resultRows = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

}  // namespace practice
