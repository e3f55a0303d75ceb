#pragma once

#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

namespace platform {

/// Loads a picture file (JPEG, PNG, BMP, GIF) for a 400 × 260 picture box.
/// Large pictures are decoded at no more than twice the box's size (never
/// enlarged). Returns a null pixmap when the file is missing, unreadable, no
/// picture, or absurdly large (a side over 20000 or over 100 million
/// pixels); never throws.
QPixmap loadPicture(const QString& file);

/// Shows a stored 图片 value in `box`: resolves it below the program folder
/// (both "\" and "/" separate) and loads it. On failure shows the box
/// "打开图片" + stored + "错误,请检查文件是否存在!" (success icon, OK) and
/// leaves `box` as it was. Returns true when a picture was shown.
bool showStoredPicture(QWidget* parent, QLabel* box, const QString& stored);

}  // namespace platform
