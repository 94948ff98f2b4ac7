// The C entry points: a QApplication for hosts without one, and no
// exception ever crossing into the host.
#include <QApplication>
#include <cstdlib>
#include <exception>
#include <string>

#include "face/orvo_base_ie.h"
#include "face/orvo_base_ie_face.h"

namespace {

bool hasText(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Whether Qt can open a window: a platform named outright (offscreen, a
// test's), or an X11 or Wayland display.
bool displayAvailable() { return hasText("QT_QPA_PLATFORM") || hasText("DISPLAY") || hasText("WAYLAND_DISPLAY"); }

// The host's QApplication, or one made for it that lives as long as the
// process (Qt allows one per process; ending it at unload would pull it
// from under windows the host may still show). False when the host runs a
// QCoreApplication without widgets, or there is no display.
bool ensureApplication() {
    if (QCoreApplication* existing = QCoreApplication::instance()) return qobject_cast<QApplication*>(existing);
    if (!displayAvailable()) return false;
    static int argc = 1;
    static char name[] = "OrvoBaseImpExp";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    return true;
}

template <class Call>
int run(Call&& call) {
    if (!ensureApplication()) return ORVOBASEIE_NO_DISPLAY;
    try {
        call(OrvoBaseIEpFace());
        return ORVOBASEIE_DONE;
    } catch (const std::exception&) {
        return ORVOBASEIE_FAILED;
    }
}

std::string text(const char* utf8) { return utf8 == nullptr ? std::string() : std::string(utf8); }

}  // namespace

extern "C" int OrvoBaseIE_Show(void) {
    return run([](OrvoBaseIEpFace face) { face.Show(); });
}

extern "C" int OrvoBaseIE_ShowByDefault(const char* source, const char* target) {
    return run([&](OrvoBaseIEpFace face) { face.ShowByDefault(text(source), text(target)); });
}
