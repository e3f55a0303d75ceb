/*
 * Shows message boxes, file dialogs and short-lived tips, or plays them from a script without
 * opening a window. Each entry point first looks for a current DialogScript; if there is one, the
 * request is recorded in it and the reply comes from its queues. Otherwise a Qt dialog runs and
 * blocks until the user closes it, except for a tip, which returns at once. inform() and
 * askYesNo() are thin forms of messageBox() and so follow the same path.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/app.h"
#include "platform/pictures.h"

namespace platform {

namespace {
DialogScript*& currentScript() {
    static DialogScript* script = nullptr;
    return script;
}

const QString kTitle = QStringLiteral("提 示");
}  // namespace

// Scripts nest: each remembers the one it replaces and puts it back when destroyed, so they must
// be destroyed in reverse order of creation.
DialogScript::DialogScript() : m_previous(currentScript()) { currentScript() = this; }

DialogScript::~DialogScript() { currentScript() = m_previous; }

DialogScript* DialogScript::current() { return currentScript(); }

Answer messageBox(QWidget* parent, const QString& text, Icon icon, Buttons buttons) {
    if (DialogScript* script = DialogScript::current()) {
        script->messages.append({text, icon, buttons});
        Answer answer = Answer::Ok;
        // Only yes/no boxes use up a queued answer; an OK box leaves the queue alone. With an
        // empty queue the answer is No.
        if (buttons == Buttons::YesNo) {
            answer = Answer::No;
            if (!script->answers.empty()) {
                answer = script->answers.front();
                script->answers.pop_front();
            }
        }
        // Called after the answer is taken, so answers queued by the callback serve later boxes,
        // not this one.
        if (script->onMessage) script->onMessage(script->messages.last());
        return answer;
    }

    QMessageBox box(parent);
    box.setWindowTitle(kTitle);
    box.setText(text);
    // Keeps markup characters in the text, such as "<", from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
        case Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case Icon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case Icon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case Icon::Success:
            box.setIconPixmap(successIcon(40));
            break;
    }
    if (buttons == Buttons::YesNo) {
        QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        // Enter picks Yes as the default button, while Esc or closing the window counts as No.
        return box.clickedButton() == yes ? Answer::Yes : Answer::No;
    }
    QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return Answer::Ok;
}

void inform(QWidget* parent, const QString& text, Icon icon) { messageBox(parent, text, icon, Buttons::Ok); }

bool askYesNo(QWidget* parent, const QString& text) {
    return messageBox(parent, text, Icon::Question, Buttons::YesNo) == Answer::Yes;
}

namespace {
// Needs a current script, which both callers check first. An empty queue gives an empty string,
// the same result as a cancelled dialog.
QString scriptedFile(const QString& caption) {
    DialogScript* script = DialogScript::current();
    script->fileRequests << caption;
    if (script->files.empty()) return QString();
    QString file = script->files.front();
    script->files.pop_front();
    return file;
}
}  // namespace

QString openFileName(QWidget* parent, const QString& caption, const QString& filter) {
    if (DialogScript::current()) return scriptedFile(caption);
    QFileDialog dlg(parent, caption, QString(), filter);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().first();
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& filter, const QString& defaultSuffix) {
    if (DialogScript::current()) return scriptedFile(caption);
    QFileDialog dlg(parent, caption, QString(), filter);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // An existing file is returned without a question, so asking before it is replaced is left to
    // the caller.
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(defaultSuffix);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().first();
}

void showTip(QWidget* parent, const QRect& globalRect, const QString& text, int ms) {
    if (DialogScript* script = DialogScript::current()) {
        script->tips.append({text, globalRect, ms});
        return;
    }
    auto* tip = new QLabel(text, parent, Qt::ToolTip | Qt::FramelessWindowHint);
    tip->setObjectName(QStringLiteral("tip"));
    tip->setAlignment(Qt::AlignCenter);
    tip->setAttribute(Qt::WA_DeleteOnClose);
    // Keeps the corner and width but makes the tip at least 32 pixels high: a 120x20 area gives a
    // 120x32 tip.
    tip->setGeometry(QRect(globalRect.topLeft(), QSize(globalRect.width(), qMax(globalRect.height(), 32))));
    tip->show();
    // Closing also deletes the label through WA_DeleteOnClose. With the tip as context, the timer
    // call is dropped if the parent has destroyed the label earlier.
    QTimer::singleShot(ms, tip, &QWidget::close);
}

}  // namespace platform
