/*
 * Asks for one line of text in a fixed-size modal dialog whose layout is computed by hand.
 * inputbox() first looks for a DialogScript and takes its answer from there; otherwise it runs an
 * InputBox and copies the text out on OK. The constructor works from top to bottom, each row
 * placed from the geometry of the one above, so the order of its steps matters.
 */
#include "platform/inputbox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <cmath>

#include "platform/dialogs.h"

namespace platform {

namespace {

// a × b / c rounded to the nearest whole number, halves away from zero.
int mulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    return int(std::lround(double(a) * double(b) / double(c)));
}

QFont inputFont() {
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(12);
    return font;
}

// The active window wins, even a modal one; otherwise the first visible top-level widget that is
// not modal, or nullptr.
QWidget* mainWindow() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->isWindow() && !w->isModal()) return w;
    }
    return nullptr;
}

}  // namespace

QSize avgcharsize(const QFont& font) {
    const QFontMetrics fm(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QSize(fm.horizontalAdvance(letters) / 52, fm.height());
}

InputBox::InputBox(const QString& caption, const QString& prompt, const QString& initial, const QFont& font,
                   QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("inputbox"));
    setFont(font);
    setWindowTitle(caption);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setStyleSheet(QStringLiteral("QDialog#inputbox { background: white; }"));

    const QSize avg = avgcharsize(font);
    const int cx = avg.width();
    const int cy = avg.height();
    // Widths scale by cx / 4 and heights by cy / 8: with cx = 7, 180 becomes 315 pixels and a
    // button's 50 becomes 88 (87.5 rounded up).
    const int clientWidth = mulDiv(180, cx, 4);

    m_label = new QLabel(prompt, this);
    m_label->setWordWrap(true);
    const int labelWidth = mulDiv(164, cx, 4);
    const QFontMetrics fm(font);
    // An empty prompt still takes one line's height. Otherwise the wrapped text is measured in a
    // rectangle tall enough not to limit it, and the rows below move down with it.
    const int labelHeight = prompt.isEmpty()
                                ? fm.height()
                                : fm.boundingRect(QRect(0, 0, labelWidth, 10000), Qt::TextWordWrap, prompt).height();
    m_label->setGeometry(mulDiv(8, cx, 4), mulDiv(8, cy, 8), labelWidth, labelHeight);

    m_edit = new QLineEdit(initial, this);
    m_edit->setMaxLength(255);
    const int editTop = m_label->y() + m_label->height() + 5;
    m_edit->setGeometry(m_label->x(), editTop, mulDiv(164, cx, 4), m_edit->sizeHint().height());
    m_edit->selectAll();

    const int buttonTop = m_edit->y() + m_edit->height() + 15;
    const int buttonWidth = mulDiv(50, cx, 4);
    const int buttonHeight = mulDiv(14, cy, 8);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setGeometry(mulDiv(38, cx, 4), buttonTop, buttonWidth, buttonHeight);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setGeometry(mulDiv(92, cx, 4), buttonTop, buttonWidth, buttonHeight);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects too

    setFixedSize(clientWidth, m_cancel->y() + m_cancel->height() + 13);
    m_edit->setFocus();

    // Needs the size fixed above to find the centre. With neither an owner window nor a screen,
    // the area stays invalid and the dialog is not moved.
    QRect area;
    if (QWidget* owner = parent ? parent : mainWindow()) {
        area = owner->frameGeometry();
    } else if (QScreen* screen = QApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

QString InputBox::text() const { return m_edit->text(); }

bool inputbox(const QString& caption, const QString& prompt, QString& value) {
    if (DialogScript* script = DialogScript::current()) {
        script->inputRequests.append({caption, prompt});
        // Each request uses up one scripted entry, a nullopt included; an empty queue leaves this
        // unset, which counts as cancel. A scripted answer never passes through the edit, so its
        // limit of 255 characters does not apply here.
        std::optional<QString> answer;
        if (!script->inputs.empty()) {
            answer = script->inputs.front();
            script->inputs.pop_front();
        }
        if (!answer) return false;
        value = *answer;
        return true;
    }
    InputBox box(caption, prompt, value, inputFont(), nullptr);
    if (box.exec() != QDialog::Accepted) return false;
    value = box.text();
    return true;
}

}  // namespace platform
