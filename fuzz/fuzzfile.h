#pragma once

// The readers under test open files by path, so every fuzz input becomes the
// content of one scratch file per process, rewritten for each input.

#include <unistd.h>

#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

/// The scratch file of this process, with the given suffix.
inline QString scratchPath(const char* suffix) {
    const char* tmp = std::getenv("TMPDIR");
    return QStringLiteral("%1/qbank-fuzz-%2%3")
        .arg(QString::fromLocal8Bit(tmp && *tmp ? tmp : "/tmp"))
        .arg(::getpid())
        .arg(QString::fromLatin1(suffix));
}

/// The scratch file of a target, removed when the fuzzer ends normally.
struct Scratch {
    explicit Scratch(const char* suffix) : path(scratchPath(suffix)) {}
    ~Scratch() { QFile::remove(path); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const QString path;
};

/// Replaces the content of `path` with `size` bytes at `data`.
inline void writeScratch(const QString& path, const std::uint8_t* data, std::size_t size) {
    const QByteArray name = QFile::encodeName(path);
    std::FILE* f = std::fopen(name.constData(), "wb");
    if (!f) std::abort();  // the harness itself is broken, not the reader
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

}  // namespace fuzz
