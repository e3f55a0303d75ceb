#include "authoring/logic/undo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "store/paths.h"
#include "store/sharing.h"

namespace authoring {

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

qint64 pictureBytes(const UndoStep& step) {
    qint64 bytes = 0;
    for (const PictureCopy& copy : step.pictures) bytes += copy.content ? copy.content->size() : 0;
    return bytes;
}

QByteArray contentOf(const QString& file, bool& ok) {
    QFile f(file);
    ok = f.open(QIODevice::ReadOnly);
    return ok ? f.readAll() : QByteArray();
}

// Writes `content` as `file` (complete or not at all), making the bank's
// folder again when it went meanwhile.
bool writeWhole(const QString& file, const QByteArray& content) {
    const QString folder = QFileInfo(file).absolutePath();
    // A bank's picture folder lies directly in the data folder.
    const QString dataFolder = QFileInfo(folder).absolutePath();
    if (!QFileInfo(folder).isDir() && !store::makeSharedPath(store::sharingReference(dataFolder), folder)) return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) return false;
    store::shareLikeDatabase(dataFolder, file);
    return true;
}

}  // namespace

void UndoStack::push(UndoStep step) {
    m_steps.push_back(std::move(step));
    qint64 bytes = 0;
    for (const UndoStep& s : m_steps) bytes += pictureBytes(s);
    while (m_steps.size() > 1 && (int(m_steps.size()) > kDepth || bytes > kPictureBytes)) {
        bytes -= pictureBytes(m_steps.front());
        m_steps.pop_front();
    }
}

UndoStep UndoStack::pop() {
    UndoStep step = std::move(m_steps.back());
    m_steps.pop_back();
    return step;
}

void UndoStack::moveRow(qint64 from, qint64 to) {
    for (UndoStep& step : m_steps)
        for (store::StoredRow& row : step.rows)
            if (row.rowid == from) row.rowid = to;
}

std::optional<QString> ownPictureFile(const QString& dataFolder, const QString& bank, const QString& stored) {
    const auto folder = store::pictureFolder(dataFolder, bank);
    if (!folder || stored.isEmpty()) return std::nullopt;
    const QFileInfo dir(*folder);
    const QFileInfo file(store::resolvePicturePath(dataFolder, stored));
    if (dir.isSymLink() || !dir.isDir() || file.isSymLink() || !file.isFile()) return std::nullopt;
    if (QFileInfo(file.absolutePath()).canonicalFilePath() != dir.canonicalFilePath()) return std::nullopt;
    return file.absoluteFilePath();
}

std::optional<UndoStep> deleteQuestion(const store::Bank& bank, const QString& dataFolder, qint64 rowid,
                                       const QString& id, QStringList& problems) {
    const auto removed = bank.remove(rowid, id);
    if (!removed) return std::nullopt;
    UndoStep step{UndoStep::Kind::Deleted, {*removed}, {}, -1};
    const QString& stored = removed->question.picture;
    const auto file = ownPictureFile(dataFolder, bank.name(), stored);
    if (!file || bank.pictureUsers(stored) > 0) return step;
    bool read = false;
    const QByteArray content = contentOf(*file, read);
    // A picture that cannot be read stays: deleting it could not be undone.
    if (!read || !QFile::remove(*file)) {
        problems << QStringLiteral("图片文件 %1 无法删除,它留在原处。").arg(native(*file));
        return step;
    }
    step.pictures << PictureCopy{*file, content};
    return step;
}

QList<qint64> undo(const store::Bank& bank, const UndoStep& step, QStringList& problems) {
    const QList<qint64> rowids = bank.restore(step.rows);
    for (const PictureCopy& copy : step.pictures) {
        const QFileInfo now(copy.file);
        if (!copy.content) {
            // A picture that came with the overwrite goes with it, unless a
            // row names it now.
            const QString stored = store::storedPicturePath(bank.name(), now.fileName());
            if (now.isFile() && bank.pictureUsers(stored) == 0 && !QFile::remove(copy.file))
                problems << QStringLiteral("图片文件 %1 无法删除。").arg(native(copy.file));
            continue;
        }
        if (step.kind == UndoStep::Kind::Deleted && (now.exists() || now.isSymLink())) {
            bool read = false;
            if (contentOf(copy.file, read) == *copy.content && read) continue;
            problems << QStringLiteral("图片文件 %1 已被另一张图片占用,原来的图片没有恢复。").arg(native(copy.file));
            continue;
        }
        if (now.isSymLink() || !writeWhole(copy.file, *copy.content))
            problems << QStringLiteral("无法恢复图片文件 %1。").arg(native(copy.file));
    }
    return rowids;
}

}  // namespace authoring
