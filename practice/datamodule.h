#pragma once

#include "store/datamodule.h"

/// The data module of prxd: the one connection of the run, opened on
/// <program folder>/data/tk.db when created. A file that cannot be opened is
/// kept as an error (openError(), naming the file) so that the login still
/// opens.
class Tdm : public store::DataModule {
public:
    Tdm();
};
