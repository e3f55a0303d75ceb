#pragma once

// How the editor shows fields too long to lay out. No widgets.

#include <QString>

namespace authoring {

/// The longest text the editor shows whole in a control. Qt lays out the
/// whole text of a control, about 3 s for 10 million characters on one line,
/// so a longer field is shown by longTextPreview() and held by the editor.
constexpr qsizetype kWholeTextLimit = 100'000;

/// What the editor shows of a field longer than kWholeTextLimit: its first
/// 2,000 characters and a note that the field is held whole and cannot be
/// changed there.
QString longTextPreview(const QString& text);

}  // namespace authoring
