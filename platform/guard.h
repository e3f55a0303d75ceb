#pragma once

#include <QObject>
#include <exception>
#include <utility>

class QWidget;

namespace platform {

/// The general error report: one modal box with the error's text and OK.
void reportError(QWidget* parent, const QString& text);
void reportException(QWidget* parent, const std::exception& error);

/// Runs `f`; an error escaping it ends it and is shown by the general error
/// report. Returns false when `f` ended by an error.
template <typename F>
bool guarded(QWidget* parent, F&& f) {
    try {
        std::forward<F>(f)();
        return true;
    } catch (const std::exception& e) {
        reportException(parent, e);
    } catch (...) {
        reportError(parent, QStringLiteral("未知错误"));
    }
    return false;
}

/// Connects `signal` to the handler `method` of `receiver` (a widget) so that
/// an error escaping the handler goes to the general error report and the
/// program keeps running. The handler takes no arguments.
template <typename Sender, typename Signal, typename Receiver>
QMetaObject::Connection onSignal(Sender* sender, Signal signal, Receiver* receiver, void (Receiver::*method)()) {
    return QObject::connect(sender, signal, receiver,
                            [receiver, method] { guarded(receiver, [&] { (receiver->*method)(); }); });
}

}  // namespace platform
