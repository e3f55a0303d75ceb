#include "paper/flow.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

namespace paper::detail {

namespace {

qreal heightOf(const QTextDocument& doc) { return doc.documentLayout()->documentSize().height(); }

struct ByPage {
    bool operator()(const Placement& a, int page) const { return a.page < page; }
    bool operator()(int page, const Placement& a) const { return page < a.page; }
};

}  // namespace

std::vector<qreal> lineBottoms(const QTextDocument& doc) {
    std::vector<qreal> bottoms;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout) continue;
        // In the document's coordinates, also for a block in a table's cell.
        const qreal top = doc.documentLayout()->blockBoundingRect(block).top() - layout->boundingRect().top();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            bottoms.push_back(top + line.y() + line.height());
        }
    }
    bottoms.push_back(heightOf(doc));
    std::sort(bottoms.begin(), bottoms.end());
    return bottoms;
}

Flow::Flow(QRectF area, int columns, qreal gutter)
    : m_area(area),
      m_columns(std::max(1, columns)),
      m_gutter(gutter),
      m_columnWidth((area.width() - gutter * (m_columns - 1)) / m_columns) {}

void Flow::newPage() {
    ++m_page;
    m_column = 0;
    m_top = m_area.top();
    m_y = m_top;
    m_columnsTops.push_back(m_top);
}

void Flow::nextColumn() {
    if (m_column + 1 < m_columns) {
        ++m_column;
        m_y = m_top;
    } else {
        newPage();
    }
}

void Flow::placeAcross(const QTextDocument& doc) {
    if (m_page < 0) newPage();
    const qreal height = heightOf(doc);
    m_placements.push_back({m_page, QPointF(m_area.left(), m_top), m_area.width(), &doc, 0, height});
    m_top += height;
    m_y = m_top;
    m_columnsTops.back() = m_top;
}

void Flow::place(const QTextDocument& doc, qreal withNext) {
    if (m_page < 0) newPage();
    const qreal height = heightOf(doc);
    const qreal column = m_area.bottom() - m_top;
    // Whole, here or at the top of the next column.
    if (height + withNext > remaining() && height + withNext <= column && m_y > m_top) nextColumn();
    if (height <= remaining()) {
        m_placements.push_back({m_page, QPointF(left(), m_y), m_columnWidth, &doc, 0, height});
        m_y += height;
        return;
    }
    if (height <= column && m_y > m_top) {
        nextColumn();
        m_placements.push_back({m_page, QPointF(left(), m_y), m_columnWidth, &doc, 0, height});
        m_y += height;
        return;
    }
    // Taller than a column: cut after the last line that fits, again and again.
    const std::vector<qreal> bottoms = lineBottoms(doc);
    qreal from = 0;
    while (height - from > remaining()) {
        const qreal limit = from + remaining();
        auto it = std::upper_bound(bottoms.begin(), bottoms.end(), limit);
        qreal cut = it == bottoms.begin() ? from : *std::prev(it);
        if (cut <= from) {
            if (m_y > m_top) {  // not even one line fits below what is there
                nextColumn();
                continue;
            }
            cut = limit;  // one line taller than a whole column: cut through it
        }
        m_placements.push_back({m_page, QPointF(left(), m_y), m_columnWidth, &doc, from, cut});
        from = cut;
        nextColumn();
    }
    m_placements.push_back({m_page, QPointF(left(), m_y), m_columnWidth, &doc, from, height});
    m_y += height - from;
}

void Flow::paint(QPainter& painter, int page) const {
    // Pieces are placed page after page: those of `page` are one run of
    // them, found without going through the others (a paper of many pages
    // would otherwise take time with the square of its length).
    const auto [first, last] = std::equal_range(m_placements.begin(), m_placements.end(), page, ByPage{});
    for (auto it = first; it != last; ++it) {
        const Placement& p = *it;
        painter.save();
        painter.translate(p.at.x(), p.at.y() - p.from);
        const QRectF clip(0, p.from, p.width, p.to - p.from);
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        p.doc->documentLayout()->draw(&painter, context);
        painter.restore();
    }
}

}  // namespace paper::detail
