// Draws the two programs' icons: one drawing, written as SVG and painted into
// the PNG sizes desktops look for (hicolor/<n>x<n>/apps/<name>.png).
//   icons <folder>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cstdio>
#include <vector>

namespace {

// A filled polygon or a stroked polyline in a 256×256 square.
struct Shape {
    std::vector<QPointF> points;
    QColor colour;
    double stroke = 0;  // 0: filled and closed
};

struct Icon {
    QString name;
    QColor background;
    std::vector<Shape> shapes;
};

std::vector<QPointF> rect(double x, double y, double w, double h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

// A page with ruled lines, and either a pencil (the authoring program) or a
// tick (the practice program) across its corner.
Icon icon(bool authoring) {
    Icon i;
    i.name = authoring ? QStringLiteral("qbank-qed") : QStringLiteral("qbank-prxd");
    i.background = authoring ? QColor(0x2f, 0x6f, 0xb5) : QColor(0x2e, 0x8b, 0x57);
    const QColor line(0x9a, 0xa8, 0xb8);
    i.shapes.push_back({rect(60, 40, 136, 176), QColor(0xfb, 0xfc, 0xfe)});
    for (int k = 0; k < 5; ++k) i.shapes.push_back({rect(80, 72 + k * 26, k % 2 ? 70 : 96, 8), line});
    if (authoring) {
        i.shapes.push_back({{{150, 206}, {214, 142}, {234, 162}, {170, 226}}, QColor(0xf2, 0xb1, 0x34)});
        i.shapes.push_back({{{150, 206}, {170, 226}, {140, 236}}, QColor(0x4a, 0x3b, 0x2a)});
    } else {
        i.shapes.push_back({{{130, 170}, {162, 204}, {226, 122}}, QColor(0xe5, 0x3e, 0x3e), 22});
    }
    return i;
}

QString svg(const Icon& i) {
    QString s;
    QTextStream out(&s);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n";
    out << "  <rect x=\"8\" y=\"8\" width=\"240\" height=\"240\" rx=\"44\" fill=\"" << i.background.name() << "\"/>\n";
    for (const Shape& shape : i.shapes) {
        QStringList pts;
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

QImage png(const Icon& i, int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    p.setPen(Qt::NoPen);
    p.setBrush(i.background);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
    for (const Shape& shape : i.shapes) {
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

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: icons <folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (const bool authoring : {true, false}) {
        const Icon i = icon(authoring);
        const QString scalable = root + QStringLiteral("/hicolor/scalable/apps");
        if (!QDir().mkpath(scalable) || !write(scalable + '/' + i.name + ".svg", svg(i).toUtf8())) return 1;
        for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
            const QString folder = root + QStringLiteral("/hicolor/%1x%1/apps").arg(size);
            if (!QDir().mkpath(folder) || !png(i, size).save(folder + '/' + i.name + ".png")) return 1;
        }
    }
    return 0;
}
