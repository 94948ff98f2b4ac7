// orvobaseie: the component's headless command line. The forms will add
// the launcher's part (the wizard through Show and ShowByDefault) here.
#include <clocale>

#include "core/text_file.h"
#include "host/commands.h"

namespace {

// The component writes its text files in the locale's code set. Under the
// plain C locale no Chinese name could be written at all, so UTF-8 stands
// in for it.
void chooseLocale() {
    std::setlocale(LC_ALL, "");
    if (orvo::ansiCodeSet() == "ANSI_X3.4-1968") std::setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace

int main(int argc, char** argv) {
    chooseLocale();
    return orvo::host::runCommandLine(argc, argv);
}
