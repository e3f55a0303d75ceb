#pragma once

// The calculation chain of an xlsx workbook that is updated: overwritten
// formula cells leave it. Internal to the workbook library.

#include <set>
#include <string>

#include "workbook/package.h"
#include "workbook/zipparts.h"

namespace workbook::detail {

/// The edits of the calculation chain of one update. libzip reads the
/// rewritten parts only when the archive is committed: this object holds
/// them and must live until then.
class CalcChainEdit {
public:
    /// Removes the cells `cells` ("A5") of the first sheet from the chain of
    /// the workbook `pkg` in `zip`; an emptied chain leaves the package, its
    /// content type and its relationship with it. A chain that is absent or
    /// no readable XML stays as it is. Throws Error.
    void removeCells(Zip& zip, const Package& pkg, const std::set<std::string>& cells);

private:
    void removeChain(Zip& zip, std::uint64_t index, const Package& pkg);

    std::string m_chain;
    std::string m_types;
    std::string m_relationships;
};

}  // namespace workbook::detail
