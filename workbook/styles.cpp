/*
 * Works out, for each cell format of a workbook, what kind of value its number format shows.
 * customFormats() first maps the ids that the workbook defines itself; readNumberKinds() then
 * walks the cellXfs section and looks each id up there before asking builtinFormatKind().
 */
#include "workbook/styles.h"

#include <map>
#include <pugixml.hpp>

#include "workbook/package.h"

namespace workbook::detail {

namespace {

// The custom number formats, by id.
std::map<int, NumberKind> customFormats(pugi::xml_node styleSheet) {
    std::map<int, NumberKind> custom;
    for (pugi::xml_node sec = styleSheet.first_child(); sec; sec = sec.next_sibling()) {
        if (localName(sec.name()) != "numFmts") continue;
        for (pugi::xml_node f = sec.first_child(); f; f = f.next_sibling())
            custom[f.attribute("numFmtId").as_int()] = formatCodeKind(f.attribute("formatCode").value());
    }
    return custom;
}

}  // namespace

std::vector<NumberKind> readNumberKinds(const Zip& zip, const std::string& part) {
    std::vector<NumberKind> kinds;
    if (part.empty()) return kinds;
    auto index = zip.find(part);
    if (!index) return kinds;
    std::string text = zip.readAll(*index, kMaxSmallPart);
    // Tested on the raw text, so a part with such a declaration does not reach the parser.
    if (text.find("<!DOCTYPE") != std::string::npos) return kinds;
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) return kinds;
    pugi::xml_node root = doc.document_element();
    const std::map<int, NumberKind> custom = customFormats(root);
    for (pugi::xml_node sec = root.first_child(); sec; sec = sec.next_sibling()) {
        if (localName(sec.name()) != "cellXfs") continue;
        for (pugi::xml_node xf = sec.first_child(); xf; xf = xf.next_sibling()) {
            // The position in `kinds` is the format index, so other nodes must not take a place.
            if (localName(xf.name()) != "xf") continue;
            int id = xf.attribute("numFmtId").as_int();
            // An id such as 164 found in `custom` takes the kind stored there; an id not found
            // goes to builtinFormatKind().
            auto it = custom.find(id);
            kinds.push_back(it != custom.end() ? it->second : builtinFormatKind(id));
        }
    }
    return kinds;
}

}  // namespace workbook::detail
