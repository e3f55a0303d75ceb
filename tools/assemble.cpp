// Assembles the program folder: data/tk.db from the schema and the demo bank
// (only when no database is there yet, so a rebuild never overwrites a user's
// questions or results), the demo bank's pictures and the two answer sounds.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>

#include "store/database.h"

namespace {

// A file that cannot be opened ends the program with status 1. std::exit destroys no local
// objects, so a transaction open in makeDatabase is abandoned in the ".new" file.
QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return QString::fromUtf8(f.readAll());
}

// The database is filled under the name tk.db.new and renamed last, so a tk.db made here is
// complete and the early return can rely on it.
void makeDatabase(const QString& app, const QString& sources) {
    const QString db = app + "/data/tk.db";
    if (QFile::exists(db)) return;
    const QString partial = db + ".new";
    // A run that stopped halfway may have left this file, and the schema has to start from an
    // empty one.
    QFile::remove(partial);
    {
        // The inner scope closes the database before the rename; t is declared after d, so it is
        // destroyed while d still exists.
        store::Database d(partial);
        store::Transaction t(d);
        d.exec(readText(sources + "/schema.sql"));
        d.exec(readText(sources + "/demo.sql"));
        t.commit();
    }
    // QFile::rename does not replace an existing file, so a tk.db that appeared meanwhile stays as
    // it is and the program stops with an error.
    if (!QFile::rename(partial, db)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(db));
        std::exit(1);
    }
}

void caption(QPainter& p, const QRect& r, const QString& text) {
    QFont f("Noto Sans CJK SC");
    f.setPixelSize(22);
    p.setFont(f);
    p.setPen(QColor(40, 60, 90));
    p.drawText(r, Qt::AlignHCenter | Qt::AlignBottom, text);
}

// Question 9: a cart on a slope.
QImage slopePicture() {
    QImage img(400, 260, QImage::Format_RGB32);
    img.fill(QColor(250, 252, 255));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath slope;
    slope.moveTo(30, 210);
    slope.lineTo(370, 210);
    slope.lineTo(30, 40);
    slope.closeSubpath();
    p.fillPath(slope, QColor(214, 226, 240));
    p.setPen(QPen(QColor(70, 100, 140), 3));
    p.drawPath(slope);
    p.save();
    p.translate(140, 88);
    // The slope's edge falls 170 pixels over 340, about 26.6 degrees. With y pointing down, a
    // positive angle turns clockwise, so the local x axis runs parallel to the edge and the cart's
    // negative y values lie above it.
    p.rotate(qRadiansToDegrees(qAtan2(170.0, 340.0)));
    p.setBrush(QColor(235, 110, 80));
    p.setPen(QPen(QColor(120, 50, 40), 2));
    p.drawRoundedRect(QRectF(0, -38, 80, 30), 6, 6);
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(QPointF(16, -6), 8, 8);
    p.drawEllipse(QPointF(64, -6), 8, 8);
    p.restore();
    p.setPen(QPen(QColor(40, 120, 200), 3));
    p.drawLine(250, 120, 300, 145);
    p.drawLine(300, 145, 288, 132);
    p.drawLine(300, 145, 283, 146);
    caption(p, QRect(0, 0, 400, 255), QStringLiteral("小车沿斜面下滑"));
    return img;
}

// Question 15: two lamps on parallel branches.
QImage circuitPicture() {
    QImage img(400, 260, QImage::Format_RGB32);
    img.fill(QColor(255, 253, 246));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(50, 50, 50), 3));
    p.drawLine(60, 40, 340, 40);
    p.drawLine(60, 40, 60, 200);
    p.drawLine(340, 40, 340, 200);
    p.drawLine(60, 200, 340, 200);
    p.drawLine(200, 40, 200, 200);
    // battery on the left branch
    p.drawLine(45, 110, 75, 110);
    p.drawLine(52, 122, 68, 122);
    // Paints the background over the wire between the battery plates at y 110 and 122, so it has
    // to come after the left wire.
    p.fillRect(55, 111, 10, 10, QColor(255, 253, 246));
    // The lamps sit halfway down the middle and right branches. Each filled circle hides the wire
    // behind it, and the cross, reaching about 17 pixels from the centre, stays inside the radius
    // of 18.
    for (const int x : {200, 340}) {
        p.setBrush(QColor(255, 230, 120));
        p.drawEllipse(QPointF(x, 120), 18, 18);
        p.drawLine(x - 12, 108, x + 12, 132);
        p.drawLine(x - 12, 132, x + 12, 108);
    }
    caption(p, QRect(0, 0, 400, 255), QStringLiteral("电路图"));
    return img;
}

void makePictures(const QString& app) {
    const QString folder = app + QStringLiteral("/示例题库");
    QDir().mkpath(folder);
    if (!QFile::exists(folder + "/9.png")) slopePicture().save(folder + "/9.png");
    if (!QFile::exists(folder + "/15.png")) circuitPicture().save(folder + "/15.png");
}

// A short mono 16-bit PCM tone sequence with soft edges.
void writeWav(const QString& path, const QList<QPair<double, double>>& notes, double volume) {
    if (QFile::exists(path)) return;
    const int rate = 22050;
    QByteArray pcm;
    for (const auto& [freq, seconds] : notes) {
        const int count = int(rate * seconds);
        for (int i = 0; i < count; ++i) {
            const double t = double(i) / rate;
            // Each note rises from zero over 10 ms and fades over its last 30 ms; starting or
            // stopping at full level would click. It also hides the phase restart, as t begins at
            // 0 for every note.
            const double edge = qMin(1.0, qMin(i / (0.01 * rate), (count - i) / (0.03 * rate)));
            double s = qSin(2 * M_PI * freq * t) + 0.3 * qSin(4 * M_PI * freq * t);
            // The two sines together reach at most 1.3, so after the division the level stays
            // within volume: 0.5 gives samples of at most 16000.
            s *= volume * edge / 1.3;
            const qint16 v = qint16(qBound(-1.0, s, 1.0) * 32000);
            pcm.append(char(v & 0xff));
            pcm.append(char((v >> 8) & 0xff));
        }
    }
    auto le32 = [](quint32 v) {
        QByteArray b;
        for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
        return b;
    };
    auto le16 = [](quint16 v) {
        QByteArray b;
        b.append(char(v & 0xff));
        b.append(char(v >> 8));
        return b;
    };
    // The header takes 44 bytes, and the RIFF size leaves out its first 8, hence 36 plus the data.
    // One 16-bit channel makes 2 bytes per frame and rate * 2 bytes per second.
    QByteArray wav = QByteArray("RIFF") + le32(36 + pcm.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                     le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(pcm.size()) + pcm;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(wav) != wav.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: assemble <program folder> <data sources>\n");
        return 2;
    }
    // Has to be set before QGuiApplication is constructed, which picks the platform plugin;
    // "offscreen" lets the pictures be painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString sources = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(folder + "/data");
    QDir().mkpath(folder + "/wav");
    try {
        makeDatabase(folder, sources);
    } catch (const store::DbError& e) {
        std::fprintf(stderr, "database: %s\n", qPrintable(e.message()));
        return 1;
    }
    makePictures(folder);
    writeWav(folder + "/wav/ok.wav", {{880.0, 0.09}, {1318.5, 0.16}}, 0.5);
    writeWav(folder + "/wav/error.wav", {{220.0, 0.14}, {174.6, 0.22}}, 0.5);
    return 0;
}
