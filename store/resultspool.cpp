#include "store/resultspool.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <optional>

#include "store/database.h"
#include "store/sharing.h"

namespace store {

namespace {

QString toLine(const ResultSpool::Entry& entry) {
    const ResultRow& row = entry.row;
    const QJsonObject object{
        {QStringLiteral("key"), entry.key},   {QStringLiteral("姓名"), row.name},
        {QStringLiteral("题库"), row.bank},   {QStringLiteral("完成数量"), row.count},
        {QStringLiteral("成绩"), row.rating}, {QStringLiteral("对题"), row.right},
        {QStringLiteral("错题"), row.wrong},  {QStringLiteral("完成时间"), row.elapsed},
    };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<ResultSpool::Entry> fromLine(const QString& line) {
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    if (!o.value(QStringLiteral("key")).isString() || !o.value(QStringLiteral("姓名")).isString()) return std::nullopt;
    ResultSpool::Entry entry;
    entry.key = o.value(QStringLiteral("key")).toString();
    entry.row.name = o.value(QStringLiteral("姓名")).toString();
    entry.row.bank = o.value(QStringLiteral("题库")).toString();
    entry.row.count = o.value(QStringLiteral("完成数量")).toInt();
    entry.row.rating = o.value(QStringLiteral("成绩")).toString();
    entry.row.right = o.value(QStringLiteral("对题")).toInt();
    entry.row.wrong = o.value(QStringLiteral("错题")).toInt();
    entry.row.elapsed = o.value(QStringLiteral("完成时间")).toString();
    return entry;
}

DbError unwritable(const QString& path, const QString& why) {
    return DbError(QStringLiteral("无法把成绩暂存到文件 %1:%2。成绩没有保存,请告诉老师。").arg(path, why));
}

// Writes `bytes` completely to `fd` and syncs it.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) return false;
        done += n;
    }
    return ::fsync(fd) == 0;
}

}  // namespace

ResultSpool::ResultSpool(const QString& dataFolder)
    : m_dataFolder(dataFolder), m_path(dataFolder + QStringLiteral("/spool/results.jsonl")) {}

QStringList ResultSpool::lines() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty()) out << QString::fromUtf8(line);
    }
    return out;
}

QList<ResultSpool::Entry> ResultSpool::entries() const {
    QList<Entry> out;
    for (const QString& line : lines()) {
        if (auto entry = fromLine(line)) out << *entry;
    }
    return out;
}

void ResultSpool::write(const QStringList& lines) const {
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!makeSharedPath(sharingReference(m_dataFolder), folder))
        throw unwritable(m_path, QStringLiteral("无法建立文件夹"));
    if (lines.isEmpty()) {
        if (QFile::exists(m_path) && !QFile::remove(m_path)) throw unwritable(m_path, QStringLiteral("无法删除"));
        return;
    }
    const QByteArray part = (m_path + QStringLiteral(".part")).toLocal8Bit();
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw unwritable(m_path, QString::fromLocal8Bit(std::strerror(errno)));
    shareLikeDatabase(m_dataFolder, QFile::decodeName(part));
    const bool written = writeAll(fd, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(part.constData(), m_path.toLocal8Bit().constData()) != 0) {
        const int why = written ? errno : error;
        ::unlink(part.constData());
        throw unwritable(m_path, QString::fromLocal8Bit(std::strerror(why)));
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void ResultSpool::append(const Entry& entry) const { write(lines() << toLine(entry)); }

int ResultSpool::storeInto(const Results& results) const {
    const QStringList all = lines();
    int stored = 0;
    QStringList kept;
    try {
        for (const QString& line : all) {
            if (const auto entry = fromLine(line)) {
                results.add(entry->row, entry->key);
                ++stored;
            } else {
                kept << line;
            }
        }
    } catch (...) {
        // What is not stored stays, in its order, after the lines kept.
        QStringList rest = kept;
        int index = 0;
        for (const QString& line : all) {
            if (fromLine(line) && index++ >= stored) rest << line;
        }
        write(rest);
        throw;
    }
    write(kept);
    return stored;
}

}  // namespace store
