/*
 * Maps a workbook by following relationships instead of relying on fixed part names. readPackage()
 * finds the workbook part, picks the shared strings, styles and calculation chain by relationship
 * type, then parses the workbook and has readSheets() match each sheet's id against the same
 * relationships.
 */
#include "workbook/package.h"

#include <pugixml.hpp>

namespace workbook::detail {

namespace {

// The sheets listed in the workbook part, in tab order.
void readSheets(pugi::xml_node workbook, const std::vector<Relationship>& relationships,
                std::vector<SheetEntry>& sheets) {
    for (pugi::xml_node s = child(child(workbook, "sheets"), "sheet"); s; s = s.next_sibling()) {
        if (localName(s.name()) != "sheet") continue;
        SheetEntry entry;
        entry.name = QString::fromUtf8(s.attribute("name").value());
        entry.sheetId = s.attribute("sheetId").value();
        std::string rid;
        // The file chooses the prefix of the relationships namespace, so an attribute with any
        // prefix and the local name id is accepted, such as r:id; sheetId has no colon and does
        // not match.
        for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute()) {
            std::string_view n(a.name());
            if (n.size() > 3 && endsWith(n, ":id")) rid = a.value();
        }
        // A sheet whose id matches no relationship keeps an empty part and does not count as a
        // worksheet.
        entry.worksheet = false;
        for (const Relationship& rel : relationships) {
            if (rel.id == rid) {
                entry.part = rel.part;
                entry.worksheet = endsWith(rel.type, "/worksheet");
            }
        }
        sheets.push_back(std::move(entry));
    }
}

}  // namespace

Package readPackage(const Zip& zip) {
    Package pkg;
    pkg.workbookPart = mainDocumentPart(zip, "xl/workbook.xml", kMaxSmallPart);
    if (!zip.find(pkg.workbookPart))
        throw Error(QStringLiteral("“%1”不是Excel工作簿(缺少工作簿部件)").arg(displayName(zip.path())));
    pkg.workbookRels = relationshipsOf(pkg.workbookPart);

    const std::vector<Relationship> relationships =
        readRelationships(zip, pkg.workbookRels, folderOf(pkg.workbookPart), kMaxSmallPart);
    // Only the end of the type is compared, because the strict and transitional forms of the
    // format use different leading addresses.
    for (const Relationship& rel : relationships) {
        if (endsWith(rel.type, "/sharedStrings"))
            pkg.sharedStrings = rel.part;
        else if (endsWith(rel.type, "/styles"))
            pkg.styles = rel.part;
        else if (endsWith(rel.type, "/calcChain"))
            pkg.calcChain = rel.part;
    }

    pugi::xml_document wb;
    loadXml(zip, pkg.workbookPart, kMaxSmallPart, wb);
    pugi::xml_node root = child(wb, "workbook");
    if (!root) throw damaged(zip.path(), QStringLiteral("工作簿部件无效"));
    if (pugi::xml_node pr = child(root, "workbookPr")) {
        // Both spellings of an XML boolean count; a missing attribute leaves the flag false.
        std::string_view d = pr.attribute("date1904").value();
        pkg.date1904 = d == "1" || d == "true";
    }
    readSheets(root, relationships, pkg.sheets);
    return pkg;
}

}  // namespace workbook::detail
