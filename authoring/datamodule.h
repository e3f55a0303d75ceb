#pragma once

#include "store/datamodule.h"

#include <QString>

/// The data module of qed: the one connection of the run, on data/tk.db
/// below the program folder. A file that cannot be opened is kept as an
/// error (openError(), naming the file) so that the picker still opens and
/// can be closed.
class TDataModule12 : public store::DataModule {
public:
    /// Opens the database below platform::dataFolder().
    TDataModule12();
    /// Opens the database below `programFolder` (tests).
    explicit TDataModule12(const QString& programFolder);
};
