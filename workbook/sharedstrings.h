#pragma once

// The shared string table of an xlsx workbook, and the rich text that it and
// inline string cells hold. Internal to the workbook library.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/zipparts.h"

namespace workbook::detail {

/// Collects the text of the `t` elements up to the end of `element`, leaving
/// out phonetic runs, as UTF-8 into `out`. Throws Error.
void readRichText(XmlPull& xml, std::string_view element, std::string& out);

/// The shared string table, held as a few large blocks of UTF-16 so that
/// hundreds of thousands of strings cost no allocation each.
class SharedStrings {
public:
    /// Reads the table from `part` of `zip`; an absent part leaves it empty.
    /// Throws Error for a damaged table or one that holds too much.
    void load(const Zip& zip, const std::string& part);
    /// The string at the index that a cell's value gives as text; "" for an
    /// index that is no number or beyond the table.
    QString at(std::string_view indexText) const;

private:
    struct Ref {
        quint32 block;
        quint32 start;
        quint32 length;
    };

    void add(const std::string& utf8);

    std::vector<QString> m_blocks;
    std::vector<Ref> m_refs;
    std::int64_t m_held = 0;
};

}  // namespace workbook::detail
