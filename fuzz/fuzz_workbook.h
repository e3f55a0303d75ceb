#pragma once

// Walks a workbook the way the import does: the sheet list, then every
// record of every sheet, touching each text so that a bad one is read.

#include "workbook/workbook.h"

namespace fuzz {

/// A few sheets are enough: more only repeat the same work on the same parts
/// and make each input slow.
constexpr int kMaxSheets = 4;

inline void walkWorkbook(const QString& path) {
    QStringList names;
    try {
        names = workbook::sheetNames(path);
    } catch (const workbook::Error& e) {
        if (e.message().isEmpty()) std::abort();  // every refusal explains itself
        return;
    }
    int sheets = 0;
    for (const QString& name : names) {
        if (++sheets > kMaxSheets) break;
        try {
            workbook::SheetReader reader(path, name);
            const int width = int(reader.columnNames().size());
            volatile qsizetype sink = 0;
            for (const QString& column : reader.columnNames()) sink = sink + reader.columnIndex(column);
            sink = sink + reader.recordCount();
            int records = 0;
            while (reader.next()) {
                ++records;
                if (reader.recNo() != records) std::abort();
                for (int c = -1; c <= width; ++c) sink = sink + reader.text(c).size();
            }
            if (reader.recordCount() != records || reader.next()) std::abort();
        } catch (const workbook::Error& e) {
            if (e.message().isEmpty()) std::abort();
        }
    }
}

}  // namespace fuzz
