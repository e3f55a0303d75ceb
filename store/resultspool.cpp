#include "store/resultspool.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <exception>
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

// The lines of `path` that are not blank; none when it cannot be read.
QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty()) out << QString::fromUtf8(line);
    }
    return out;
}

// Makes `lines` the content of `path` (no lines: no file): written beside it,
// synced and renamed over it. A file that already says so is left alone, so
// that a folder that cannot be written is only written when something
// changes. What it makes in a shared data folder follows `dataFolder`'s
// database (empty: the user's own folder). Throws DbError naming the file.
void writeLines(const QString& path, const QStringList& lines, const QString& dataFolder = QString()) {
    if (lines == readLines(path)) return;
    const QString folder = QFileInfo(path).absolutePath();
    if (lines.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path)) throw unwritable(path, QStringLiteral("无法删除"));
        return;
    }
    const bool made =
        dataFolder.isEmpty() ? QDir().mkpath(folder) : makeSharedPath(sharingReference(dataFolder), folder);
    if (!made) throw unwritable(path, QStringLiteral("无法建立文件夹"));
    const QByteArray part = QFile::encodeName(path + QStringLiteral(".part"));
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw unwritable(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!dataFolder.isEmpty()) shareLikeDatabase(dataFolder, QFile::decodeName(part));
    const bool written = writeAll(fd, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(part.constData(), QFile::encodeName(path).constData()) != 0) {
        const int why = written ? errno : error;
        ::unlink(part.constData());
        throw unwritable(path, QString::fromLocal8Bit(std::strerror(why)));
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

QString absolute(const QString& folder) { return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); }

// Beside the user folder's rows: the keys of rows stored from a data folder
// whose file could not be written afterwards.
QString settledPath(const QString& aside) { return QFileInfo(aside).absolutePath() + QStringLiteral("/stored"); }

}  // namespace

ResultSpool::ResultSpool(const QString& dataFolder, const QString& userFolder)
    : m_dataFolder(dataFolder), m_path(dataFolder + QStringLiteral("/spool/results.jsonl")) {
    if (userFolder.isEmpty() || absolute(userFolder) == absolute(dataFolder)) return;
    // One place per data folder, so that rows meant for one server.ini never
    // reach another program folder's server.
    const QByteArray key =
        QCryptographicHash::hash(absolute(dataFolder).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    m_aside = userFolder + QStringLiteral("/spool/") + QString::fromLatin1(key) + QStringLiteral("/results.jsonl");
}

QSet<QString> ResultSpool::settled() const {
    if (m_aside.isEmpty()) return {};
    const QStringList keys = readLines(settledPath(m_aside));
    return QSet<QString>(keys.begin(), keys.end());
}

QList<ResultSpool::Entry> ResultSpool::entries() const {
    const QSet<QString> stored = settled();
    QList<Entry> out;
    for (const QString& line : readLines(m_path)) {
        if (auto entry = fromLine(line); entry && !stored.contains(entry->key)) out << *entry;
    }
    if (!m_aside.isEmpty()) {
        for (const QString& line : readLines(m_aside)) {
            if (auto entry = fromLine(line)) out << *entry;
        }
    }
    return out;
}

void ResultSpool::append(const Entry& entry) const {
    const QString line = toLine(entry);
    const auto aside = [&] { writeLines(m_aside, readLines(m_aside) << line); };
    // Rows waiting aside are older than this one: it follows them there.
    if (!m_aside.isEmpty() && !readLines(m_aside).isEmpty()) return aside();
    try {
        const QSet<QString> stored = settled();
        QStringList lines;
        for (const QString& old : readLines(m_path)) {
            const auto waiting = fromLine(old);
            if (!waiting || !stored.contains(waiting->key)) lines << old;
        }
        writeLines(m_path, lines << line, m_dataFolder);
        if (!stored.isEmpty()) writeLines(settledPath(m_aside), {});
    } catch (const DbError& inData) {
        if (m_aside.isEmpty()) throw;
        try {
            aside();
        } catch (const DbError& inUser) {
            throw DbError(inData.message() + QLatin1Char('\n') + inUser.message());
        }
    }
}

int ResultSpool::storeInto(const Results& results) const {
    const QSet<QString> stored = settled();
    int count = 0;
    std::exception_ptr failure;
    QStringList storedKeys;  // of the data folder's rows
    // The lines of a file that stay: those that are no row, and the rows not
    // stored (from the first that fails on).
    const auto store = [&](const QStringList& lines, bool inData) {
        QStringList kept;
        for (const QString& line : lines) {
            const auto entry = fromLine(line);
            if (!entry) {
                kept << line;
                continue;
            }
            if (inData && stored.contains(entry->key)) continue;
            if (!failure) {
                try {
                    results.add(entry->row, entry->key);
                    ++count;
                    if (inData) storedKeys << entry->key;
                    continue;
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            kept << line;
        }
        return kept;
    };
    const QStringList inData = readLines(m_path);
    const QStringList keptInData = store(inData, true);
    const QStringList keptAside = m_aside.isEmpty() ? QStringList() : store(readLines(m_aside), false);
    try {
        writeLines(m_path, keptInData, m_dataFolder);
        if (!m_aside.isEmpty()) writeLines(settledPath(m_aside), {});
    } catch (const DbError&) {
        // The data folder cannot be written: its rows stay in its file, and
        // are noted as stored so that they are neither sent nor counted again.
        if (m_aside.isEmpty()) throw;
        QStringList keys = (stored + QSet<QString>(storedKeys.begin(), storedKeys.end())).values();
        keys.sort();
        writeLines(settledPath(m_aside), keys);
    }
    if (!m_aside.isEmpty()) writeLines(m_aside, keptAside);
    if (failure) std::rethrow_exception(failure);
    return count;
}

}  // namespace store
