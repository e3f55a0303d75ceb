#include "practice/datamodule.h"

#include "platform/programfolder.h"

Tdm::Tdm() : store::DataModule(platform::dataFolder()) {}
