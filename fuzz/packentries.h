#pragma once

// Inputs that are lists of archive entries, packed (uncompressed) into a zip
// file before the reader sees it, so that mutations reach the XML of the
// parts instead of dying in the zip checksums:
//
//   @@ word/document.xml
//   <w:document ...>...</w:document>
//   @@ word/_rels/document.xml.rels
//   ...
//
// Each line starting with "@@ " names the entry whose content follows up to
// the next such line (the line break before it belongs to the separator).

#include <zip.h>

#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct Entry {
    std::string name;
    std::string_view content;
};

inline std::vector<Entry> splitEntries(std::string_view in) {
    // Where each "@@ " line starts.
    std::vector<std::size_t> marks;
    if (in.substr(0, 3) == "@@ ") marks.push_back(0);
    for (std::size_t at = in.find("\n@@ "); at != std::string_view::npos; at = in.find("\n@@ ", at + 1))
        marks.push_back(at + 1);
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const std::size_t end = i + 1 < marks.size() ? marks[i + 1] - 1 : in.size();
        const std::string_view block = in.substr(marks[i] + 3, end - std::min(end, marks[i] + 3));
        const std::size_t eol = block.find('\n');
        if (eol == std::string_view::npos) {
            entries.push_back({std::string(block), std::string_view()});
        } else {
            entries.push_back({std::string(block.substr(0, eol)), block.substr(eol + 1)});
        }
    }
    return entries;
}

/// Writes the entries as a zip archive; false when libzip refuses them all.
inline bool writeArchive(const QString& path, const std::vector<Entry>& entries) {
    int error = 0;
    const QByteArray name = QFile::encodeName(path);
    zip_t* zip = zip_open(name.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) std::abort();
    int added = 0;
    for (const Entry& e : entries) {
        if (e.name.empty()) continue;
        zip_source_t* src = zip_source_buffer(zip, e.content.data(), e.content.size(), 0);
        if (!src) continue;
        zip_int64_t index = zip_file_add(zip, e.name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            continue;
        }
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        ++added;
    }
    if (added == 0) {
        zip_discard(zip);
        return false;
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return false;
    }
    return true;
}

}  // namespace fuzz
