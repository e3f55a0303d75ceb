// Fuzz target for the xlsx reader: sheet list and every record of every sheet.
//
// An input that starts with "PK" is the workbook file itself; any other is
// a list of archive entries (fuzz/packentries.h) packed into one.

#include <string_view>

#include "fuzz/fuzz_workbook.h"
#include "fuzz/fuzzfile.h"
#include "fuzz/packentries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Scratch scratch(".xlsx");
    const QString& path = scratch.path;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (in.rfind("PK", 0) == 0) {
        fuzz::writeScratch(path, data, size);
    } else {
        QFile::remove(path);
        if (!fuzz::writeArchive(path, fuzz::splitEntries(in))) return 0;
    }
    fuzz::walkWorkbook(path);
    return 0;
}
