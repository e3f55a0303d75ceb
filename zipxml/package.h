#pragma once

// The parts of an Open Packaging Conventions package (xlsx, docx): small XML
// parts read whole into pugixml documents, the relationships between parts,
// and how a relationship's target names a part.

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "zipxml/archive.h"

namespace zipxml {

/// Reads the XML part `part` of `zip` whole into `doc`. A missing part, one
/// that unpacks beyond `limit` or is no well-formed XML is a damaged package;
/// a document type declaration is refused (no entity can expand). Messages in
/// the archive's wording. Throws Error.
void loadXml(const Zip& zip, const std::string& part, std::int64_t limit, pugi::xml_document& doc);

/// The first child element of `node` with the local name `local`.
pugi::xml_node child(pugi::xml_node node, std::string_view local);

/// The local name of a qualified XML name: "x:sheet" → "sheet".
std::string_view localName(const char* qname);

/// True when `text` ends with `suffix` (a relationship type with "/styles").
bool endsWith(std::string_view text, std::string_view suffix);

/// The folder of a part, with its slash ("xl/" for "xl/workbook.xml").
std::string folderOf(const std::string& part);

/// The archive name of the part that `target` names relative to the part
/// folder `baseFolder` ("xl/"); an absolute target starts at the root.
std::string resolveTarget(const std::string& baseFolder, std::string_view target);

/// The relationships part of `part`: "word/document.xml" →
/// "word/_rels/document.xml.rels".
std::string relationshipsOf(const std::string& part);

/// One relationship from a part to a part inside the package.
struct Relationship {
    std::string id, type, part;
};

/// The relationships in the part `relsPart` to parts inside the package (not
/// external targets), their targets resolved from the folder `base`. Throws
/// Error like loadXml().
std::vector<Relationship> readRelationships(const Zip& zip, const std::string& relsPart, const std::string& base,
                                            std::int64_t limit);

/// The part that the package's root relationships name as its main document
/// (type ".../officeDocument"), or `fallback` when the package has no root
/// relationships. Throws Error like loadXml().
std::string mainDocumentPart(const Zip& zip, const std::string& fallback, std::int64_t limit);

}  // namespace zipxml
