#include "core/db/command.h"

namespace orvo::db {

Recordset Command::Execute(std::int64_t* recordsAffected) {
    if (connection_ == nullptr) throw errors::objectClosed("OrvoBaseImpExp.Command");
    return connection_->Execute(commandText_, recordsAffected);
}

}  // namespace orvo::db
