#include <gtest/gtest.h>

#include "core/routines.h"

namespace orvo {
namespace {

struct PopCase {
    const char* list;
    const char* item;
    const char* rest;
};

TEST(PopListItem, TakesTheTextUpToTheFirstCommaAndLeavesTheRest) {
    const PopCase cases[] = {
        {"a,b,c", "a", "b,c"},
        {"abc", "abc", ""},
        {",x", "", "x"},
        {"a,", "a", ""},
        {"", "", ""},
        {" a , b", " a ", " b"},  // nothing is trimmed
        {",,FInterID", "", ",FInterID"},
        {"中文,资料", "中文", "资料"},
    };
    for (const PopCase& c : cases) {
        std::string list = c.list;
        EXPECT_EQ(PopListItem(list), c.item) << "list \"" << c.list << "\"";
        EXPECT_EQ(list, c.rest) << "list \"" << c.list << "\"";
    }
}

TEST(PopListItem, RepeatedPopsWalkTheWholeList) {
    std::string list = "t_Item,,t_Unit";
    std::vector<std::string> items;
    while (!list.empty()) items.push_back(PopListItem(list));
    EXPECT_EQ(items, (std::vector<std::string>{"t_Item", "", "t_Unit"}));
}

}  // namespace
}  // namespace orvo
