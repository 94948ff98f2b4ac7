// A compiled help file read through chmlib, as the Linux viewers read it.
#pragma once

#include <chm_lib.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace orvo::help::test {

class ChmReader {
public:
    // Opens PATH; ok() is false when chmlib refuses it.
    explicit ChmReader(const std::string& path) : file_(chm_open(path.c_str()), chm_close) {}

    bool ok() const { return file_ != nullptr; }

    // Every name that chmlib's walk over the listing chunks yields.
    std::set<std::string> names() const {
        std::set<std::string> found;
        chm_enumerate(file_.get(), CHM_ENUMERATE_ALL, &ChmReader::collect, &found);
        return found;
    }

    // NAME's bytes as looked up through the index, or nothing when chmlib
    // does not find it or cannot read it whole.
    std::optional<std::string> read(const std::string& name) const {
        chmUnitInfo unit{};
        if (chm_resolve_object(file_.get(), name.c_str(), &unit) != CHM_RESOLVE_SUCCESS) return std::nullopt;
        std::string bytes(unit.length, '\0');
        if (unit.length == 0) return bytes;
        auto* buffer = reinterpret_cast<unsigned char*>(bytes.data());
        if (chm_retrieve_object(file_.get(), &unit, buffer, 0, static_cast<LONGINT64>(unit.length)) !=
            static_cast<LONGINT64>(unit.length))
            return std::nullopt;
        return bytes;
    }

private:
    static int collect(chmFile*, chmUnitInfo* unit, void* context) {
        static_cast<std::set<std::string>*>(context)->insert(unit->path);
        return CHM_ENUMERATOR_CONTINUE;
    }

    std::unique_ptr<chmFile, void (*)(chmFile*)> file_;
};

}  // namespace orvo::help::test
