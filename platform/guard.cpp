/*
 * Both reports end in messageBox() with the error icon; an exception's what() bytes are read as
 * UTF-8.
 */
#include "platform/guard.h"

#include "platform/dialogs.h"

namespace platform {

void reportError(QWidget* parent, const QString& text) { messageBox(parent, text, Icon::Error, Buttons::Ok); }

void reportException(QWidget* parent, const std::exception& error) {
    reportError(parent, QString::fromUtf8(error.what()));
}

}  // namespace platform
