#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace platform {

/// The two programs, for what tells them apart on the desktop.
enum class Program { Authoring, Practice };

/// The icon's name in the icon theme (the package installs it so):
/// "qbank-qed" or "qbank-prxd".
QString programIconName(Program program);

/// The name of the program's menu entry without ".desktop":
/// "org.qbank.qed" or "org.qbank.prxd".
QString desktopFileName(Program program);

/// The program's icon: a page with ruled lines and a pencil (qed) or a tick
/// (prxd) across its corner, as SVG and painted at `size` pixels square.
QString programIconSvg(Program program);
QImage programIconImage(Program program, int size);

/// The icon in the sizes a window and a task bar use.
QIcon programIcon(Program program);

}  // namespace platform
