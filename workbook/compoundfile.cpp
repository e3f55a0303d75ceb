#include "workbook/compoundfile.h"

#include <QByteArray>
#include <QFile>
#include <vector>

namespace workbook::detail::cfb {

namespace {

std::uint32_t readU16(const uchar* data, qint64 at) {
    return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8;
}

// The bytes of a compound file read through its sectors. Every offset it
// is asked for lies inside the header or inside a sector that inFile()
// accepted.
class Sectors {
public:
    Sectors(const uchar* data, qint64 size, std::uint32_t shift);

    std::uint32_t u16(qint64 at) const;
    std::uint32_t u32(qint64 at) const;
    /// True when `sector` lies wholly inside the file.
    bool inFile(std::uint32_t sector) const { return qint64(sector) < m_count; }

    /// Lists the sectors of the allocation table into `fat`: the first ones
    /// from the header, the rest from the DIFAT chain. False for a table or
    /// chain that leaves the file.
    bool readFat(std::vector<std::uint32_t>& fat) const;
    /// True when the directory chain lies in the file and no entry's name is
    /// longer than its field.
    bool directorySound(const std::vector<std::uint32_t>& fat) const;

private:
    qint64 offset(std::uint32_t sector) const { return (qint64(sector) + 1) * m_size; }

    const uchar* m_data;
    qint64 m_size;   // bytes in a sector
    qint64 m_count;  // whole sectors after the header
};

Sectors::Sectors(const uchar* data, qint64 size, std::uint32_t shift)
    : m_data(data), m_size(qint64(1) << shift), m_count(size / m_size - 1) {}

std::uint32_t Sectors::u16(qint64 at) const { return readU16(m_data, at); }

std::uint32_t Sectors::u32(qint64 at) const { return u16(at) | u16(at + 2) << 16; }

bool Sectors::readFat(std::vector<std::uint32_t>& fat) const {
    const std::uint32_t count = u32(Header::kFatSectorCount);
    if (qint64(count) > m_count) return false;
    for (std::uint32_t i = 0; i < Header::kFatSectorsInHeader && fat.size() < count; ++i)
        fat.push_back(u32(Header::kFatSectors + 4 * i));
    // A DIFAT sector lists FAT sectors and ends with the next DIFAT sector.
    const std::uint32_t perDifat = std::uint32_t(m_size / 4 - 1);
    std::uint32_t difat = u32(Header::kFirstDifatSector);
    for (qint64 hops = 0; fat.size() < count; ++hops) {
        if (!inFile(difat) || hops > m_count) return false;
        for (std::uint32_t i = 0; i < perDifat && fat.size() < count; ++i) fat.push_back(u32(offset(difat) + 4 * i));
        difat = u32(offset(difat) + 4 * perDifat);
    }
    for (std::uint32_t s : fat)
        if (!inFile(s)) return false;
    return true;
}

bool Sectors::directorySound(const std::vector<std::uint32_t>& fat) const {
    const std::uint32_t perFat = std::uint32_t(m_size / 4);
    std::uint32_t dir = u32(Header::kFirstDirectorySector);
    for (qint64 hops = 0; dir != kEndOfChain; ++hops) {
        if (!inFile(dir) || dir / perFat >= fat.size() || hops > m_count) return false;
        for (qint64 entry = 0; entry < m_size; entry += DirectoryEntry::kSize)
            if (u16(offset(dir) + entry + DirectoryEntry::kNameLength) > DirectoryEntry::kNameField) return false;
        dir = u32(offset(fat[dir / perFat]) + 4 * (dir % perFat));  // the next sector of the chain
    }
    return true;
}

}  // namespace

bool directorySound(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return true;
    const qint64 size = file.size();
    if (size < kHeaderSize) return false;
    const uchar* data = file.map(0, size);
    QByteArray copy;
    if (!data) {
        copy = file.readAll();
        if (copy.size() != size) return false;
        data = reinterpret_cast<const uchar*>(copy.constData());
    }
    const std::uint32_t shift = readU16(data, Header::kSectorShift);
    if (shift != kSmallSectorShift && shift != kLargeSectorShift) return false;
    const Sectors sectors(data, size, shift);
    std::vector<std::uint32_t> fat;
    return sectors.readFat(fat) && sectors.directorySound(fat);
}

}  // namespace workbook::detail::cfb
