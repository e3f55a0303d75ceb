/*
 * Gives the base module the data folder and the server connection looked up from it.
 */
#include "practice/datamodule.h"

#include "platform/programfolder.h"
#include "platform/server.h"

Tdm::Tdm() : store::DataModule(platform::dataFolder(), platform::serverConnect(platform::dataFolder())) {}
