// Storing recognised questions: the bank's next free IDs, their pictures in
// the bank's picture folder, all in one transaction.

#include "authoring/logic/textimport.h"

#include <QFile>
#include <QTemporaryDir>

#include "authoring/logic/pictures.h"
#include "store/backup.h"
#include "store/paths.h"

namespace authoring {

void backupBeforeEmptying(const store::Bank& bank) {
    // Emptying a bank is kept undoable by a copy of the whole database; when
    // the copy cannot be made, the bank is not emptied.
    store::backupDatabase(bank.database(), QStringLiteral("文本导入清空前"));
}

TextImportOutcome importQuestions(store::Catalogue catalogue, const QString& target, store::WriteMode mode,
                                  const QList<ImportQuestion>& questions, const QString& dataFolder) {
    const std::optional<store::Bank> bank = catalogue.open(target);
    if (!bank) throw SourceError(QStringLiteral("“%1”不是已有的题库").arg(target));
    bool withPictures = false;
    for (const ImportQuestion& q : questions)
        withPictures = withPictures || (q.importable() && !q.picture.data.isEmpty());
    if (withPictures) {
        if (const auto problem = store::pictureFolderProblem(bank->name()))
            throw SourceError(*problem + QStringLiteral(",题目中的图片无法保存,未导入任何题目。"));
    }
    if (mode == store::WriteMode::EmptyFirst) backupBeforeEmptying(*bank);

    // The pictures are written from files of their own, the way "插入图片"
    // writes a chosen one.
    QTemporaryDir scratch;
    if (withPictures && !scratch.isValid())
        throw SourceError(QStringLiteral("无法创建临时文件夹,图片无法保存,未导入任何题目。"));
    PictureFiles pictures(dataFolder, bank->name());
    TextImportOutcome outcome;
    try {
        store::BankWriter writer(*bank, mode);
        // Read inside the transaction, after the emptying: nobody can take
        // these numbers meanwhile.
        qint64 next = bank->nextId();
        for (const ImportQuestion& q : questions) {
            if (!q.importable()) continue;
            store::Question row = q.question;
            row.id = QString::number(next++);
            if (!q.picture.data.isEmpty()) {
                const QString source = scratch.filePath(row.id + q.pictureExtension);
                QFile file(source);
                if (!file.open(QIODevice::WriteOnly) || file.write(q.picture.data) != q.picture.data.size() ||
                    !file.flush())
                    throw SourceError(QStringLiteral("无法写入临时文件 %1,未导入任何题目。").arg(source));
                file.close();
                row.picture = pictures.insert(row.id, source);
                ++outcome.pictures;
            }
            writer.add(row);
            if (outcome.firstId.isEmpty()) outcome.firstId = row.id;
            outcome.lastId = row.id;
            ++outcome.count;
        }
        writer.commit();
    } catch (...) {
        pictures.restore();
        throw;
    }
    pictures.keep();
    return outcome;
}

}  // namespace authoring
