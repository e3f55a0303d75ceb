// The look shared by both programs: one stylesheet and the pictures we draw
// ourselves (no bitmaps from elsewhere).
#include "platform/app.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace platform {

QString styleSheet() {
    return QStringLiteral(R"(
QWidget { color: #1f2d3d; }
QMainWindow, QDialog { background: #eef3f8; }
QFrame#titleArea {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2f6fb0, stop:1 #1d4f86);
    border-bottom: 2px solid #163d68;
}
QLabel#titleText { color: white; font-size: 22px; font-weight: bold; padding-left: 16px; }
QPushButton[titleButton="true"] {
    color: white; background: transparent; border: 1px solid transparent; border-radius: 8px;
    font-size: 17px; font-weight: bold; min-width: 96px; min-height: 84px; padding: 6px 10px;
}
QPushButton[titleButton="true"]:hover { background: rgba(255,255,255,0.16); border-color: rgba(255,255,255,0.35); }
QPushButton[titleButton="true"]:pressed, QPushButton[titleButton="true"]:checked { background: rgba(0,0,0,0.22); }
QPushButton[titleButton="true"]:disabled { color: rgba(255,255,255,0.38); }
QPushButton {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #dde7f2);
    border: 1px solid #8aa6c4; border-radius: 5px; padding: 5px 16px; min-height: 22px;
}
QPushButton:hover { border-color: #2f6fb0; }
QPushButton:pressed { background: #cddbea; }
QPushButton:disabled { color: #9aa8b6; border-color: #c4d0dc; background: #eef2f6; }
QPushButton:default { border: 2px solid #2f6fb0; }
QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QListView, QListWidget, QTableView {
    background: white; border: 1px solid #a9bdd2; border-radius: 4px; selection-background-color: #2f6fb0;
}
QLineEdit, QComboBox { padding: 3px 6px; min-height: 22px; }
QSpinBox { min-height: 26px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus { border: 1px solid #2f6fb0; }
QGroupBox {
    border: 1px solid #b8c9db; border-radius: 6px; margin-top: 14px; padding-top: 8px; background: #f8fbfe;
    font-weight: bold;
}
QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0 6px; color: #1d4f86; }
QLabel[link="true"] { color: #1d6fd0; text-decoration: underline; }
QLabel[link="true"]:hover { color: #e0601b; }
QFrame#statusBar { background: #dfe8f2; border-top: 1px solid #b8c9db; }
QProgressBar { border: 1px solid #a9bdd2; border-radius: 4px; background: white; text-align: center; }
QProgressBar::chunk { background: #3d8bd9; border-radius: 3px; }
QHeaderView::section { background: #dfe8f2; border: 0; border-right: 1px solid #c4d3e2; padding: 4px; font-weight: bold; }
QLabel#tip { background: #fffbe6; border: 1px solid #e0b84c; border-radius: 5px; padding: 6px; color: #6b4e00; }
)");
}

QPixmap banner(const QSize& size, const QString& caption) {
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(47, 111, 176));
    sky.setColorAt(1, QColor(86, 170, 214));
    p.fillRect(pm.rect(), sky);
    // A stack of books and a few floating letters: the subject of the program.
    p.setPen(Qt::NoPen);
    const QColor covers[] = {QColor(245, 196, 83), QColor(236, 110, 92), QColor(120, 200, 150)};
    const int baseY = size.height() - 40;
    for (int i = 0; i < 3; ++i) {
        p.setBrush(covers[i]);
        p.drawRoundedRect(QRectF(size.width() * 0.62 + i * 6, baseY - (i + 1) * 26, size.width() * 0.28, 22), 4, 4);
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawRect(QRectF(size.width() * 0.62 + i * 6 + 6, baseY - (i + 1) * 26 + 16, size.width() * 0.28 - 12, 4));
    }
    QFont letters(QStringLiteral("Noto Sans CJK SC"));
    letters.setPixelSize(qMax(14, size.height() / 9));
    letters.setBold(true);
    p.setFont(letters);
    const char* marks[] = {"A", "B", "C", "D", "?"};
    for (int i = 0; i < 5; ++i) {
        p.setPen(QColor(255, 255, 255, 90 + i * 25));
        p.drawText(QPointF(size.width() * (0.08 + 0.1 * i), size.height() * (0.3 + 0.08 * (i % 2))),
                   QString::fromLatin1(marks[i]));
    }
    QFont title(QStringLiteral("Noto Sans CJK SC"));
    title.setPixelSize(qMax(16, size.height() / 7));
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(24, size.height() / 2, size.width() / 2 + 40, size.height() / 3), Qt::AlignLeft | Qt::AlignVCenter,
               caption);
    return pm;
}

QPixmap markPixmap(bool right, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = right ? QColor(34, 170, 84) : QColor(220, 50, 47);
    p.setPen(QPen(color, size / 14.0));
    p.setBrush(QColor(color.red(), color.green(), color.blue(), 28));
    p.drawEllipse(QRectF(size * 0.06, size * 0.06, size * 0.88, size * 0.88));
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(int(size * 0.5));
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, right ? QStringLiteral("对") : QStringLiteral("错"));
    return pm;
}

QPixmap successIcon(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 167, 69));
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    p.setPen(QPen(Qt::white, size / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(size * 0.27, size * 0.52);
    tick.lineTo(size * 0.44, size * 0.68);
    tick.lineTo(size * 0.74, size * 0.35);
    p.drawPath(tick);
    return pm;
}

QPixmap closePixmap(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 70, 60));
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    p.setPen(QPen(Qt::white, size / 8.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(size * 0.32, size * 0.32), QPointF(size * 0.68, size * 0.68));
    p.drawLine(QPointF(size * 0.68, size * 0.32), QPointF(size * 0.32, size * 0.68));
    return pm;
}

QPixmap donationPicture(const QSize& size) {
    QPixmap pm(size);
    pm.fill(QColor(255, 248, 240));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    QPainterPath heart;
    heart.moveTo(w / 2, h * 0.72);
    heart.cubicTo(w * 0.1, h * 0.45, w * 0.25, h * 0.08, w / 2, h * 0.3);
    heart.cubicTo(w * 0.75, h * 0.08, w * 0.9, h * 0.45, w / 2, h * 0.72);
    p.fillPath(heart, QColor(236, 96, 96));
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(qMax(12, int(h / 10)));
    p.setFont(f);
    p.setPen(QColor(120, 60, 40));
    p.drawText(QRectF(0, h * 0.76, w, h * 0.22), Qt::AlignCenter, QStringLiteral("谢谢你的支持"));
    return pm;
}

}  // namespace platform
