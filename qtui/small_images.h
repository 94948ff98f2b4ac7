// The pictures of the forms, drawn by the program at first use: the status
// list's small images and the database picture of the progress dialog.
#pragma once

#include <QImage>

namespace orvo::qtui {

inline constexpr int kSmallImageSize = 16;

// The image list of the status list (16 x 16), by index from 1: 1 "ExecIng"
// (running), 2 "ExecOK" (done), 3 "ExecFail" (failed), 4 "lt" (not used by
// the run). Throws std::out_of_range for any other index. GUI thread only.
QImage smallImage(int index);

// A database drawn as a cylinder, 27 x 35 pixels.
QImage databasePicture();

}  // namespace orvo::qtui
