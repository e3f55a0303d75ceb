// The look shared by both programs: one stylesheet.
#include "platform/app.h"

namespace platform {

// Selectors with # match a widget's objectName, and [titleButton="true"] and [link="true"] match
// dynamic properties, so renaming either in a form silently drops the look. Properties are
// evaluated when the style is applied; one changed later needs the widget polished again. The
// title button rules beat the plain QPushButton rule although they stand before it, because the
// attribute makes them more specific. Between equally specific rules the later one wins: a title
// button pressed under the mouse takes the :pressed background, not the :hover one.
QString styleSheet() {
    // The raw string ends at the first closing parenthesis followed directly by a double quote, so
    // no rule may contain that pair. The rgba() and qlineargradient() values are followed by
    // semicolons or spaces.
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
    font-size: 17px; font-weight: bold; min-width: 72px; min-height: 84px; padding: 6px 8px;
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

}  // namespace platform
