/*
 * Copies all banks, their questions and the results table from one database into another, and
 * carries pictures between a local folder and a server when asked. All changes to the target run
 * in one transaction: names are checked first, then come the bank tables, the results and the
 * pictures. Database writes vanish with an uncommitted transaction, but files on disk do not, so a
 * separate writer remembers what it put there and undoes it unless told to keep it. That is why
 * the commit must come before the keep.
 */
#include "store/copy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <optional>
#include <tuple>

#include "store/bank.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/dialect.h"
#include "store/engine.h"
#include "store/paths.h"
#include "store/pictures.h"
#include "store/results.h"

namespace store {

QString pictureFolderOf(const QString& databaseFile) {
    const QFileInfo info(databaseFile);
    QDir folder = info.absoluteDir();
    if (folder.dirName() == u"data") folder.cdUp();
    return folder.absolutePath();
}

namespace {

// Every regular file below a bank's picture folder (links are not
// followed, hidden files such as the editor's kept-aside ones are left
// out), with its path inside the folder.
QList<std::pair<QString, QString>> pictureFiles(const QString& folder) {
    QList<std::pair<QString, QString>> files;
    // A bank without a picture folder, or whose folder is itself a link, gives an empty list, not
    // an error.
    if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink()) return files;
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        files.append({path, base.relativeFilePath(path)});
    }
    // Directory iteration has no fixed order; sorting by path makes repeated runs store and report
    // pictures in the same sequence.
    std::sort(files.begin(), files.end());
    return files;
}

// The server's pictures of the copied banks, written into `folder` (all or
// nothing: the files written are removed again on an error, also one that
// comes after).
class PictureWriter {
public:
    explicit PictureWriter(QString folder) : m_folder(std::move(folder)) {}
    // Files go first, then the folders, deepest first, because rmdir() removes only empty folders.
    // A folder that has meanwhile received other files therefore stays.
    ~PictureWriter() {
        if (m_done) return;
        for (const QString& file : std::as_const(m_written)) QFile::remove(file);
        for (auto it = m_made.crbegin(); it != m_made.crend(); ++it) QDir().rmdir(*it);
    }
    // The target of `name` of `bank`, or why there is none.
    std::optional<QString> target(const QString& bank, const QString& name, QString& why) const {
        if (const auto problem = pictureFolderProblem(bank)) {
            why = *problem;
            return std::nullopt;
        }
        // Through a linked bank folder the files would land outside `m_folder`.
        if (QFileInfo(QDir(m_folder).filePath(bank)).isSymLink()) {
            why = QStringLiteral("目标中的图片文件夹是一个链接");
            return std::nullopt;
        }
        // The joined path must split back into the same bank and name, otherwise the written file
        // would not count as that bank's picture.
        if (picturePlace(bank + QLatin1Char('/') + name) != PicturePlace{bank, name}) {
            why = QStringLiteral("名称不能作为文件名");
            return std::nullopt;
        }
        return QDir(m_folder).filePath(bank + QLatin1Char('/') + name);
    }
    void write(const QString& path, const QByteArray& data) {
        const QString folder = QFileInfo(path).absolutePath();
        // Collects the folders that mkpath() is about to make, outermost first. With /p present
        // and /p/math/a/1.png to write, this gives /p/math, /p/math/a; the destructor walks it
        // backwards.
        QStringList missing;
        for (QDir d(folder); !d.exists(); d.setPath(QFileInfo(d.absolutePath()).absolutePath()))
            missing.prepend(d.absolutePath());
        if (!QDir().mkpath(folder))
            throw DbError(QStringLiteral("无法建立文件夹 %1").arg(QDir::toNativeSeparators(folder)));
        // Noted before the file is written, so that a failed write still has its new folders
        // removed.
        m_made << missing;
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure
        // leaves no half picture under `path`. The path is noted only after that, which keeps the
        // destructor to files written here.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            throw DbError(
                QStringLiteral("无法写入图片 %1(%2)").arg(QDir::toNativeSeparators(path), file.errorString()));
        m_written << path;
    }
    void keep() { m_done = true; }

private:
    QString m_folder;
    QStringList m_written;
    QStringList m_made;
    bool m_done = false;
};

}  // namespace

// `from` is only read. Any DbError leaves before the commit, so the target keeps none of the
// copied banks, results or pictures.
CopyReport copyDatabase(Database& from, Database& to, const std::function<void(const QString& bank)>& progress,
                        const CopyPictures& pictures) {
    const QStringList banks = Catalogue(from).banks();
    const Dialect& target = to.dialect();
    Transaction transaction(to);
    if (const QString lock = target.lockCatalogue(); !lock.isEmpty()) to.exec(lock);

    // Every name is checked before the first bank is made.
    const Catalogue existing(to);
    const int limit = target.maxNameBytes();
    // createBankTable() checks nothing, so the checks are made here. The limit counts UTF-8 bytes,
    // not characters: a name of five common Chinese characters takes 15. A limit of 0 or less
    // means none.
    for (const QString& bank : banks) {
        if (limit > 0 && bank.toUtf8().size() > limit)
            throw DbError(QStringLiteral("题库“%1”的名称有 %2 个字节,服务器最多只能保存 %3 个字节的名称。"
                                         "请先在出题端把它导出,换一个短一些的名称再导入。")
                              .arg(bank)
                              .arg(bank.toUtf8().size())
                              .arg(limit));
        // find() also matches other letter case and Unicode forms, so a bank `MATH` in the target
        // stops the copy of `math`.
        if (const auto there = existing.find(bank))
            throw DbError(QStringLiteral("目标中已有题库“%1”,没有复制任何内容。").arg(*there));
    }

    CopyReport report;
    for (const QString& bank : banks) {
        if (progress) progress(bank);
        const QString table = target.table(bank);
        // The name is taken over unchanged, not composed as create() does, so that the results
        // copied below still name their bank.
        createBankTable(to, bank);
        BankReader rows{Bank(from, bank)};
        const auto insert = to.bulkInsert(table, columnNames());
        QStringList values;
        while (rows.next()) {
            values.clear();
            // Values are matched to columns by position, so kColumns and columnNames() must keep
            // the same order.
            for (const Column column : kColumns)
                values << (column == Column::Id ? target.storedId(rows.text(column)) : rows.text(column));
            insert->add(values);
            ++report.questions;
        }
        insert->finish();
        ++report.banks;
    }

    Statement results = from.prepare(QStringLiteral("SELECT * FROM ") +
                                     from.dialect().ownTable(QStringLiteral("list")) + from.dialect().tableOrder());
    // Columns are found by name, so their order in the source table does not matter and extra ones
    // are ignored. A missing one ends the copy before any result is added.
    QList<int> at;
    for (const QString& column : resultColumns()) {
        at << results.columnIndex(column);
        if (at.last() < 0) throw DbError(QStringLiteral("表 list 缺少列“%1”").arg(column));
    }
    const auto insert = to.bulkInsert(target.ownTable(QStringLiteral("list")), resultColumns());
    QStringList values;
    while (results.step()) {
        values.clear();
        for (const int index : std::as_const(at)) values << results.text(index);
        insert->add(values);
        ++report.results;
    }
    insert->finish();

    // The picture folders: into the server within its transaction, out of it
    // into files that go again when anything fails.
    std::optional<PictureWriter> written;
    // With a folder to read and a server as target, pictures go in; otherwise, with a folder to
    // write and a server as source, they go out. Between two database files neither branch runs.
    if (!pictures.from.isEmpty() && target.isServer()) {
        const ServerPictures into(to);
        for (const QString& bank : banks) {
            if (pictureFolderProblem(bank)) continue;
            for (const auto& [path, name] : pictureFiles(QDir(pictures.from).filePath(bank))) {
                QFile file(path);
                // The size is tested before reading, so that an oversized file is never loaded
                // into memory.
                if (file.size() > kMaxServerPictureBytes) {
                    // A dummy array one byte over the limit fetches the usual message for
                    // oversized pictures. The result is dereferenced unchecked, so
                    // serverPictureProblem() must refuse that size.
                    report.skippedPictures << QStringLiteral("%1:%2").arg(
                        QDir::toNativeSeparators(path),
                        *serverPictureProblem(QByteArray(kMaxServerPictureBytes + 1, 'x')));
                    continue;
                }
                if (!file.open(QIODevice::ReadOnly))
                    throw DbError(
                        QStringLiteral("无法读取图片 %1(%2)").arg(QDir::toNativeSeparators(path), file.errorString()));
                const QByteArray data = file.readAll();
                if (const auto problem = serverPictureProblem(data)) {
                    report.skippedPictures << QStringLiteral("%1:%2").arg(QDir::toNativeSeparators(path), *problem);
                    continue;
                }
                into.put(bank, QDir::fromNativeSeparators(name), data);
                ++report.pictures;
            }
        }
    } else if (!pictures.to.isEmpty() && from.dialect().isServer()) {
        const ServerPictures out(from);
        written.emplace(pictures.to);
        // Targets are all worked out before the first file is written. An unusable name only skips
        // its picture, while an occupied target ends the whole copy.
        QList<std::tuple<QString, QString, QString>> files;  // bank, name, target
        for (const QString& bank : banks) {
            for (const QString& name : out.names(bank)) {
                QString why;
                const auto path = written->target(bank, name, why);
                if (!path) {
                    report.skippedPictures << QStringLiteral("%1\\%2:%3").arg(bank, name, why);
                    continue;
                }
                // exists() follows links and is false for one that points nowhere, hence the
                // second test.
                if (QFileInfo::exists(*path) || QFileInfo(*path).isSymLink())
                    throw DbError(QStringLiteral("%1 已经存在:不会覆盖已有的文件,没有复制任何内容。")
                                      .arg(QDir::toNativeSeparators(*path)));
                files.append({bank, name, *path});
            }
        }
        for (const auto& [bank, name, path] : files) {
            const auto hash = out.hash(bank, name);
            const auto data = hash ? out.content(*hash) : std::nullopt;
            if (!data) continue;  // deleted meanwhile
            written->write(path, *data);
            ++report.pictures;
        }
    }
    // If the commit throws, keep() is not reached and the destructor of `written` removes the
    // exported files.
    transaction.commit();
    if (written) written->keep();
    return report;
}

}  // namespace store
