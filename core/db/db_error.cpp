#include "core/db/db_error.h"

namespace orvo::db::errors {

DbError objectClosed(const std::string& source) { return DbError(3704, "对象关闭时，不允许操作。", source); }

DbError objectOpen(const std::string& source) { return DbError(3705, "对象打开时，不允许操作。", source); }

DbError noCurrentRecord(const std::string& source) {
    return DbError(3021,
                   "BOF 或 EOF 中有一个是“真”，或者当前的记录已被删除，"
                   "所需的操作要求一个当前的记录。",
                   source);
}

DbError itemNotFound(const std::string& source) {
    return DbError(3265, "在对应所需名称或序数的集合中，未找到项目。", source);
}

}  // namespace orvo::db::errors
