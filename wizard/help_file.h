// The component's help file "OrvoHelp.chm", opened with the desktop's CHM
// viewer from the wizard's Help button and F1.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace orvo {

// Starts a viewer for the help file at PATH and returns without waiting for
// it; false when no viewer could be started.
using HelpLauncher = std::function<bool(const std::string& path)>;

// Opens FOLDER + "OrvoHelp.chm" (FOLDER ends in "/") through
// launchHelpViewer, or in the built-in help window (help_viewer.h) when no
// viewer can be started, and returns at once. A missing file, or one that
// neither can show, is told to the user in one message box through the
// core's message service, naming the file and what to do. UI thread.
void openHelpFile(const std::string& folder, QWidget* parent);

// The same with LAUNCH in place of the desktop's viewer.
void openHelpFile(const std::string& folder, QWidget* parent, const HelpLauncher& launch);

// The desktop's launcher: the application that the desktop associates with
// CHM files, through the platform's desktop services (xdg-open) or xdg-open
// itself, when there is one; else xchm or kchmviewer found on PATH. Never
// blocks: the viewer runs detached.
bool launchHelpViewer(const std::string& path);

// Whether the user's desktop associates an application with CHM files
// (application/vnd.ms-htmlhelp, alias application/x-chm), as xdg-open finds
// it: a default or added association in a mimeapps.list of the XDG
// configuration and data folders, or an entry of an applications folder's
// mimeinfo.cache. Reads files only.
bool desktopHasChmViewer();

}  // namespace orvo
