#include "paper/fonts.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <map>
#include <vector>

namespace paper::detail {

namespace {

constexpr quint32 tag(const char (&t)[5]) {
    return quint32(quint8(t[0])) << 24 | quint32(quint8(t[1])) << 16 | quint32(quint8(t[2])) << 8 | quint8(t[3]);
}

// Big-endian reads that never run past the data; a read out of bounds
// gives 0 and marks the whole read as failed.
struct Reader {
    const QByteArray& data;
    bool ok = true;

    bool has(qint64 at, qint64 size) {
        if (at < 0 || size < 0 || at > data.size() || size > data.size() - at) ok = false;
        return ok;
    }
    quint16 u16(qint64 at) { return has(at, 2) ? qFromBigEndian<quint16>(data.constData() + at) : 0; }
    quint32 u32(qint64 at) { return has(at, 4) ? qFromBigEndian<quint32>(data.constData() + at) : 0; }
};

struct Table {
    quint32 tag = 0;
    quint32 offset = 0;
    quint32 length = 0;
};

struct Face {
    quint32 version = 0;
    std::vector<Table> tables;
    const Table* find(quint32 t) const {
        for (const Table& table : tables)
            if (table.tag == t) return &table;
        return nullptr;
    }
};

// The faces of a font file: one, or those of a collection.
std::vector<Face> facesOf(Reader& r) {
    std::vector<qint64> starts;
    if (r.u32(0) == tag("ttcf")) {
        const quint32 count = std::min<quint32>(r.u32(8), 256);
        for (quint32 i = 0; i < count; ++i) starts.push_back(r.u32(12 + 4 * qint64(i)));
    } else {
        starts.push_back(0);
    }
    std::vector<Face> faces;
    for (qint64 start : starts) {
        Face face;
        face.version = r.u32(start);
        const quint16 count = r.u16(start + 4);
        for (quint16 i = 0; i < count; ++i) {
            const qint64 at = start + 12 + 16 * qint64(i);
            Table t{r.u32(at), r.u32(at + 8), r.u32(at + 12)};
            if (!r.has(t.offset, t.length)) return {};
            face.tables.push_back(t);
        }
        if (!r.ok) return {};
        faces.push_back(std::move(face));
    }
    return faces;
}

// The name of id `id` in a 'name' table, from its Windows Unicode or Mac
// Roman record.
QString nameOf(Reader& r, const Table& name, quint16 id) {
    const quint16 count = r.u16(name.offset + 2);
    const qint64 strings = name.offset + r.u16(name.offset + 4);
    for (quint16 i = 0; i < count && r.ok; ++i) {
        const qint64 at = name.offset + 6 + 12 * qint64(i);
        const quint16 platform = r.u16(at);
        const quint16 encoding = r.u16(at + 2);
        const quint16 language = r.u16(at + 4);
        if (r.u16(at + 6) != id) continue;
        const quint16 length = r.u16(at + 8);
        const qint64 from = strings + r.u16(at + 10);
        if (!r.has(from, length)) return {};
        const char* bytes = r.data.constData() + from;
        if (platform == 3 && (encoding == 1 || encoding == 10) && language == 0x409) {
            QString s;
            for (int k = 0; k + 1 < length; k += 2) s += QChar(qFromBigEndian<quint16>(bytes + k));
            return s;
        }
        if (platform == 1 && encoding == 0) return QString::fromLatin1(bytes, length);
    }
    return {};
}

void put16(QByteArray& out, quint16 v) {
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}
void put32(QByteArray& out, quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

// A 'name' table that calls the face `family`, keeping its Windows English
// names (copyright, version, PostScript name, licence) but none that would
// file it under the installed family.
QByteArray renamed(Reader& r, const Table& name, const QString& family) {
    std::map<quint16, QString> names;
    for (quint16 id : {0, 2, 5, 6, 7, 8, 9, 11, 12, 13, 14}) {
        const QString s = nameOf(r, name, id);
        if (!s.isEmpty()) names[id] = s;
    }
    const QString style = names.count(2) ? names[2] : QStringLiteral("Regular");
    names[1] = family;
    names[4] = family + QLatin1Char(' ') + style;
    QByteArray strings;
    QByteArray out;
    put16(out, 0);
    put16(out, quint16(names.size()));
    put16(out, quint16(6 + 12 * names.size()));
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (QChar c : text) put16(utf16, c.unicode());
        utf16.truncate(0xfffe);
        put16(out, 3);
        put16(out, 1);
        put16(out, 0x409);
        put16(out, id);
        put16(out, quint16(utf16.size()));
        put16(out, quint16(strings.size()));
        strings += utf16;
    }
    return out + strings;
}

// How plainly a code point stands for the glyph it shares with others:
// unified ideographs first, then ordinary characters, last the radicals,
// compatibility ideographs, control codes and the rarer twins of common
// marks (em space for the ideographic space, wave dash for the full-width
// tilde, …).
int plainness(quint32 c) {
    const bool compatibility = (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
    if (!compatibility &&
        ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x20000 && c <= 0x3FFFF)))
        return 0;
    const bool twin = compatibility || c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD ||
                      (c >= 0x2000 && c <= 0x200F) || c == 0x2011 || c == 0x2012 || c == 0x2215 || c == 0x2329 ||
                      c == 0x232A || c == 0x22EF || (c >= 0x2E80 && c <= 0x2FDF) || c == 0x301C;
    return twin ? 2 : 1;
}

// A 'cmap' table of one format 12 subtable that maps each glyph from one
// code point only: of those the face's Unicode map sends to it, the
// plainest (the lowest of equals). Empty when the face has no format 12
// Unicode map.
QByteArray plainCharacterMap(Reader& r, const Table& cmap) {
    const quint16 count = r.u16(cmap.offset + 2);
    qint64 sub = -1;
    for (quint16 i = 0; i < count && r.ok; ++i) {
        const qint64 at = cmap.offset + 4 + 8 * qint64(i);
        const quint16 platform = r.u16(at);
        const quint16 encoding = r.u16(at + 2);
        const qint64 offset = cmap.offset + r.u32(at + 4);
        if (((platform == 3 && encoding == 10) || (platform == 0 && (encoding == 4 || encoding == 6))) &&
            r.u16(offset) == 12)
            sub = offset;
    }
    if (sub < 0 || !r.ok) return {};
    const quint32 groups = r.u32(sub + 12);
    if (!r.has(sub + 16, qint64(groups) * 12)) return {};
    std::map<quint32, quint32> best;  // glyph → code point
    for (quint32 g = 0; g < groups; ++g) {
        const qint64 at = sub + 16 + 12 * qint64(g);
        const quint32 first = r.u32(at);
        const quint32 last = std::min<quint32>(r.u32(at + 4), 0x10FFFF);
        const quint32 glyph = r.u32(at + 8);
        for (quint32 c = first; c <= last && c >= first; ++c) {
            const quint32 gid = glyph + (c - first);
            if (gid == 0) continue;
            auto [it, fresh] = best.try_emplace(gid, c);
            if (!fresh && std::pair(plainness(c), c) < std::pair(plainness(it->second), it->second)) it->second = c;
        }
    }
    std::vector<std::pair<quint32, quint32>> kept;  // code point, glyph
    kept.reserve(best.size());
    for (const auto& [gid, c] : best) kept.emplace_back(c, gid);
    std::sort(kept.begin(), kept.end());
    QByteArray runs;
    quint32 runCount = 0;
    for (size_t i = 0; i < kept.size();) {
        size_t j = i + 1;
        while (j < kept.size() && kept[j].first == kept[j - 1].first + 1 && kept[j].second == kept[j - 1].second + 1)
            ++j;
        put32(runs, kept[i].first);
        put32(runs, kept[j - 1].first);
        put32(runs, kept[i].second);
        ++runCount;
        i = j;
    }
    QByteArray out;
    put16(out, 0);
    put16(out, 2);
    for (auto [platform, encoding] : {std::pair<quint16, quint16>{0, 4}, {3, 10}}) {
        put16(out, platform);
        put16(out, encoding);
        put32(out, 20);
    }
    put16(out, 12);
    put16(out, 0);
    put32(out, 16 + quint32(runs.size()));
    put32(out, 0);
    put32(out, runCount);
    return out + runs;
}

quint32 checksum(QByteArrayView data) {
    quint32 sum = 0;
    qsizetype i = 0;
    for (; i + 4 <= data.size(); i += 4) sum += qFromBigEndian<quint32>(data.data() + i);
    quint32 last = 0;
    for (int shift = 24; i < data.size(); ++i, shift -= 8) last |= quint32(quint8(data[i])) << shift;
    return sum + last;
}

// `tables` (tag, data) as one OpenType font, the only copy of their data.
QByteArray assemble(quint32 version, std::vector<std::pair<quint32, QByteArrayView>> tables) {
    std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const quint16 n = quint16(tables.size());
    quint16 power = 1;
    quint16 selector = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++selector;
    }
    QByteArray out;
    qsizetype total = 12 + 16 * n;
    for (const auto& t : tables) total += (t.second.size() + 3) & ~qsizetype(3);
    out.reserve(total);
    put32(out, version);
    put16(out, n);
    put16(out, quint16(power * 16));
    put16(out, selector);
    put16(out, quint16(n * 16 - power * 16));
    quint32 offset = 12 + 16 * n;
    for (const auto& [t, data] : tables) {
        put32(out, t);
        put32(out, checksum(data));
        put32(out, offset);
        put32(out, quint32(data.size()));
        offset += quint32((data.size() + 3) & ~qsizetype(3));
    }
    for (const auto& t : tables) {
        out.append(t.second.data(), t.second.size());
        while (out.size() % 4) out += '\0';
    }
    return out;
}

// The installed font files by name, found below the system's font folders.
QString fontFile(const QString& name) {
    QStringList bases = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    bases << QStringLiteral("/usr/share/fonts") << QStringLiteral("/usr/local/share/fonts");
    for (const QString& base : bases) {
        QDirIterator it(base, {name}, QDir::Files, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        if (it.hasNext()) return it.next();
    }
    return {};
}

// The copies of the faces of one family; false when any cannot be made.
bool loadFamily(const QString& family, std::initializer_list<std::pair<const char*, const char*>> faces) {
    std::vector<QByteArray> made;
    for (const auto& [file, postscript] : faces) {
        QFile f(fontFile(QString::fromLatin1(file)));
        if (f.fileName().isEmpty() || !f.open(QIODevice::ReadOnly)) return false;
        // Mapped, so that only the tables copied are read.
        uchar* mapped = f.map(0, f.size());
        const QByteArray bytes =
            mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), f.size()) : f.readAll();
        made.push_back(plainFace(bytes, postscript, family));
        if (made.back().isEmpty()) return false;
    }
    for (const QByteArray& face : made)
        if (QFontDatabase::addApplicationFontFromData(face) < 0) return false;
    return true;
}

}  // namespace

QByteArray plainFace(const QByteArray& file, const QByteArray& postscriptName, const QString& family) {
    Reader r{file};
    for (const Face& face : facesOf(r)) {
        const Table* name = face.find(tag("name"));
        const Table* cmap = face.find(tag("cmap"));
        if (!name || !cmap || nameOf(r, *name, 6) != QString::fromLatin1(postscriptName)) continue;
        const QByteArray names = renamed(r, *name, family);
        const QByteArray characters = plainCharacterMap(r, *cmap);
        if (!r.ok || characters.isEmpty()) return {};
        std::vector<std::pair<quint32, QByteArrayView>> tables{{tag("name"), names}, {tag("cmap"), characters}};
        for (const Table& t : face.tables) {
            // Substitutions would draw glyphs no code point maps to; a
            // signature no longer matches.
            if (t.tag == tag("name") || t.tag == tag("cmap") || t.tag == tag("GSUB") || t.tag == tag("DSIG")) continue;
            tables.emplace_back(t.tag, QByteArrayView(file.constData() + t.offset, t.length));
        }
        return assemble(face.version, std::move(tables));
    }
    return {};
}

const PaperFonts& paperFonts() {
    static const PaperFonts fonts = [] {
        PaperFonts f{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")};
        const QString serif = QStringLiteral("Qbank Paper Serif");
        const QString sans = QStringLiteral("Qbank Paper Sans");
        if (loadFamily(serif, {{"NotoSerifCJK-Regular.ttc", "NotoSerifCJKsc-Regular"},
                               {"NotoSerifCJK-Bold.ttc", "NotoSerifCJKsc-Bold"}}))
            f.serif = serif;
        if (loadFamily(sans, {{"NotoSansCJK-Bold.ttc", "NotoSansCJKsc-Bold"}})) f.sans = sans;
        return f;
    }();
    return fonts;
}

}  // namespace paper::detail
