#pragma once

#include "platform/picture.h"
#include "store/datamodule.h"

/// The data module of prxd: the one connection of the run, opened when
/// created on <data folder>/data/tk.db, or on the server that server.ini of
/// the data folder names (platform/server.h). A database that cannot be
/// opened is kept as an error (openError(), naming the file or the server)
/// so that the login still opens.
class Tdm : public store::DataModule {
public:
    Tdm();

private:
    // In the classroom mode the picture boxes show the server's pictures.
    platform::ServerPictureLookup m_pictureLookup{*this, platform::ServerPictureLookup::Order::ServerFirst};
};
