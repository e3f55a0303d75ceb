#include "platform/picture.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>

#include "platform/dialogs.h"
#include "platform/longtext.h"
#include "platform/picturesize.h"
#include "platform/programfolder.h"
#include "store/datamodule.h"
#include "store/paths.h"
#include "store/pictures.h"
#include "store/question.h"

namespace platform {

namespace {
// Every picture is shown stretched into 400 × 260; decoding at that size
// keeps a huge photograph from costing hundreds of megabytes.
const QSize kBox(400, 260);

// The data modules whose server is asked for pictures, each with its
// order; the one made last is asked.
struct Lookup {
    store::DataModule* dataModule;
    ServerPictureLookup::Order order;
    const ServerPictureLookup* owner;
};
QList<Lookup>& lookups() {
    static QList<Lookup> list;
    return list;
}

// The server's picture of `stored` as a cached file, or an empty text.
QString serverPicture(const QString& stored) {
    if (lookups().isEmpty() || !lookups().last().dataModule->isServer()) return QString();
    try {
        return store::PictureCache(lookups().last().dataModule->db(), store::defaultPictureCache()).file(stored);
    } catch (const store::DbError&) {
        // The server cannot be asked now: a copy in the program folder still shows.
        return QString();
    }
}
}  // namespace

ServerPictureLookup::ServerPictureLookup(store::DataModule& dataModule, Order order) {
    lookups().append({&dataModule, order, this});
}

ServerPictureLookup::~ServerPictureLookup() {
    lookups().removeIf([this](const Lookup& l) { return l.owner == this; });
}

QString storedPictureFile(const QString& stored) {
    const QString local = store::resolvePicturePath(dataFolder(), stored);
    const bool localFirst = !lookups().isEmpty() && lookups().last().order == ServerPictureLookup::Order::LocalFirst;
    if (localFirst && QFileInfo(local).isFile()) return local;
    const QString cached = serverPicture(stored);
    return cached.isEmpty() ? local : cached;
}

void fetchServerPictures(QList<store::Question>& questions) {
    for (store::Question& q : questions) {
        if (q.picture.isEmpty()) continue;
        if (const QString file = storedPictureFile(q.picture);
            file != store::resolvePicturePath(dataFolder(), q.picture))
            q.picture = file;
    }
}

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
    const QPixmap pixmap = loadPicture(storedPictureFile(stored));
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
