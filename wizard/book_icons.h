// The grid's state pictures of step 4, drawn rather than shipped: icon
// resource 101, a closed red book (an untick), and 102, an open book (a
// tick), each with a 32 x 32 and a 16 x 16 picture.
#pragma once

#include <QIcon>

namespace orvo::wizard {

inline constexpr int kClosedBookIcon = 101;
inline constexpr int kOpenBookIcon = 102;

// The icon resource ID (101 or 102); an empty icon for any other. GUI
// thread only.
QIcon BookIcon(int id);

}  // namespace orvo::wizard
