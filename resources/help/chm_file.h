// A compiled help file opened for reading through chmlib, for the built-in
// help viewer: its internal files by name, its first page, and its pages
// as UTF-8 whatever code page they were compiled in.
#pragma once

#include <memory>
#include <optional>
#include <string>

struct chmFile;

namespace orvo::help {

class CompiledHelp {
public:
    // Opens PATH; nothing when chmlib refuses it (missing, not a CHM file).
    static std::optional<CompiledHelp> open(const std::string& path);

    // The bytes of the internal file NAME ("/overview.html"), or nothing
    // when the file has none by that name or it cannot be read whole.
    std::optional<std::string> read(const std::string& name) const;
    // The first page as "#SYSTEM" names it, with a leading "/"; nothing
    // when the record is missing.
    std::optional<std::string> defaultTopic() const;
    // NAME read as text in UTF-8: a page that declares another charset in
    // its meta tag (the help's own pages say "gb2312") is converted from
    // it, with the declaration changed to utf-8; other files as stored.
    std::optional<std::string> readText(const std::string& name) const;

private:
    explicit CompiledHelp(chmFile* file);
    std::shared_ptr<chmFile> file_;
};

}  // namespace orvo::help
