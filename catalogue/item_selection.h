// The choice of catalogue items and their prerequisites (FBaseNeed): one
// model for the wizard's grid, which only shows it, and for the command
// line, which only calls it. It works on the flags of a BaseItemArray
// (Selected, Required, Propagated) and keeps the grid's check column (the
// ticks) and state pictures (the marks) beside them.
//
// The rule, after every propagation run:
// - an item is Required when a selected item needs it, directly or through
//   the needs of other required items, to any depth: nothing is transferred
//   without what it refers to;
// - a row is ticked exactly when its item is Selected or Required, so a
//   Required row that the user unticks is ticked again, and unticking an
//   item unticks the prerequisites that only it held;
// - Propagated records whether an item last pushed its needs as required.
// Selected is the user's choice: the row's last click, or a select box.
// Not thread-safe; the wizard uses it on the user-interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base_item_info.h"

namespace orvo {

// The state picture of a row: the row's last click on an item that was
// not Required at that moment (Ticked: the open book, Unticked: the closed
// red book), or None before such a click.
enum class ClickMark { None, Ticked, Unticked };

class ItemSelection {
public:
    // ITEMS is not owned and must outlive the model; the model starts with
    // one unticked row per item and leaves the items' flags as they are
    // until it is used.
    explicit ItemSelection(BaseItemArray& items);

    // Takes the items anew after LoadBaseItems (which cleared their flags):
    // rows that existed keep their ticks and marks, new rows start
    // unticked, rows past the new count go. The ticked rows become the
    // selection, and the needs are propagated at once, so that every
    // ticked item holds its prerequisites again.
    void reload();

    int count() const { return static_cast<int>(ticks_.size()); }
    // ROW from 1 to count(); std::out_of_range outside.
    bool ticked(int row) const { return ticks_.at(index(row)); }
    ClickMark mark(int row) const { return marks_.at(index(row)); }
    // The item that first needed ROW in the last propagation run (selected
    // items in position order, then the items they made required), 0 when
    // ROW is not Required.
    int neededBy(int row) const { return holders_.at(index(row)); }

    // The user's click on the check box of ROW: the tick and Selected take
    // TICKED, and the mark follows unless the item is Required now. The
    // propagation waits for propagate(). A row outside 1..count() is
    // ignored.
    void click(int row, bool ticked);
    // The select boxes: every row, or the rows of one kind (FSysFlag
    // non-zero: SYSTEM), take TICKED as the user's choice, marks unchanged.
    void chooseAll(bool ticked);
    void chooseKind(bool system, bool ticked);

    // PropagateAllNeeds: Required, Propagated and the ticks from the current
    // selection by the rule above. An FBaseNeed entry that does not name a
    // position 1..count() is passed over.
    void propagate();

    // The summary's copy of the ticks into Selected, which the transfer
    // reads.
    void commit();

    // The positions that ITEM's FBaseNeed names among COUNT items, in its
    // order: comma-separated entries, each read as a 16-bit number with
    // blanks around it allowed and a fraction rounded half to even.
    static std::vector<int> needsOf(const BaseItemInfo& item, int count);

private:
    std::size_t index(int row) const { return static_cast<std::size_t>(row - 1); }
    void choose(int row, bool ticked);

    BaseItemArray& items_;
    std::vector<bool> ticks_;
    std::vector<ClickMark> marks_;
    std::vector<int> holders_;
};

}  // namespace orvo
