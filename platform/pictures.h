#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace platform {

/// Our own pictures, drawn in code: the title icon, the success icon, the
/// decorative banner of the login windows, the right and wrong marks, the
/// close button of panels and the donation picture.
QPixmap banner(const QSize& size, const QString& caption);
QPixmap markPixmap(bool right, int size = 64);
QPixmap successIcon(int size = 32);
QPixmap closePixmap(int size = 20);
QPixmap donationPicture(const QSize& size);

}  // namespace platform
