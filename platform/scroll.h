#pragma once

// Pages whose contents need more room than a small screen gives.

class QWidget;

namespace platform {

/// Puts what `page` shows (its layout and the widgets in it) into a scroll
/// area that fills the page, so that the page can be made smaller than its
/// contents need; they then scroll, and fill the page where it is larger.
/// The page and its controls keep their objectNames and owners' pointers.
void scrollWhenCramped(QWidget* page);

}  // namespace platform
