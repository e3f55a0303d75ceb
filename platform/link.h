#pragma once

#include <QLabel>
#include <functional>

#include "platform/guard.h"

namespace platform {

/// Makes `label` act as a link (hand cursor): a left click released over it
/// while it is enabled runs `action`, under the general error report.
void makeLink(QLabel* label, std::function<void()> action);

/// makeLink() with a handler of `receiver`, like onSignal().
template <typename Receiver>
void onLinkClick(QLabel* label, Receiver* receiver, void (Receiver::*method)()) {
    makeLink(label, [receiver, method] { (receiver->*method)(); });
}

}  // namespace platform
