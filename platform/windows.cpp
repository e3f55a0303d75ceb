/*
 * Opens windows in two ways: modal until closed, or modeless in front.
 */
#include "platform/windows.h"

#include <QDialog>

namespace platform {

int runModal(QDialog& dialog) { return dialog.exec(); }

void showModeless(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace platform
