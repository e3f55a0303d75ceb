#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

class QWidget;

namespace platform {

enum class Icon { Information, Error, Success, Question };
enum class Buttons { Ok, YesNo };
enum class Answer { Ok, Yes, No };

/// The modal message box of both programs: title "提 示", one of four icons,
/// an OK button or Yes and No. Returns the button pressed (No when a Yes/No
/// box is closed otherwise).
Answer messageBox(QWidget* parent, const QString& text, Icon icon, Buttons buttons = Buttons::Ok);

/// Shorthands: an OK box with the given icon, and a Yes/No question that is
/// true only on Yes.
void inform(QWidget* parent, const QString& text, Icon icon = Icon::Information);
bool askYesNo(QWidget* parent, const QString& text);

/// A modal open dialog; the chosen path or an empty text on cancel.
/// `filter` is in Qt's form ("EXCEL文件(.xlsx;.xls) (*.xlsx *.xls)").
QString openFileName(QWidget* parent, const QString& caption, const QString& filter);

/// A modal save dialog; `defaultSuffix` (without dot) is added to a name typed
/// without extension. No question before an existing file is chosen.
QString saveFileName(QWidget* parent, const QString& caption, const QString& filter, const QString& defaultSuffix);

/// A short tip without title at `globalRect`, gone after `ms` milliseconds.
void showTip(QWidget* parent, const QRect& globalRect, const QString& text, int ms);

/// Test seam: while a DialogScript exists, every message box, file dialog,
/// input box and tip is answered from it instead of being shown, and recorded.
/// Unscripted boxes answer OK (or No for a Yes/No box); unscripted file
/// dialogs and input boxes answer cancel.
class DialogScript {
public:
    struct Message {
        QString text;
        Icon icon;
        Buttons buttons;
    };
    struct Tip {
        QString text;
        QRect rect;
        int ms;
    };
    struct Input {
        QString caption;
        QString prompt;
    };

    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    /// The script in force, or nullptr.
    static DialogScript* current();

    std::deque<Answer> answers;                 // for Yes/No boxes (OK boxes take none)
    std::deque<QString> files;                  // for open and save dialogs; "" = cancel
    std::deque<std::optional<QString>> inputs;  // for input boxes; nullopt = cancel

    QList<Message> messages;
    QList<Tip> tips;
    QList<Input> inputRequests;
    QStringList fileRequests;  // captions of the file dialogs asked for

    /// Called (if set) each time a message box is answered, after recording
    /// it: lets a test look at the window state at that moment.
    std::function<void(const Message&)> onMessage;

    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }

private:
    DialogScript* m_previous;
};

}  // namespace platform
