#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

class QFont;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {

/// Average character width (width of "A…Za…z" / 52, truncated) and the
/// character height of `font`.
QSize avgcharsize(const QFont& font);

/// The name input box, laid out from the font's average character size.
class InputBox : public QDialog {
    Q_OBJECT
public:
    InputBox(const QString& caption, const QString& prompt, const QString& initial, const QFont& font,
             QWidget* parent = nullptr);
    QString text() const;
    QLabel* label() const { return m_label; }
    QLineEdit* edit() const { return m_edit; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLabel* m_label;
    QLineEdit* m_edit;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

/// Shows the input box modally. `value` holds the initial text and receives
/// the answer on OK; on cancel it keeps the initial text. Returns true on OK.
bool inputbox(const QString& caption, const QString& prompt, QString& value);

}  // namespace platform
