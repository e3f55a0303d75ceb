#include "store/datamodule.h"

#include "store/paths.h"

namespace store {

DataModule::DataModule(const QString& dataFolder) : m_path(databasePath(dataFolder)), m_dataFolder(dataFolder) {
    try {
        m_db.emplace(m_path);
    } catch (const DbError& e) {
        m_openError = e.message();
    }
}

DataModule::~DataModule() = default;

Database& DataModule::db() {
    if (!m_db) throw DbError(m_openError);
    return *m_db;
}

}  // namespace store
