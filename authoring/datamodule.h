#pragma once

#include <QString>

#include "platform/picture.h"
#include "store/datamodule.h"

/// The data module of qed: the one connection of the run, on data/tk.db
/// below the data folder, or on the server that server.ini of the data
/// folder names (platform/server.h). A database that cannot be opened is
/// kept as an error (openError(), naming the file or the server) so that the
/// picker still opens and can be closed.
class TDataModule12 : public store::DataModule {
public:
    /// Opens the database below platform::dataFolder().
    TDataModule12();
    /// Opens the database of the data folder `programFolder` (tests).
    explicit TDataModule12(const QString& programFolder);

private:
    // In the classroom mode the picture boxes show the server's pictures.
    platform::ServerPictureLookup m_pictureLookup{*this, platform::ServerPictureLookup::Order::LocalFirst};
};
