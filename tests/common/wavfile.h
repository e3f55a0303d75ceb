#pragma once
// WAV files for tests: a short silence in a chosen format, and the parts a
// damaged file is made of.

#include <QByteArray>
#include <QtEndian>

namespace wavfile {

struct Format {
    quint16 tag = 1;  ///< 1 PCM, 3 float, 0xFFFE extensible (PCM inside)
    quint16 channels = 1;
    quint32 rate = 8000;
    quint16 bits = 16;
};

inline QByteArray le16(quint16 v) {
    QByteArray out(2, '\0');
    qToLittleEndian(v, out.data());
    return out;
}

inline QByteArray le32(quint32 v) {
    QByteArray out(4, '\0');
    qToLittleEndian(v, out.data());
    return out;
}

/// A chunk: its four-letter ID, its size and its data, padded to an even size.
inline QByteArray chunk(const QByteArray& id, const QByteArray& data) {
    QByteArray out = id + le32(quint32(data.size())) + data;
    if (data.size() % 2) out += '\0';
    return out;
}

/// The fmt chunk of `f`, consistent in its block size and byte rate.
inline QByteArray fmtChunk(const Format& f) {
    const quint16 block = quint16(f.channels * f.bits / 8);
    QByteArray data = le16(f.tag) + le16(f.channels) + le32(f.rate) + le32(f.rate * block) + le16(block) + le16(f.bits);
    if (f.tag == 0xFFFE) {
        // cbSize, valid bits, channel mask, then the PCM subformat GUID.
        data += le16(22) + le16(f.bits) + le32(0) + le32(1) +
                QByteArray("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
    }
    return chunk("fmt ", data);
}

/// A whole file of `frames` frames of silence; `between` goes between the
/// fmt and the data chunk (other chunks, as many tools write them).
inline QByteArray make(const Format& f = {}, quint32 frames = 800, const QByteArray& between = {}) {
    const QByteArray body =
        "WAVE" + fmtChunk(f) + between + chunk("data", QByteArray(qsizetype(frames) * f.channels * f.bits / 8, '\0'));
    return "RIFF" + le32(quint32(body.size())) + body;
}

}  // namespace wavfile
