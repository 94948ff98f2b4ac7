// The help file in a window of the component's own, for desktops without a
// CHM viewer: a text browser that reads the pages, the style sheet and the
// pictures out of the CHM file.
#pragma once

#include <string>

class QWidget;

namespace orvo {

// Opens the help file at PATH on its first page in a window of its own
// (objectName "frmHelp", not modal, deleted when closed) and returns at
// once; false, with nothing shown, when PATH cannot be read as a CHM file
// or has no first page. UI thread.
bool showBuiltInHelp(const std::string& path, QWidget* parent);

}  // namespace orvo
