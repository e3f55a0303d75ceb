#include "authoring/logic/undo.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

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

// A picture's content waiting beside its place: written whole and synced
// to disk before anything is replaced, so that a full disk stops the undo
// before it changes anything.
struct Pending {
    QString file;   // where it goes
    QString part;   // the hidden file holding the content
    QString aside;  // what `file` held, moved away while the rows are put back
    bool placed = false;
};

// Writes `content` into a new hidden file beside `file` and syncs it; its
// path, or an empty text (nothing left behind) when that fails.
QString writePart(const QString& file, const QByteArray& content) {
    const QFileInfo info(file);
    QTemporaryFile out(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                       QStringLiteral(".XXXXXX.qed-part"));
    out.setAutoRemove(false);
    if (!out.open()) return QString();
    const bool written = out.write(content) == content.size() && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    if (written && out.error() == QFileDevice::NoError) return out.fileName();
    QFile::remove(out.fileName());
    return QString();
}

// The data folder of a bank's picture folder, which lies directly in it.
QString dataFolderOf(const QString& pictureFolder) { return QFileInfo(pictureFolder).absolutePath(); }

// Puts `from` in the place of `to` in one step, replacing what `to` held.
bool moveOver(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Takes the pictures of a failed undo back: each file as it was before.
void takeBack(QList<Pending>& pending) {
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (it->placed) {
            if (it->aside.isEmpty())
                QFile::remove(it->file);
            else
                moveOver(it->aside, it->file);
        }
        QFile::remove(it->part);
    }
    pending.clear();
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
    // First every picture to be put back is written in full beside its place,
    // then they take their places, then the rows come back. A picture that
    // cannot be written (a full disk) stops the undo with nothing changed,
    // and the step, with the only copy of the picture, stays to be undone.
    QList<Pending> pending;
    QStringList later;
    for (const PictureCopy& copy : step.pictures) {
        if (!copy.content) continue;
        const QFileInfo now(copy.file);
        if (step.kind == UndoStep::Kind::Deleted && (now.exists() || now.isSymLink())) {
            bool read = false;
            if (contentOf(copy.file, read) == *copy.content && read) continue;
            later << QStringLiteral("图片文件 %1 已被另一张图片占用,原来的图片没有恢复。").arg(native(copy.file));
            continue;
        }
        if (now.isSymLink()) {
            later << QStringLiteral("无法恢复图片文件 %1。").arg(native(copy.file));
            continue;
        }
        // The bank's folder is made again when it went meanwhile.
        const QString folder = now.absolutePath();
        const QString part =
            QFileInfo(folder).isDir() || store::makeSharedPath(store::sharingReference(dataFolderOf(folder)), folder)
                ? writePart(copy.file, *copy.content)
                : QString();
        if (part.isEmpty()) {
            takeBack(pending);
            throw PictureError(QStringLiteral("无法把图片写回 %1(磁盘空间不足或文件夹不能写入),"
                                              "没有撤销任何内容。请腾出空间后再撤销。")
                                   .arg(native(copy.file)));
        }
        pending << Pending{copy.file, part, {}, false};
    }
    for (Pending& p : pending) {
        if (QFileInfo::exists(p.file)) {
            const QFileInfo info(p.file);
            QTemporaryFile aside(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                 QStringLiteral(".XXXXXX.qed-old"));
            aside.setAutoRemove(false);
            if (aside.open()) p.aside = aside.fileName();
            if (p.aside.isEmpty() || !moveOver(p.file, p.aside)) {
                if (!p.aside.isEmpty()) QFile::remove(p.aside);
                p.aside.clear();
                takeBack(pending);
                throw PictureError(QStringLiteral("无法替换图片文件 %1,没有撤销任何内容。").arg(native(p.file)));
            }
        }
        p.placed = moveOver(p.part, p.file);
        if (p.placed) store::shareLikeDatabase(dataFolderOf(QFileInfo(p.file).absolutePath()), p.file);
        if (!p.placed) {
            if (!p.aside.isEmpty()) moveOver(p.aside, p.file);
            p.aside.clear();
            takeBack(pending);
            throw PictureError(QStringLiteral("无法把图片写回 %1,没有撤销任何内容。").arg(native(p.file)));
        }
    }
    QList<qint64> rowids;
    try {
        rowids = bank.restore(step.rows);
    } catch (...) {
        takeBack(pending);
        throw;
    }
    for (const Pending& p : std::as_const(pending))
        if (!p.aside.isEmpty()) QFile::remove(p.aside);

    for (const PictureCopy& copy : step.pictures) {
        if (copy.content) continue;
        // A picture that came with the overwrite goes with it, unless a row
        // names it now.
        const QFileInfo now(copy.file);
        const QString stored = store::storedPicturePath(bank.name(), now.fileName());
        if (now.isFile() && bank.pictureUsers(stored) == 0 && !QFile::remove(copy.file))
            problems << QStringLiteral("图片文件 %1 无法删除。").arg(native(copy.file));
    }
    problems << later;
    return rowids;
}

}  // namespace authoring
