#pragma once

// The fonts a paper is printed in. Qt's PDF writer tells readers which
// character each glyph stands for by taking, for every glyph, the lowest
// code point the font's character map sends to it, and it knows nothing of
// glyphs that shaping put in place of others. The Noto CJK fonts send the
// Kangxi radicals and the compatibility ideographs to the glyphs of the
// unified ideographs (so 一 would be copied out of the paper as ⼀, U+2F00),
// and their rules for Latin text swap the digits for alternates that no code
// point maps to (so numbers would vanish from the text). The paper therefore
// uses copies of the installed Noto CJK faces, made in memory once a
// process: each code point keeps its glyph only where it is the one a text
// means by it, and the substitution rules are left out. Characters these
// copies no longer hold fall back to the installed fonts, which then name
// them correctly. Internal to the paper library.

#include <QByteArray>
#include <QString>

namespace paper::detail {

struct PaperFonts {
    QString serif;  ///< body text: regular and bold
    QString sans;   ///< titles and headings: bold
};

/// The families to print in, loaded on the first call (thread-safe); the
/// installed Noto CJK families where the copies cannot be made.
const PaperFonts& paperFonts();

/// The face named `postscriptName` of the font file or collection `file`,
/// as a font of its own named `family`, whose character map gives each
/// glyph one code point and which has no glyph substitutions. Empty when
/// `file` holds no such face or cannot be read as an OpenType font.
QByteArray plainFace(const QByteArray& file, const QByteArray& postscriptName, const QString& family);

}  // namespace paper::detail
