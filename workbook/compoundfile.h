#pragma once

// The layout of a compound file (OLE2, the container of an Excel 97-2003
// workbook) as far as this library reads it, and the check of its directory
// that runs before FreeXL sees a file. Internal to the workbook library.

#include <QString>
#include <array>
#include <cstdint>

namespace workbook::detail::cfb {

/// The first eight bytes of every compound file.
constexpr std::array<unsigned char, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

/// The header fills the first 512 bytes of the file. With larger sectors the
/// rest of the first sector is padding: the header counts as sector -1.
constexpr std::int64_t kHeaderSize = 512;

/// Fields of the header: byte offsets, little-endian.
struct Header {
    /// u16: the sector size as a power of two.
    static constexpr std::int64_t kSectorShift = 0x1E;
    /// u32: how many sectors the allocation table (FAT) fills.
    static constexpr std::int64_t kFatSectorCount = 0x2C;
    /// u32: the first sector of the directory.
    static constexpr std::int64_t kFirstDirectorySector = 0x30;
    /// u32: the first sector of the chain that lists the FAT sectors the
    /// header has no room for (DIFAT).
    static constexpr std::int64_t kFirstDifatSector = 0x44;
    /// u32 each: the first FAT sectors.
    static constexpr std::int64_t kFatSectors = 0x4C;
    static constexpr std::uint32_t kFatSectorsInHeader = 109;
};

/// The two sector sizes there are: 512 bytes (version 3) and 4096 (version 4).
constexpr std::uint32_t kSmallSectorShift = 9;
constexpr std::uint32_t kLargeSectorShift = 12;

/// Marks the last sector of a chain in the FAT.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;

/// An entry of the directory: a stream or a storage, with its name.
struct DirectoryEntry {
    static constexpr std::int64_t kSize = 128;
    /// The name, UTF-16: at most 32 code units with the terminating zero.
    static constexpr std::uint32_t kNameField = 64;
    /// u16: the byte length of the name, the terminating zero included.
    static constexpr std::int64_t kNameLength = 0x40;
};

/// FreeXL takes the name length of each directory entry on trust: a length
/// beyond the name field makes it read as much from its own stack. True when
/// the allocation table and the directory chain of the compound file at
/// `path` lie inside the file and no name is longer than its field; also
/// true for a file that cannot be opened (FreeXL then says so).
bool directorySound(const QString& path);

}  // namespace workbook::detail::cfb
