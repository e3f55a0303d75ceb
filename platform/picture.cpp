#include "platform/picture.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>

#include "platform/dialogs.h"
#include "platform/longtext.h"
#include "platform/picturesize.h"
#include "platform/programfolder.h"
#include "store/paths.h"

namespace platform {

namespace {
// Every picture is shown stretched into 400 × 260; decoding at that size
// keeps a huge photograph from costing hundreds of megabytes.
const QSize kBox(400, 260);
}  // namespace

QPixmap loadPicture(const QString& file) {
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile() || !info.isReadable()) return QPixmap();
    QImageReader reader(file);
    reader.setAutoDetectImageFormat(true);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!acceptablePictureSize(size)) return QPixmap();
    // Only ever scale down: "expanding" a long thin strip to cover the box
    // would ask for an image of billions of pixels.
    const QSize decoded = size.scaled(kBox * 2, Qt::KeepAspectRatioByExpanding);
    if (decoded.width() < size.width() && decoded.height() < size.height()) reader.setScaledSize(decoded);
    const QImage image = reader.read();
    if (image.isNull()) return QPixmap();
    return QPixmap::fromImage(image);
}

bool showStoredPicture(QWidget* parent, QLabel* box, const QString& stored) {
    const QPixmap pixmap = loadPicture(store::resolvePicturePath(dataFolder(), stored));
    if (pixmap.isNull()) {
        // A stored path can be any length; the box names as much as it can show.
        messageBox(
            parent,
            QStringLiteral("打开图片") + shortened(stored, kPathChars) + QStringLiteral("错误,请检查文件是否存在!"),
            Icon::Success);
        return false;
    }
    box->setPixmap(pixmap);
    return true;
}

}  // namespace platform
