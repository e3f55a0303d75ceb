#include "authoring/dm.h"

#include "platform/programfolder.h"

#include <QDir>

TDataModule12::TDataModule12() : TDataModule12(platform::programFolder()) {}

TDataModule12::TDataModule12(const QString& programFolder) : store::DataModule(programFolder) {}

QString TDataModule12::openMessage() const {
    if (isOpen()) return {};
    const QString error = openError();
    const QString file = QDir::toNativeSeparators(path());
    // The author must learn which file failed even when the database's own
    // text does not say it.
    if (error.contains(path()) || error.contains(file)) return error;
    return QStringLiteral("无法打开数据库文件 %1:\n%2").arg(file, error);
}
