// What the component's shared library shows to its hosts: only what is
// marked here; everything else in it is hidden.
#pragma once

#define ORVO_FACE_API __attribute__((visibility("default")))
