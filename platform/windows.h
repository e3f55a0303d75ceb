#pragma once

// How both programs open their windows: a modal dialog runs to its end
// through runModal(), a modeless window comes to the front through
// showModeless(), and a page of a main window is switched to by that
// window's own showPage(). Message boxes, file dialogs and input boxes are
// platform/dialogs.h and platform/inputbox.h.

class QDialog;
class QWidget;

namespace platform {

/// Runs `dialog` modally until it closes; returns its result
/// (QDialog::Accepted or Rejected). The dialog stays the caller's, to read
/// its outcome from.
int runModal(QDialog& dialog);

/// Shows the modeless window `window` in front of the others and gives it
/// the focus (made once by its owner, shown again at the next call).
void showModeless(QWidget* window);

}  // namespace platform
