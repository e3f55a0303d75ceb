#include "zipxml/package.h"

#include <cctype>

namespace zipxml {

namespace {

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

}  // namespace

void loadXml(const Zip& zip, const std::string& part, std::int64_t limit, pugi::xml_document& doc) {
    auto index = zip.find(part);
    if (!index) throw damaged(zip.wording(), zip.path(), QStringLiteral("缺少") + QString::fromStdString(part));
    std::string text = zip.readAll(*index, limit);
    if (text.find("<!DOCTYPE") != std::string::npos || text.find("<!ENTITY") != std::string::npos)
        throw doctypeRefused(zip.wording());
    pugi::xml_parse_result ok = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!ok)
        throw damaged(zip.wording(), zip.path(),
                      QString::fromStdString(part) + QStringLiteral(":") + QString::fromUtf8(ok.description()));
}

pugi::xml_node child(pugi::xml_node node, std::string_view local) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == local) return c;
    return {};
}

std::string_view localName(const char* qname) {
    std::string_view n(qname);
    std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string folderOf(const std::string& part) {
    std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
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

std::string relationshipsOf(const std::string& part) {
    const std::string base = folderOf(part);
    return base + "_rels/" + part.substr(base.size()) + ".rels";
}

std::vector<Relationship> readRelationships(const Zip& zip, const std::string& relsPart, const std::string& base,
                                            std::int64_t limit) {
    pugi::xml_document rels;
    loadXml(zip, relsPart, limit, rels);
    std::vector<Relationship> list;
    for (pugi::xml_node r = child(rels, "Relationships").first_child(); r; r = r.next_sibling()) {
        if (localName(r.name()) != "Relationship") continue;
        if (std::string_view(r.attribute("TargetMode").value()) == "External") continue;
        list.push_back({r.attribute("Id").value(), r.attribute("Type").value(),
                        resolveTarget(base, r.attribute("Target").value())});
    }
    return list;
}

std::string mainDocumentPart(const Zip& zip, const std::string& fallback, std::int64_t limit) {
    std::string part = fallback;
    if (!zip.find("_rels/.rels")) return part;
    pugi::xml_document rels;
    loadXml(zip, "_rels/.rels", limit, rels);
    for (pugi::xml_node r = child(rels, "Relationships").first_child(); r; r = r.next_sibling())
        if (localName(r.name()) == "Relationship" && endsWith(r.attribute("Type").value(), "/officeDocument"))
            part = resolveTarget("", r.attribute("Target").value());
    return part;
}

}  // namespace zipxml
