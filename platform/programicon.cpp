/*
 * Draws each program's icon from one description, so that the SVG text and the painted image show
 * the same picture. drawing() picks the colours and shapes in a 256 × 256 square; programIconSvg()
 * writes them out as elements, while programIconImage() paints them scaled to the size asked for,
 * and programIcon() gathers such images. Nothing is kept between calls. The rounded background is
 * written out separately in both renderers, so a change to its rectangle or radius has to be made
 * twice.
 */
#include "platform/programicon.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QStringList>
#include <QTextStream>
#include <vector>

namespace platform {

namespace {

// A filled polygon or a stroked polyline in a 256×256 square.
struct Shape {
    std::vector<QPointF> points;
    QColor colour;
    double stroke = 0;  // 0: filled and closed
};

struct Drawing {
    QColor background;
    // Drawn in list order, later shapes covering earlier ones: the page must come before its
    // lines, and those before the pencil or tick.
    std::vector<Shape> shapes;
};

std::vector<QPointF> rect(double x, double y, double w, double h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

Drawing drawing(Program program) {
    const bool authoring = program == Program::Authoring;
    Drawing d;
    d.background = authoring ? QColor(0x2f, 0x6f, 0xb5) : QColor(0x2e, 0x8b, 0x57);
    const QColor line(0x9a, 0xa8, 0xb8);
    d.shapes.push_back({rect(60, 40, 136, 176), QColor(0xfb, 0xfc, 0xfe)});
    // Bars start 26 apart, at y = 72, 98, 124, 150 and 176; odd k gives the shorter ones, 70 wide.
    // The last ends at 184, within the page, whose bottom is at 216.
    for (int k = 0; k < 5; ++k) d.shapes.push_back({rect(80, 72 + k * 26, k % 2 ? 70 : 96, 8), line});
    if (authoring) {
        // This shape and the next share the edge from (150, 206) to (170, 226), so moving one
        // alone opens a gap.
        d.shapes.push_back({{{150, 206}, {214, 142}, {234, 162}, {170, 226}}, QColor(0xf2, 0xb1, 0x34)});
        d.shapes.push_back({{{150, 206}, {170, 226}, {140, 236}}, QColor(0x4a, 0x3b, 0x2a)});
    } else {
        d.shapes.push_back({{{130, 170}, {162, 204}, {226, 122}}, QColor(0xe5, 0x3e, 0x3e), 22});
    }
    return d;
}

}  // namespace

QString programIconName(Program program) {
    return program == Program::Authoring ? QStringLiteral("qbank-qed") : QStringLiteral("qbank-prxd");
}

QString desktopFileName(Program program) {
    return program == Program::Authoring ? QStringLiteral("org.qbank.qed") : QStringLiteral("org.qbank.prxd");
}

QString programIconSvg(Program program) {
    const Drawing d = drawing(program);
    QString s;
    QTextStream out(&s);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n";
    out << "  <rect x=\"8\" y=\"8\" width=\"240\" height=\"240\" rx=\"44\" fill=\"" << d.background.name() << "\"/>\n";
    for (const Shape& shape : d.shapes) {
        QStringList pts;
        // arg() with %1 ignores the user's locale, so a fraction would get a point, not a comma
        // that SVG reads as a separator.
        for (const QPointF& p : shape.points) pts << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
        if (shape.stroke > 0)
            out << "  <polyline points=\"" << pts.join(' ') << "\" fill=\"none\" stroke=\"" << shape.colour.name()
                << "\" stroke-width=\"" << shape.stroke << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
        else
            out << "  <polygon points=\"" << pts.join(' ') << "\" fill=\"" << shape.colour.name() << "\"/>\n";
    }
    out << "</svg>\n";
    return s;
}

QImage programIconImage(Program program, int size) {
    const Drawing d = drawing(program);
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the corners outside the rounded background are
    // never painted.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Scales pen widths too: at size 64 the factor is 0.25, and a stroke of 22 becomes 5.5 pixels.
    p.scale(size / 256.0, size / 256.0);
    p.setPen(Qt::NoPen);
    p.setBrush(d.background);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
    for (const Shape& shape : d.shapes) {
        const QPolygonF polygon(QList<QPointF>(shape.points.begin(), shape.points.end()));
        if (shape.stroke > 0) {
            p.setPen(QPen(shape.colour, shape.stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(polygon);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(shape.colour);
            p.drawPolygon(polygon);
        }
    }
    return img;
}

QIcon programIcon(Program program) {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(programIconImage(program, size)));
    return icon;
}

}  // namespace platform
