#include "workbook/package.h"

#include <cctype>
#include <pugixml.hpp>

namespace workbook::detail {

namespace {

pugi::xml_node child(pugi::xml_node node, std::string_view local) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == local) return c;
    return {};
}

void parseSmall(const Zip& zip, const std::string& part, pugi::xml_document& doc) {
    auto index = zip.find(part);
    if (!index) throw damaged(zip.path(), QStringLiteral("缺少") + QString::fromStdString(part));
    std::string text = zip.readAll(*index, kMaxSmallPart);
    if (text.find("<!DOCTYPE") != std::string::npos || text.find("<!ENTITY") != std::string::npos)
        throw doctypeRefused();
    pugi::xml_parse_result ok = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!ok)
        throw damaged(zip.path(),
                      QString::fromStdString(part) + QStringLiteral(":") + QString::fromUtf8(ok.description()));
}

std::string percentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit((unsigned char)s[i + 1]) &&
            std::isxdigit((unsigned char)s[i + 2])) {
            out += char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string folderOf(const std::string& part) {
    std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

struct Relationship {
    std::string id, type, part;
};

// The part that the package's root relationships name as the workbook.
std::string workbookPartOf(const Zip& zip) {
    std::string part = "xl/workbook.xml";
    if (!zip.find("_rels/.rels")) return part;
    pugi::xml_document rels;
    parseSmall(zip, "_rels/.rels", rels);
    for (pugi::xml_node r = child(rels, "Relationships").first_child(); r; r = r.next_sibling())
        if (localName(r.name()) == "Relationship" && endsWith(r.attribute("Type").value(), "/officeDocument"))
            part = resolveTarget("", r.attribute("Target").value());
    return part;
}

// The relationships of the workbook to the parts inside the package, their
// targets resolved from the workbook's folder `base`.
std::vector<Relationship> readRelationships(const Zip& zip, const std::string& relsPart, const std::string& base) {
    pugi::xml_document rels;
    parseSmall(zip, relsPart, rels);
    std::vector<Relationship> list;
    for (pugi::xml_node r = child(rels, "Relationships").first_child(); r; r = r.next_sibling()) {
        if (localName(r.name()) != "Relationship") continue;
        if (std::string_view(r.attribute("TargetMode").value()) == "External") continue;
        list.push_back({r.attribute("Id").value(), r.attribute("Type").value(),
                        resolveTarget(base, r.attribute("Target").value())});
    }
    return list;
}

// The sheets listed in the workbook part, in tab order.
void readSheets(pugi::xml_node workbook, const std::vector<Relationship>& relationships,
                std::vector<SheetEntry>& sheets) {
    for (pugi::xml_node s = child(child(workbook, "sheets"), "sheet"); s; s = s.next_sibling()) {
        if (localName(s.name()) != "sheet") continue;
        SheetEntry entry;
        entry.name = QString::fromUtf8(s.attribute("name").value());
        entry.sheetId = s.attribute("sheetId").value();
        std::string rid;
        for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute()) {
            std::string_view n(a.name());
            if (n.size() > 3 && endsWith(n, ":id")) rid = a.value();
        }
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

std::string_view localName(const char* qname) {
    std::string_view n(qname);
    std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string resolveTarget(const std::string& baseFolder, std::string_view target) {
    std::string t = percentDecoded(target);
    std::string joined = (!t.empty() && t[0] == '/') ? t.substr(1) : baseFolder + t;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t slash = joined.find_first_of("/\\", start);
        if (slash == std::string::npos) slash = joined.size();
        std::string seg = joined.substr(start, slash - start);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

Package readPackage(const Zip& zip) {
    Package pkg;
    pkg.workbookPart = workbookPartOf(zip);
    if (!zip.find(pkg.workbookPart))
        throw Error(QStringLiteral("“%1”不是Excel工作簿(缺少工作簿部件)").arg(displayName(zip.path())));
    std::string base = folderOf(pkg.workbookPart);
    pkg.workbookRels = base + "_rels/" + pkg.workbookPart.substr(base.size()) + ".rels";

    const std::vector<Relationship> relationships = readRelationships(zip, pkg.workbookRels, base);
    for (const Relationship& rel : relationships) {
        if (endsWith(rel.type, "/sharedStrings"))
            pkg.sharedStrings = rel.part;
        else if (endsWith(rel.type, "/styles"))
            pkg.styles = rel.part;
        else if (endsWith(rel.type, "/calcChain"))
            pkg.calcChain = rel.part;
    }

    pugi::xml_document wb;
    parseSmall(zip, pkg.workbookPart, wb);
    pugi::xml_node root = child(wb, "workbook");
    if (!root) throw damaged(zip.path(), QStringLiteral("工作簿部件无效"));
    if (pugi::xml_node pr = child(root, "workbookPr")) {
        std::string_view d = pr.attribute("date1904").value();
        pkg.date1904 = d == "1" || d == "true";
    }
    readSheets(root, relationships, pkg.sheets);
    return pkg;
}

}  // namespace workbook::detail
