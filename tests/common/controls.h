#pragma once

// Finding a form's controls by their object names in widget tests: a missing
// control ends the test at once, naming it.

#include <QString>
#include <QWidget>
#include <QtGlobal>

namespace controls {

template <typename T>
T* child(const QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("control %s is missing", name);
    return found;
}

}  // namespace controls
