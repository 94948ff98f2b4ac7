#include "catalogue/installation_script.h"

#include <fstream>
#include <iterator>

#include "tests/catalogue/catalogue_fixture.h"

namespace orvo::test {
namespace {

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(CatalogueTest, TheInstallationScriptIsWrittenByteForByteInTheAnsiCodePage) {
    const auto path = folder.path() / "script.sql";
    writeInstallationScript(path);
    EXPECT_EQ(bytesOf(path), bytesOf(sourcePath("tests/fixtures/catalogue/t_SysBaseImpExp.sql")));
    EXPECT_EQ(InstallationScriptPath(), folder.path() / "t_SysBaseImpExp~.tmp");
}

}  // namespace
}  // namespace orvo::test
