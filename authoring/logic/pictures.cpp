/*
 * Puts pictures under a question's ID into a bank's folder in a way that can be undone until the
 * question is saved. insert() checks the source, writes a hidden part file and hands it to
 * writeOver(), which moves the old file aside and renames the part into place; renumber() reuses
 * that step. m_written records each target with its aside file, and keep() or restore() ends the
 * round by deleting the asides or moving them back. The renames depend on the hidden files lying
 * in the target's own folder.
 */
#include "authoring/logic/pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryFile>
#include <cstdio>

#include "platform/picturesize.h"
#include "store/paths.h"
#include "store/sharing.h"

namespace authoring {

namespace {

// kindOf() picks from this list by index, so the order matters; renumber() uses it to recognise
// the extensions that insert() gives.
const QStringList kStoredExtensions = {QStringLiteral(".jpg"), QStringLiteral(".png"), QStringLiteral(".bmp")};

// How a picture file is stored: the extension of its format, and whether it
// must be converted to PNG to get one of the three extensions.
struct PictureKind {
    QString ext;
    bool convert = false;
};

PictureKind kindOf(QImageReader& reader) {
    // The format is judged by the bytes, so a PNG named photo.jpg is stored as .png. An empty
    // `ext` in the result means that no picture was found.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return {};
    const QByteArray format = reader.format().toLower();
    if (format == "jpeg" || format == "jpg") return {kStoredExtensions[0]};
    if (format == "png") return {kStoredExtensions[1]};
    if (format == "bmp" || format == "dib") return {kStoredExtensions[2]};
    return {kStoredExtensions[1], true};
}

PictureKind pictureKind(const QString& file) {
    if (!QFileInfo(file).isFile()) return {};
    QImageReader reader(file);
    return kindOf(reader);
}

// True when the picture of `reader` (whose format is known) is of a size
// the picture box takes and decodes: a file whose first bytes only look like
// a picture is none.
bool decodes(QImageReader& reader) { return platform::acceptablePictureSize(reader.size()) && !reader.read().isNull(); }

// Puts `from` in the place of `to` in one step, replacing what `to` held.
bool replaceFile(const QString& from, const QString& to) {
    // QFile::rename() refuses an existing target, while rename() on POSIX systems replaces it
    // atomically within one file system.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A new, empty, hidden file "<folder>/.<stem>.XXXXXX<suffix>"; its path, or
// an empty text when it cannot be made.
QString reserveName(const QString& folder, const QString& stem, const QString& suffix) {
    QTemporaryFile file(folder + QStringLiteral("/.") + stem + QStringLiteral(".XXXXXX") + suffix);
    // The file must outlive the QTemporaryFile, because its presence is what holds the name for
    // the caller.
    file.setAutoRemove(false);
    if (!file.open()) return QString();
    return file.fileName();
}

bool copyContent(const QString& source, const QString& target) {
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) break;
        if (out.write(buffer.constData(), n) != n) return false;
    }
    // A write may fail as late as here or at the close, when buffered data goes out, so both are
    // checked before the copy counts as good.
    if (!out.flush()) return false;
    out.close();
    return out.error() == QFileDevice::NoError;
}

// Decodes a picture of another format and writes it as PNG (the first frame
// of an animation, as the picture box shows it).
void convertToPng(const QString& source, const QString& target) {
    QImageReader reader(source);
    reader.setDecideFormatFromContent(true);
    if (!platform::acceptablePictureSize(reader.size()))
        throw PictureError(QStringLiteral("图片“%1”过大或已损坏,图片未插入。").arg(QDir::toNativeSeparators(source)));
    const QImage image = reader.read();
    if (image.isNull())
        throw PictureError(QStringLiteral("无法读取图片“%1”(%2),图片未插入。")
                               .arg(QDir::toNativeSeparators(source), reader.errorString()));
    // The format is named because the target ends in .qed-part, from which Qt could not tell it.
    if (!image.save(target, "PNG"))
        throw PictureError(QStringLiteral("无法把图片写入 %1,图片未插入。").arg(QDir::toNativeSeparators(target)));
}

}  // namespace

QString storedPictureExtension(const QString& file) { return pictureKind(file).ext; }

QString storedPictureExtension(const QByteArray& data) {
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const PictureKind kind = kindOf(reader);
    return !kind.ext.isEmpty() && decodes(reader) ? kind.ext : QString();
}

bool isPictureFile(const QString& file) { return !pictureKind(file).ext.isEmpty(); }

PictureFiles::PictureFiles(QString programFolder, QString bank)
    : m_programFolder(std::move(programFolder)), m_bank(std::move(bank)) {}

// Neither keeps nor restores: an owner that calls neither before this leaves the written files and
// their asides in the folder.
PictureFiles::~PictureFiles() = default;

QString PictureFiles::folder() const { return QDir(m_programFolder).absoluteFilePath(m_bank); }

int PictureFiles::indexOf(const QString& file) const {
    for (int i = 0; i < m_written.size(); ++i)
        if (m_written[i].file == file) return i;
    return -1;
}

QString PictureFiles::insert(const QString& id, const QString& source) {
    if (const auto problem = store::pictureFolderProblem(m_bank))
        throw PictureError(*problem + QStringLiteral(",图片未插入。"));
    const PictureKind kind = pictureKind(source);
    if (kind.ext.isEmpty())
        throw PictureError(QStringLiteral("“%1”不是可以识别的图片文件(JPEG、PNG、BMP、GIF等),图片未插入。")
                               .arg(QDir::toNativeSeparators(source)));
    // A fresh reader decodes the whole picture once, since pictureKind() looked at its format
    // only. Nothing has been written yet, so a refusal here leaves the folder untouched.
    if (QImageReader reader(source); kindOf(reader).ext.isEmpty() || !decodes(reader))
        throw PictureError(QStringLiteral("图片“%1”过大或已损坏,图片未插入。").arg(QDir::toNativeSeparators(source)));
    const auto name = store::pictureFileName(id, kind.ext);
    if (!name) throw PictureError(QStringLiteral("题号“%1”不能用作图片文件的名称,图片未插入。").arg(id));
    const QString dir = folder();
    // A link in the folder's place would lead the picture anywhere, the
    // program's own folders included.
    if (QFileInfo(dir).isSymLink())
        throw PictureError(QStringLiteral("图片文件夹 %1 是一个链接,不是题库自己的文件夹,图片未插入。")
                               .arg(QDir::toNativeSeparators(dir)));
    if (!QFileInfo(dir).isDir() && !store::makeSharedPath(store::sharingReference(m_programFolder), dir))
        throw PictureError(QStringLiteral("无法创建图片文件夹 %1,图片未插入。").arg(QDir::toNativeSeparators(dir)));

    const QString target = QDir(dir).filePath(*name);
    const QString stored = store::storedPicturePath(m_bank, *name);
    // When the source is the target itself, there is nothing to copy and nothing is recorded for
    // restore(). A link at the target is excluded and goes on to checkReplaceable(), which refuses
    // it.
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isSymLink() &&
        existing.canonicalFilePath() == QFileInfo(source).canonicalFilePath())
        return stored;
    checkReplaceable(target);

    // The new content goes into a hidden file beside the target first, so
    // that a failed copy replaces nothing.
    const QString part = reserveName(dir, *name, QStringLiteral(".qed-part"));
    if (part.isEmpty())
        throw PictureError(QStringLiteral("无法在 %1 中写入图片,图片未插入。").arg(QDir::toNativeSeparators(dir)));
    try {
        if (kind.convert) {
            convertToPng(source, part);
        } else if (!copyContent(source, part)) {
            throw PictureError(QStringLiteral("无法把图片 %1 复制到 %2,图片未插入。")
                                   .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(target)));
        }
        // QTemporaryFile creates files that their owner alone can read, and a rename keeps those
        // rights, so they are widened before the file goes into place.
        QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                                        QFile::ReadGroup | QFile::ReadOther);
        store::shareLikeDatabase(m_programFolder, part);
        writeOver(part, target);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    return stored;
}

void PictureFiles::checkReplaceable(const QString& target) const {
    const QFileInfo info(target);
    // exists() follows links and is false for one that leads nowhere, so isSymLink() is asked as
    // well.
    if (!info.exists() && !info.isSymLink()) return;
    if (info.isSymLink() || !info.isFile() || !isPictureFile(target))
        throw PictureError(QStringLiteral("图片文件夹中已有文件 %1,它不是图片,为免覆盖它,图片未插入。")
                               .arg(QDir::toNativeSeparators(target)));
}

void PictureFiles::writeOver(const QString& part, const QString& target) {
    // Only the first write to a target moves the old file aside. With P0 in 12.jpg, inserting P1
    // and then P2 keeps P0 aside and overwrites P1, so restore() brings back P0.
    const bool first = indexOf(target) < 0;
    QString aside;
    if (first && QFileInfo::exists(target)) {
        aside = reserveName(QFileInfo(target).path(), QFileInfo(target).fileName(), QStringLiteral(".qed-old"));
        if (aside.isEmpty() || !replaceFile(target, aside)) {
            if (!aside.isEmpty()) QFile::remove(aside);
            throw PictureError(
                QStringLiteral("无法替换图片文件 %1,图片未插入。").arg(QDir::toNativeSeparators(target)));
        }
    }
    if (!replaceFile(part, target)) {
        // If the old file was moved aside, nothing bears the target's name at this point, so a
        // failed rename puts that file back.
        if (!aside.isEmpty()) replaceFile(aside, target);
        throw PictureError(QStringLiteral("无法把图片写入 %1,图片未插入。").arg(QDir::toNativeSeparators(target)));
    }
    if (first) m_written.append({target, aside});
}

QString PictureFiles::renumber(const QString& stored, const QString& fromId, const QString& toId) {
    const QString prefix = store::storedPicturePath(m_bank, fromId);
    if (!stored.startsWith(prefix)) return stored;
    // For fromId 12, a stored path ending in 12.jpg leaves ".jpg". For fromId 1 the same path
    // leaves "2.jpg", which is no known extension, so a longer ID is not mistaken for this one.
    const QString ext = stored.mid(prefix.size());
    if (!kStoredExtensions.contains(ext)) return stored;
    const QString from = QDir(folder()).filePath(fromId + ext);
    // Only a file recorded since the last keep() may be moved; a picture saved earlier under the
    // old ID stays where it is.
    if (indexOf(from) < 0 || !QFileInfo(from).isFile()) return stored;
    const auto name = store::pictureFileName(toId, ext);
    if (!name) return stored;
    const QString target = QDir(folder()).filePath(*name);
    checkReplaceable(target);
    writeOver(from, target);
    // What the old name held before the insert is not this question's: it
    // comes back (when it cannot, it stays in its hidden file).
    const Written old = m_written.takeAt(indexOf(from));
    if (!old.aside.isEmpty()) replaceFile(old.aside, from);
    return store::storedPicturePath(m_bank, *name);
}

QList<PictureCopy> PictureFiles::before() const {
    QList<PictureCopy> copies;
    for (const Written& w : m_written) {
        PictureCopy copy{w.file, std::nullopt};
        if (!w.aside.isEmpty()) {
            QFile aside(w.aside);
            // The content is set even when the aside cannot be read, since nullopt would mean that
            // there was no file.
            copy.content = aside.open(QIODevice::ReadOnly) ? aside.readAll() : QByteArray();
        }
        copies << copy;
    }
    return copies;
}

void PictureFiles::keep() {
    for (const Written& w : std::as_const(m_written))
        if (!w.aside.isEmpty()) QFile::remove(w.aside);
    m_written.clear();
}

QStringList PictureFiles::restore() {
    QStringList problems;
    for (auto it = m_written.crbegin(); it != m_written.crend(); ++it) {
        // A new file that has already gone counts as undone, so no problem is reported for it.
        const bool done = it->aside.isEmpty() ? (!QFileInfo::exists(it->file) || QFile::remove(it->file))
                                              : replaceFile(it->aside, it->file);
        if (done) continue;
        problems << (it->aside.isEmpty()
                         ? QStringLiteral("无法删除未保存的图片文件 %1。").arg(QDir::toNativeSeparators(it->file))
                         : QStringLiteral("无法恢复原来的图片文件 %1,它保存在 %2。")
                               .arg(QDir::toNativeSeparators(it->file), QDir::toNativeSeparators(it->aside)));
    }
    // Cleared even after failures, so the message is then what tells where an old picture still
    // lies aside.
    m_written.clear();
    return problems;
}

}  // namespace authoring
