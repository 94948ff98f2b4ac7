/* The component's plain C entry points, for hosts that load
 * libOrvoBaseImpExp.so at run time (dlopen + dlsym). Strings are UTF-8.
 * Call them on the thread that runs (or will run) the host's Qt user
 * interface; when the host has no QApplication the component makes one,
 * which lives as long as the process. While the wizard is open its
 * messages are Qt message boxes. Each returns when the wizard, and the
 * progress dialog that its Finish opens, have closed. */
#ifndef ORVO_BASE_IE_H
#define ORVO_BASE_IE_H

#include "face/export.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ORVOBASEIE_DONE = 0,      /* the wizard was shown (or a connection failure was shown) */
    ORVOBASEIE_FAILED = 1,    /* the call failed (the wizard could not load) */
    ORVOBASEIE_NO_DISPLAY = 2 /* no QApplication and no display to make one on */
};

/* OrvoBaseIEpFace::Show. */
ORVO_FACE_API int OrvoBaseIE_Show(void);
typedef int (*OrvoBaseIE_ShowFunction)(void);

/* OrvoBaseIEpFace::ShowByDefault with the source's and the target's
 * connection strings; a null pointer counts as an empty string. */
ORVO_FACE_API int OrvoBaseIE_ShowByDefault(const char* source, const char* target);
typedef int (*OrvoBaseIE_ShowByDefaultFunction)(const char* source, const char* target);

#ifdef __cplusplus
}
#endif

#endif
