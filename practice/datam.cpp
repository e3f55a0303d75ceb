/*
 * Opens the store's data module on the program folder.
 */
#include "practice/datam.h"

#include "platform/programfolder.h"

Tdm::Tdm() : store::DataModule(platform::programFolder()) {}
