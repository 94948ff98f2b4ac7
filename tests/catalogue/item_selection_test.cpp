// The selection model without a form: the examples of the selection step
// and chains of prerequisites, one line per case.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "catalogue/item_selection.h"
#include "tests/support/default_items.h"

namespace orvo::test {
namespace {

using Rows = std::set<int>;

Rows ticked(const ItemSelection& model) {
    Rows rows;
    for (int row = 1; row <= model.count(); ++row)
        if (model.ticked(row)) rows.insert(row);
    return rows;
}

template <class Flag>
Rows flagged(const BaseItemArray& items, Flag flag) {
    Rows rows;
    for (int i = 1; i <= items.count(); ++i)
        if (items(i).*flag) rows.insert(i);
    return rows;
}

// Plays SCRIPT on MODEL: "+4" / "-4" the user ticks / unticks row 4,
// "all+", "sys-", "user+" the select boxes, "run" a propagation run,
// "reload" the catalogue loaded again (flags cleared first, as
// LoadBaseItems does), "commit" the summary's copy.
void play(ItemSelection& model, BaseItemArray& items, const std::string& script) {
    std::istringstream words(script);
    for (std::string word; words >> word;) {
        const bool on = word.back() == '+';
        if (word[0] == '+' || word[0] == '-')
            model.click(std::stoi(word.substr(1)), word[0] == '+');
        else if (word.starts_with("all"))
            model.chooseAll(on);
        else if (word.starts_with("sys"))
            model.chooseKind(true, on);
        else if (word.starts_with("user"))
            model.chooseKind(false, on);
        else if (word == "run")
            model.propagate();
        else if (word == "commit")
            model.commit();
        else if (word == "reload") {
            for (BaseItemInfo& item : items) item.Selected = item.Required = item.Propagated = 0;
            model.reload();
        } else
            FAIL() << "unknown step " << word;
    }
}

struct Case {
    const char* script;
    Rows ticked;
    Rows required;
    Rows selected;
};

// Default catalogue: 4 needs "8,9", 5 "4", 6 "9", 9 "8", 14 "1,4,10",
// 15 "3,4", 16 "4,12", 17 "2,4" (17 user-defined).
const Case kCases[] = {
    // The examples of the selection step.
    {"+4 run", {4, 8, 9}, {8, 9}, {4}},
    {"+4 run -8 run", {4, 8, 9}, {8, 9}, {4}},      // a Required row is ticked again
    {"+4 run -4 run", {}, {}, {}},                  // unticking releases the prerequisites
    {"+4 +4 -4 run", {}, {}, {}},                   // one run sees the last state
    {"+4 run -4 +6 run", {6, 8, 9}, {8, 9}, {6}},   // a shared prerequisite stays held
    {"+9 run +4 run -4 run", {8, 9}, {8}, {9}},     // the user's own tick of 9 stays
    {"+4 run reload -4 run", {8, 9}, {8}, {8, 9}},  // back from step 3: ticks become the choice
    // Chains: a prerequisite's prerequisites, whatever their positions.
    {"+5 run", {4, 5, 8, 9}, {4, 8, 9}, {5}},
    {"+5 run -5 run", {}, {}, {}},
    {"+14 run", {1, 4, 8, 9, 10, 14}, {1, 4, 8, 9, 10}, {14}},
    {"+6 run", {6, 8, 9}, {8, 9}, {6}},
    {"+5 +16 run -16 run", {4, 5, 8, 9}, {4, 8, 9}, {5}},  // held by an item at a lower position
    {"+16 +5 run -5 run", {4, 8, 9, 12, 16}, {4, 8, 9, 12}, {16}},
    {"+5 run -4 run", {4, 5, 8, 9}, {4, 8, 9}, {5}},
    // The select boxes choose as the user does, and are followed too.
    {"user+ run", {2, 4, 8, 9, 17}, {2, 4, 8, 9}, {17}},
    {"all+ run",
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
     {1, 2, 3, 4, 8, 9, 10, 12},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
    {"all+ run all- run", {}, {}, {}},
    {"+5 run sys- run", {}, {}, {}},
    {"+17 run user- run", {}, {}, {}},
    {"+5 run commit -5 run", {4, 8, 9}, {8, 9}, {4, 8, 9}},  // the summary's copy made them chosen
};

TEST(ItemSelection, TicksRequiredAndSelectedAfterEachScript) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.script);
        BaseItemArray items = defaultItems();
        ItemSelection model(items);
        play(model, items, c.script);
        EXPECT_EQ(ticked(model), c.ticked);
        EXPECT_EQ(flagged(items, &BaseItemInfo::Required), c.required);
        EXPECT_EQ(flagged(items, &BaseItemInfo::Selected), c.selected);
    }
}

// The picture follows the clicks on rows that were not Required; select
// boxes leave it; Propagated tells which items last pushed their needs.
TEST(ItemSelection, MarksPropagatedAndHolders) {
    BaseItemArray items = defaultItems();
    ItemSelection model(items);
    play(model, items, "+5 run -4 +9 run");
    EXPECT_EQ(model.mark(5), ClickMark::Ticked);
    EXPECT_EQ(model.mark(4), ClickMark::None);  // Required when clicked
    EXPECT_EQ(model.mark(9), ClickMark::None);
    EXPECT_EQ(flagged(items, &BaseItemInfo::Propagated), (Rows{4, 5, 9}));
    EXPECT_EQ(model.neededBy(4), 5);
    EXPECT_EQ(model.neededBy(8), 9);  // 9, chosen, comes before 4 in the walk
    EXPECT_EQ(model.neededBy(9), 4);
    EXPECT_EQ(model.neededBy(5), 0);
    play(model, items, "-5 run all+");
    EXPECT_EQ(model.mark(5), ClickMark::Unticked);
    EXPECT_EQ(model.mark(1), ClickMark::None);
    EXPECT_EQ(flagged(items, &BaseItemInfo::Propagated), (Rows{9}));
}

// Entries that name no position are passed over; cycles end; a reload to
// fewer or more rows keeps the ticks of the rows that stay.
TEST(ItemSelection, OddNeedsCyclesAndReloads) {
    BaseItemArray items = defaultItems();
    items(7).FBaseNeed = "x, 0,18, 3 ,2.5, 70000,";
    items(1).FBaseNeed = "1";
    items(2).FBaseNeed = "3";
    items(3).FBaseNeed = "2";
    EXPECT_EQ(ItemSelection::needsOf(items(7), 17), (std::vector<int>{3, 2}));
    ItemSelection model(items);
    play(model, items, "+7 +1 run");
    EXPECT_EQ(ticked(model), (Rows{1, 2, 3, 7}));
    EXPECT_EQ(flagged(items, &BaseItemInfo::Required), (Rows{1, 2, 3}));
    play(model, items, "-7 -1 run");
    EXPECT_EQ(ticked(model), (Rows{}));

    play(model, items, "+4 run");
    items.resize(8);
    play(model, items, "reload");
    EXPECT_EQ(ticked(model), (Rows{4, 8}));
    EXPECT_EQ(flagged(items, &BaseItemInfo::Required), (Rows{8}));  // 9 is gone
    items.resize(17);
    items(9).FBaseNeed = "8";
    play(model, items, "reload");
    EXPECT_EQ(ticked(model), (Rows{4, 8, 9}));  // 9 is back, and 4 needs it
    EXPECT_EQ(model.count(), 17);
}

}  // namespace
}  // namespace orvo::test
