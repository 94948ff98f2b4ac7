// A compiled help file read through chmlib, as the Linux viewers read it.
#pragma once

#include <chm_lib.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "resources/help/chm_file.h"

namespace orvo::help::test {

class ChmReader {
public:
    // Opens PATH; ok() is false when chmlib refuses it.
    explicit ChmReader(const std::string& path)
        : file_(chm_open(path.c_str()), chm_close), viewed_(CompiledHelp::open(path)) {}

    bool ok() const { return file_ != nullptr; }

    // Every name that chmlib's walk over the listing chunks yields.
    std::set<std::string> names() const {
        std::set<std::string> found;
        chm_enumerate(file_.get(), CHM_ENUMERATE_ALL, &ChmReader::collect, &found);
        return found;
    }

    // NAME's bytes as looked up through the index, or nothing when chmlib
    // does not find it or cannot read it whole: as the built-in viewer
    // reads them.
    std::optional<std::string> read(const std::string& name) const {
        return viewed_ ? viewed_->read(name) : std::nullopt;
    }

private:
    static int collect(chmFile*, chmUnitInfo* unit, void* context) {
        static_cast<std::set<std::string>*>(context)->insert(unit->path);
        return CHM_ENUMERATOR_CONTINUE;
    }

    std::unique_ptr<chmFile, void (*)(chmFile*)> file_;
    std::optional<CompiledHelp> viewed_;
};

}  // namespace orvo::help::test
