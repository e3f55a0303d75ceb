/*
 * Opens the authoring database below the program folder, with no server connection passed.
 */
#include "authoring/dm.h"

#include "platform/programfolder.h"

TDataModule12::TDataModule12() : TDataModule12(platform::programFolder()) {}

TDataModule12::TDataModule12(const QString& programFolder) : store::DataModule(programFolder) {}
