/*
 * Keeps the message twice, as UTF-8 for what() and unchanged for message().
 */
#include "basics/error.h"

namespace basics {

Error::Error(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

}  // namespace basics
