#pragma once

#include "store/datamodule.h"

class QWidget;

/// The data module of prxd: the one connection of the run, opened on
/// <program folder>/data/tk.db when created. A file that cannot be opened is
/// kept as an error (see reportOpenError) so that the login still opens.
class Tdm : public store::DataModule {
public:
    Tdm();

    /// Shows why the database could not be opened (the message names the
    /// file); does nothing when it is open.
    void reportOpenError(QWidget* parent) const;
};
