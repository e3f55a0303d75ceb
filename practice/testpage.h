#pragma once

#include <QColor>
#include <QHash>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QTableWidget;
class QTimer;

namespace store {
class DataModule;
}

namespace Ui {
class TestPage;
}

namespace practice {

struct PracticeState;

/// Drawing of the cells of the test grid, shared by the ranking grid: every
/// cell centred.
Qt::Alignment AdvStringGrid1GetAlignment(int row, int column);
/// The font colour of a cell (rows counted from 1 below the header): the
/// numbers of column 0 in RGB (71, 196, 255); nullopt for the grid's own colour.
std::optional<QColor> AdvStringGrid1GetCellColor(int row, int column);
/// Writes a read-only, centred cell in the grids' drawing (`row` counted from
/// 0 below the header); `colour` overrides the drawing colour.
void setGridCell(QTableWidget* grid, int row, int column, const QString& text,
                 std::optional<QColor> colour = std::nullopt);

/// The mock-test page of the practice program: a timed test over questions
/// drawn at random, a grid of the questions with their state, revisiting by a
/// grid click, and the two endings (submission and time-out) that grade the
/// test and store its result row.
class TestPage : public QWidget {
    Q_OBJECT

public:
    TestPage(PracticeState& state, store::DataModule& dm, QWidget* parent = nullptr);
    ~TestPage() override;

    /// Starts a test of `countText` questions and `timeText` minutes (the
    /// settings page's texts). A start that cannot run is refused with a
    /// message before `showPage` is called or anything changes; returns
    /// whether the test started.
    bool startTest(const QString& countText, const QString& timeText, const std::function<void()>& showPage);

    /// Shows question `cur` of the running test.
    void loadks();
    void MlSkinButton6Click();  ///< "确 定": records the answer on screen
    void MlSkinButton5Click();  ///< "下一题"
    void MlSkinButton7Click();  ///< "交 卷": manual ending
    /// A click on grid row `row` (0 is the header, question k is row k).
    void AdvStringGrid1ClickCell(int row, int column);
    void tmr2Timer();  ///< countdown; ends the test at zero
    void tmr3Timer();  ///< clock
    void MlSkinTabSheet3Hide();
    /// Marks the grid row of every answer record: "√" right, "X" wrong.
    void jjxs();
    QString cj(double right, double count) const;

    /// True from a start until the test's result row is stored; the answers
    /// are locked otherwise.
    bool running() const { return m_running; }

signals:
    /// The status-bar text of the test's progress.
    void progressText(const QString& text);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void endTest(bool timedOut);
    void lockAnswers(bool locked);
    void placeNumberInGap();

    std::unique_ptr<Ui::TestPage> ui;
    PracticeState& m_state;
    store::DataModule& m_dm;
    QTimer* tmr2;
    QTimer* tmr3;
    bool m_running = false;
    /// The type label of the question on screen, whole (its label may show
    /// it cut).
    QString m_typeLabel = QStringLiteral("(单选题)");
    /// Option order of each question shown in the running test, by number.
    QHash<int, QStringList> m_optionOrders;
};

}  // namespace practice
