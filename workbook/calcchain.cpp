#include "workbook/calcchain.h"

#include <QString>
#include <pugixml.hpp>
#include <sstream>

namespace workbook::detail {

namespace {

// Reads part `index` whole into `doc`; false when it is no readable XML.
bool loadPart(const Zip& zip, std::uint64_t index, pugi::xml_document& doc) {
    const std::string text = zip.readAll(index, kMaxSmallPart);
    return bool(doc.load_buffer(text.data(), text.size()));
}

std::string rawXml(const pugi::xml_document& doc) {
    std::ostringstream s;
    doc.save(s, "", pugi::format_raw);
    return s.str();
}

// Applies `edit` to the root element of `part` and puts the result in the
// archive, kept in `keep`. A part that is absent or no readable XML stays.
template <typename F>
void editPart(Zip& zip, const std::string& part, std::string& keep, F&& edit) {
    auto index = zip.find(part);
    if (!index) return;
    pugi::xml_document doc;
    if (!loadPart(zip, *index, doc)) return;
    edit(doc.document_element());
    keep = rawXml(doc);
    zip.replace(*index, keep);
}

// Removes the children of `root` for which `drop` is true.
template <typename F>
void removeChildren(pugi::xml_node root, F&& drop) {
    for (pugi::xml_node c = root.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (drop(c)) root.remove_child(c);
        c = next;
    }
}

}  // namespace

void CalcChainEdit::removeCells(Zip& zip, const Package& pkg, const std::set<std::string>& cells) {
    auto index = zip.find(pkg.calcChain);
    if (!index) return;
    pugi::xml_document doc;
    if (!loadPart(zip, *index, doc)) return;
    pugi::xml_node root = doc.document_element();
    const std::string& sheetId = pkg.sheets.front().sheetId;
    std::string current;
    bool anyLeft = false;
    removeChildren(root, [&](pugi::xml_node c) {
        if (pugi::xml_attribute i = c.attribute("i"))
            current = i.value();
        else
            c.append_attribute("i") = current.c_str();  // each entry names its sheet once others go
        const bool drop = current == sheetId && cells.count(c.attribute("r").value());
        anyLeft = anyLeft || !drop;
        return drop;
    });
    if (!anyLeft) {
        removeChain(zip, *index, pkg);
        return;
    }
    m_chain = rawXml(doc);
    zip.replace(*index, m_chain);
}

void CalcChainEdit::removeChain(Zip& zip, std::uint64_t index, const Package& pkg) {
    zip.remove(index);
    const QString partName = QString::fromStdString('/' + pkg.calcChain);
    editPart(zip, "[Content_Types].xml", m_types, [&](pugi::xml_node types) {
        removeChildren(types, [&](pugi::xml_node o) {
            return QString::fromUtf8(o.attribute("PartName").value()).compare(partName, Qt::CaseInsensitive) == 0;
        });
    });
    editPart(zip, pkg.workbookRels, m_relationships, [&](pugi::xml_node relationships) {
        removeChildren(relationships,
                       [](pugi::xml_node r) { return endsWith(r.attribute("Type").value(), "/calcChain"); });
    });
}

}  // namespace workbook::detail
