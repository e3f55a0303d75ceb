#pragma once

// What qed's window paints itself: the line drawings of the title-area
// buttons and the ID set into the caption "第    题".

#include <QIcon>

class QLabel;

namespace authoring {

enum class TitleIcon { New, Modify, Save, Import, Export, TextImport, Print, Stats };

/// Line drawings for the title-area buttons, white on the dark title area.
QIcon titleIcon(TitleIcon kind);

/// Lays the ID label `id` over the blanks of the caption `caption`
/// ("第    题"): the caption's letters are spaced so that a number of several
/// digits fits between the two characters. Called whenever the caption is
/// shown, resized or given another font.
void layOutIdCaption(QLabel* caption, QLabel* id);

}  // namespace authoring
