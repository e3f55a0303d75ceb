// Fuzz target for the Excel 97-2003 reader: the input is the .xls file; the
// sheet list and every record of every sheet are read.
//
// The reader runs FreeXL in a child process and refuses the file when that
// child dies. A sanitizer report inside the child is such a death, already
// handled; only the child must not hand it to libFuzzer as a crash of this
// process, so the child forgets libFuzzer's death callback.

#include <pthread.h>
#include <sanitizer/common_interface_defs.h>

#include "fuzz/fuzz_workbook.h"
#include "fuzz/fuzzfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pthread_atfork(nullptr, nullptr, [] { __sanitizer_set_death_callback(nullptr); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Scratch scratch(".xls");
    const QString& path = scratch.path;
    fuzz::writeScratch(path, data, size);
    fuzz::walkWorkbook(path);
    return 0;
}
