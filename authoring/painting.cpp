/*
 * Draws the button icons in code and places the question's ID inside its caption. The icons are
 * strokes on a transparent square, so they need no image files. The caption layout works in two
 * passes: the first may change the caption's font, and the pass that the font change sets off then
 * measures that font and places the ID.
 */
#include "authoring/painting.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>

namespace authoring {

QIcon titleIcon(TitleIcon kind) {
    QPixmap pixmap(72, 72);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (kind) {
        case TitleIcon::New:
            p.drawPolygon(QPolygonF({{16, 8}, {46, 8}, {58, 20}, {58, 64}, {16, 64}}));
            p.drawLine(QPointF(37, 28), QPointF(37, 52));
            p.drawLine(QPointF(25, 40), QPointF(49, 40));
            break;
        case TitleIcon::Modify:
            p.drawPolygon(QPolygonF({{14, 58}, {18, 44}, {48, 14}, {58, 24}, {28, 54}}));
            p.drawLine(QPointF(42, 20), QPointF(52, 30));
            p.drawLine(QPointF(12, 66), QPointF(60, 66));
            break;
        case TitleIcon::Save:
            p.drawRoundedRect(QRectF(10, 10, 52, 52), 5, 5);
            p.drawRect(QRectF(22, 10, 28, 16));
            p.drawRect(QRectF(20, 38, 32, 24));
            break;
        case TitleIcon::Import:
        // Both arrows share the tray and the shaft from y 8 to y 48, and y grows downwards. For
        // Import the tip is at 48 with its barbs at 34, so it points down into the tray; for
        // Export the tip is at 8 with barbs at 22, so it points up.
        case TitleIcon::Export: {
            p.drawPolyline(QPolygonF({{12, 44}, {12, 62}, {60, 62}, {60, 44}}));
            const bool in = kind == TitleIcon::Import;
            p.drawLine(QPointF(36, 8), QPointF(36, 48));
            const qreal tip = in ? 48 : 8;
            const qreal back = in ? 34 : 22;
            p.drawPolyline(QPolygonF({{24, back}, {36, tip}, {48, back}}));
            break;
        }
        case TitleIcon::TextImport:
            // A page of lines with an arrow into it.
            p.drawPolygon(QPolygonF({{20, 8}, {50, 8}, {62, 20}, {62, 64}, {20, 64}}));
            p.drawLine(QPointF(32, 30), QPointF(52, 30));
            p.drawLine(QPointF(32, 42), QPointF(52, 42));
            p.drawLine(QPointF(32, 54), QPointF(46, 54));
            p.drawLine(QPointF(6, 42), QPointF(24, 42));
            p.drawPolyline(QPolygonF({{16, 34}, {24, 42}, {16, 50}}));
            break;
        case TitleIcon::Print:
            // A printer with a sheet coming out.
            p.drawRect(QRectF(22, 8, 28, 18));
            p.drawRoundedRect(QRectF(8, 26, 56, 26), 4, 4);
            p.drawPolygon(QPolygonF({{20, 44}, {52, 44}, {52, 66}, {20, 66}}));
            p.drawLine(QPointF(27, 52), QPointF(45, 52));
            p.drawLine(QPointF(27, 59), QPointF(45, 59));
            break;
        case TitleIcon::Stats:
            // Bars of a chart on an axis.
            p.drawPolyline(QPolygonF({{8, 8}, {8, 64}, {64, 64}}));
            p.drawRect(QRectF(18, 40, 10, 24));
            p.drawRect(QRectF(34, 22, 10, 42));
            p.drawRect(QRectF(50, 32, 10, 32));
            break;
    }
    return QIcon(pixmap);
}

void layOutIdCaption(QLabel* caption, QLabel* id) {
    QFont plain = caption->font();
    plain.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    // Measured without letter spacing, so the result does not depend on spacing set by an earlier
    // pass.
    const int plainBlanks = QFontMetrics(plain).horizontalAdvance(QStringLiteral("    "));
    // Adding 3 before dividing by 4 rounds up, so the four blanks together reach at least 43
    // pixels. Blanks of 16 give (43 - 16 + 3) / 4 = 7, and 16 + 4 * 7 = 44. Blanks already wider
    // than 43 give 0.
    const int spacing = std::max(0, (43 - plainBlanks + 3) / 4);
    const QFont current = caption->font();
    // This test ends the recursion: once the caption has the wanted spacing, the next pass falls
    // through to the placing below.
    if (current.letterSpacingType() != QFont::AbsoluteSpacing || qRound(current.letterSpacing()) != spacing) {
        // Setting the font comes back here as a font change, which places the ID.
        QFont spaced = plain;
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        caption->setFont(spaced);
        return;
    }
    // The ID takes the unspaced font, or its digits would be pulled apart like the caption's
    // blanks.
    id->setFont(plain);
    const QFontMetrics metrics(current);
    const int left = metrics.horizontalAdvance(QStringLiteral("第"));
    // The blanks are measured as a difference because letter spacing is part of the advance. With
    // 44 pixels of blanks, the 35 pixel wide ID starts (44 - 35) / 2 = 4 pixels after the first
    // character.
    const int blanks = metrics.horizontalAdvance(QStringLiteral("第    ")) - left;
    const QRect text = caption->contentsRect();
    id->setGeometry(text.left() + left + (blanks - 35) / 2, text.top(), 35, text.height());
}

}  // namespace authoring
