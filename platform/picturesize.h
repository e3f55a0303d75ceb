#pragma once

#include <QSize>

namespace platform {

/// Pictures beyond these bounds are refused rather than decoded: a side over
/// 20000 pixels, or over 100 million pixels. Decoding time grows with the
/// pixels even when the result is small (a PNG of 20000 × 20000 takes
/// seconds); 100 million pixels is beyond any camera a school uses and
/// decodes in about a second.
constexpr int kMaxPictureSide = 20000;
constexpr qint64 kMaxPicturePixels = 100'000'000;

inline bool acceptablePictureSize(const QSize& size) {
    return size.isValid() && size.width() <= kMaxPictureSide && size.height() <= kMaxPictureSide &&
           qint64(size.width()) * size.height() <= kMaxPicturePixels;
}

}  // namespace platform
