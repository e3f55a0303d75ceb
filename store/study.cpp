#include "store/study.h"

#include <QCryptographicHash>

#include "store/sharing.h"

namespace store {

QString stemHash(const QString& stem) {
    const QByteArray digest = QCryptographicHash::hash(stem.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex());
}

QString studyPath(const QString& dataFolder) { return dataFolder + QStringLiteral("/data/study.db"); }

StudyStore::~StudyStore() = default;

std::unique_ptr<StudyStore> openStudyStore(const QString& dataFolder, StudySync sync) {
    const QString path = studyPath(dataFolder);
    auto store = openStudyFile(path, sync);
    // Made here (the file at the first start, its log at every start while
    // no other program has it open): the other users of a shared folder
    // write them too.
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        shareLikeDatabase(dataFolder, file);
    return store;
}

}  // namespace store
