/*
 * Opens the authoring database for a data folder, passing along the server connection found there.
 */
#include "authoring/datamodule.h"

#include "platform/programfolder.h"
#include "platform/server.h"

TDataModule12::TDataModule12() : TDataModule12(platform::dataFolder()) {}

TDataModule12::TDataModule12(const QString& programFolder)
    : store::DataModule(programFolder, platform::serverConnect(programFolder)) {}
