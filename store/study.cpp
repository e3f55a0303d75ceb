#include "store/study.h"

#include <QCryptographicHash>

namespace store {

QString stemHash(const QString& stem) {
    const QByteArray digest = QCryptographicHash::hash(stem.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex());
}

QString studyPath(const QString& dataFolder) { return dataFolder + QStringLiteral("/data/study.db"); }

StudyStore::~StudyStore() = default;

std::unique_ptr<StudyStore> openStudyStore(const QString& dataFolder, StudySync sync) {
    return openStudyFile(studyPath(dataFolder), sync);
}

}  // namespace store
