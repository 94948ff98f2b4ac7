// One catalogue entry with its selection state: an element of the shared
// BaseItems array.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

struct BaseItemInfo {
    std::int16_t Selected = 0;  // flags: 0 or -1
    std::int16_t Required = 0;
    std::int16_t Propagated = 0;
    std::int16_t FInterID = 0;
    std::string FName;
    std::string FMaster;
    std::string FMasterAction;
    std::string FMasterIdtKey;
    std::string FMasterUserKey;
    std::string FSlave;
    std::string FSlaveAction;
    std::string FSlaveIdtKey;
    std::string FSlaveUserKey;
    std::string FBaseNeed;
    std::int16_t FSysFlag = 0;
};

// The catalogue entries, indexed from 1 like the grid's rows.
class BaseItemArray {
public:
    std::int16_t count() const { return static_cast<std::int16_t>(items_.size()); }
    // Element I (1..count()); std::out_of_range outside.
    BaseItemInfo& operator()(int i) { return items_.at(static_cast<std::size_t>(i - 1)); }
    const BaseItemInfo& operator()(int i) const { return items_.at(static_cast<std::size_t>(i - 1)); }
    void resize(std::int16_t count) { items_.resize(static_cast<std::size_t>(count < 0 ? 0 : count)); }
    void clear() { items_.clear(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<BaseItemInfo> items_;
};

}  // namespace orvo
