// The default catalogue's items as positions and needs, without a
// database: 4 needs "8,9", 5 "4", 6 "9", 9 "8", 14 "1,4,10", 15 "3,4",
// 16 "4,12", 17 "2,4". Item 17 is user-defined here (FSysFlag 0), so that
// both kinds occur; the names are "item1" ... "item17".
#pragma once

#include <string>

#include "core/base_item_info.h"

namespace orvo::test {

inline BaseItemArray defaultItems() {
    const char* needs[] = {"", "", "", "8,9", "4", "9", "", "", "8", "", "", "", "", "1,4,10", "3,4", "4,12", "2,4"};
    BaseItemArray items;
    items.resize(17);
    for (int i = 1; i <= 17; ++i) {
        items(i).FInterID = static_cast<std::int16_t>(i);
        items(i).FName = "item" + std::to_string(i);
        items(i).FBaseNeed = needs[i - 1];
        items(i).FSysFlag = i == 17 ? 0 : 1;
    }
    return items;
}

}  // namespace orvo::test
