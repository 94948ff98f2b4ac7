#include "core/db/command.h"

namespace orvo::db {

Recordset Command::Execute() {
    if (connection_ == nullptr) throw errors::objectClosed("OrvoBaseImpExp.Command");
    return connection_->Execute(commandText_);
}

}  // namespace orvo::db
