#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace store {
class DataModule;
struct Question;
}  // namespace store

namespace platform {

/// Loads a picture file (JPEG, PNG, BMP, GIF) for a 400 × 260 picture box.
/// Large pictures are decoded at no more than twice the box's size (never
/// enlarged). Returns a null pixmap when the file is missing, unreadable, no
/// picture, or absurdly large (a side over 20000 or over 100 million
/// pixels); never throws.
QPixmap loadPicture(const QString& file);

/// Shows a stored 图片 value in `box`: resolves it below the program folder
/// (both "\" and "/" separate) and loads it. On failure shows the box
/// "打开图片" + stored + "错误,请检查文件是否存在!" (success icon, OK) and
/// leaves `box` as it was. Returns true when a picture was shown.
bool showStoredPicture(QWidget* parent, QLabel* box, const QString& stored);

/// The file a stored 图片 value names: in the classroom mode the server's
/// picture of that name through the user's picture cache, or the file below
/// the data folder, in the order the program's ServerPictureLookup says;
/// the file below the data folder on a file.
QString storedPictureFile(const QString& stored);

/// In the classroom mode: the questions' 图片 values that the server has a
/// picture for become the cached files' paths (for a paper, which reads
/// files off the UI thread); the others stay as they are.
void fetchServerPictures(QList<store::Question>& questions);

/// While it exists (and no later one does), stored pictures are looked up
/// on the server of `dataModule` too (through store::PictureCache in
/// store::defaultPictureCache()); on a file it changes nothing. Each
/// program's data module holds one.
class ServerPictureLookup {
public:
    enum class Order {
        /// The practice program: the server's picture, else a copy in the
        /// program folder (what the PCs were given before).
        ServerFirst,
        /// The editor: its own picture folder, where "插入图片" writes
        /// before the save sends the picture to the server, else the
        /// server's (another teacher's picture).
        LocalFirst,
    };
    ServerPictureLookup(store::DataModule& dataModule, Order order);
    ~ServerPictureLookup();
    ServerPictureLookup(const ServerPictureLookup&) = delete;
    ServerPictureLookup& operator=(const ServerPictureLookup&) = delete;
};

}  // namespace platform
