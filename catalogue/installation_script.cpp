#include "catalogue/installation_script.h"

#include "catalogue/texts.h"
#include "core/orvo_bie.h"
#include "core/text_file.h"

namespace orvo {

std::filesystem::path InstallationScriptPath() {
    return OrvoBIE::shared().AppFolder + catalogue::texts::kScriptFileName;
}

void writeInstallationScript(const std::filesystem::path& path) {
    namespace texts = catalogue::texts;
    TextWriter writer(path, TextWriter::Mode::Write);
    for (const char* line : texts::kScriptHead) writer.WriteLine(line);
    for (const char* values : texts::kDefaultRows) {
        writer.WriteLine(texts::kInsertHeader);
        writer.WriteLine(values);
        writer.WriteLine(texts::kGo);
    }
    for (const char* line : texts::kScriptTail) writer.WriteLine(line);
    writer.Close();
}

}  // namespace orvo
