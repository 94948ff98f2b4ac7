#include <utility>

#include "core/routines.h"

namespace orvo {

std::string PopListItem(std::string& list) {
    const auto comma = list.find(',');
    if (comma == std::string::npos) return std::exchange(list, std::string());
    std::string item = list.substr(0, comma);
    list.erase(0, comma + 1);
    return item;
}

}  // namespace orvo
