#pragma once

// Pages and columns that laid-out text flows into: each piece of text is a
// QTextDocument; a piece that does not fit where it is goes to the next
// column, and one taller than a whole column is cut between its lines.
// Internal to the paper library.

#include <QRectF>
#include <QTextDocument>
#include <vector>

class QPainter;

namespace paper::detail {

/// Where a piece (or the part of it from `from` to `to`, in its own
/// coordinates) is drawn.
struct Placement {
    int page = 0;
    QPointF at;  ///< the top left of the part on the page
    qreal width = 0;
    const QTextDocument* doc = nullptr;
    qreal from = 0;
    qreal to = 0;
};

/// The bottoms of the lines of `doc`, top to bottom: where it may be cut.
std::vector<qreal> lineBottoms(const QTextDocument& doc);

class Flow {
public:
    /// `area`: the part of each page that text may take (device units);
    /// `columns` side by side with `gutter` between them.
    Flow(QRectF area, int columns, qreal gutter);

    qreal columnWidth() const { return m_columnWidth; }
    qreal areaWidth() const { return m_area.width(); }
    /// The page being filled, from 0; -1 before the first.
    int page() const { return m_page; }
    int pages() const { return m_page + 1; }

    /// Starts a new page.
    void newPage();
    /// Puts `doc` across all columns at the top of the page being filled,
    /// which must have nothing in it yet; the columns begin below it.
    void placeAcross(const QTextDocument& doc);
    /// Puts `doc` into the columns. Kept together when it fits into one
    /// column; otherwise cut between its lines. `withNext`: the height that
    /// must fit below it in the same column (a heading's first question).
    void place(const QTextDocument& doc, qreal withNext = 0);

    const std::vector<Placement>& placements() const { return m_placements; }
    /// Where the columns of `page` begin: below what was put across it.
    qreal columnsTop(int page) const { return m_columnsTops.at(size_t(page)); }

    /// Draws the placements of `page` with `painter`.
    void paint(QPainter& painter, int page) const;

private:
    void nextColumn();
    qreal left() const { return m_area.left() + m_column * (m_columnWidth + m_gutter); }
    qreal remaining() const { return m_area.bottom() - m_y; }

    QRectF m_area;
    int m_columns;
    qreal m_gutter;
    qreal m_columnWidth;
    int m_page = -1;
    int m_column = 0;
    qreal m_top = 0;
    qreal m_y = 0;
    std::vector<Placement> m_placements;
    std::vector<qreal> m_columnsTops;
};

}  // namespace paper::detail
