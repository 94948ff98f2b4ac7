// A user's way through the wizard and the progress dialog, driven through
// the controls' names while the two windows run modally: Next through
// steps 0 to 5 with the connection boxes filled, a transfer mode picked and
// grid rows ticked, then Finish and OK at the end of the run, or Cancel.
// Used by the whole-run test and the screenshots; knows the forms only by
// their controls' object names, so it drives a wizard linked in or one
// inside the shared library alike.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace orvo::test {

// One side's boxes as the user fills them on step 1 or step 2.
struct ConnectionEntry {
    std::string server;    // typed into cbServer(i)
    std::string database;  // picked from the list that cmdRefresh(i) fills
    std::string user;
    std::string password;
};

struct UserRun {
    ConnectionEntry source;
    ConnectionEntry target;
    std::string mode = "opReplace";  // the option button clicked on step 3
    std::vector<int> ticks;          // the grid rows ticked on step 4, from 1
    bool finish = true;              // Finish on step 5; false: Cancel there

    // Called with the wizard when STEP is on view and the user has done
    // its part, before Next (on step 5: before Finish or Cancel).
    std::function<void(QWidget& wizard, int step)> stepDone;
    // Called with the progress dialog once its run has ended, before OK.
    std::function<void(QWidget& dialog)> runEnded;
};

// Runs START, which must show the wizard modally and return once it has
// closed (as Show does), while a watcher on the event loop drives the
// windows that open: the wizard as RUN says, then the progress dialog until
// its run ends. Never blocks the windows' own loops. Returns what did not
// go as the user meant, empty when the run went through: a step that Next
// did not reach (the wizard is then cancelled), a missing control, a
// message box (recorded and closed with its default button), a progress
// dialog whose end was never seen. GUI thread only.
std::vector<std::string> driveUserRun(const UserRun& run, const std::function<void()>& start);

// The wizard's step on view: the index of its enabled panel, or -1.
int stepOnView(const QWidget& wizard);

}  // namespace orvo::test
