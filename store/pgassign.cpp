// The assignments on the classroom server, in their own schema.

#include "store/pgassign.h"

#include "store/assignsql.h"
#include "store/database.h"
#include "store/serverschema.h"
#include "store/serversettings.h"

namespace store {

namespace server {

QStringList assignStatements() { return {}; }

}  // namespace server

std::unique_ptr<AssignmentStore> openAssignServer(const ServerSettings& server, const QString& password) {
    return std::make_unique<AssignSql>(std::make_unique<Database>(server, password));
}

}  // namespace store
