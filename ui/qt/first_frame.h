// How long the window takes to be seen, for bench/window_open.sh: with
// KORVANE_FIRST_FRAME naming a file, the program writes there, once its first
// window has been drawn, the wall-clock time (microseconds since 1970), its
// peak resident memory (KB), 0 (where the Windows probe puts the process's
// creation) and the processor time it took (microseconds), and ends. The
// file is made new (nothing written where a file or a link stood at its
// name), in a folder of the user's own that nobody else may write in: a name
// in a shared folder leaves the variable without effect, so that it touches
// nothing but what its user owns.
// Without it nothing changes.
#pragma once

class QApplication;

namespace korvane {

// Watches `app` for its first drawn window when KORVANE_FIRST_FRAME is set.
void WatchFirstFrame(QApplication& app);

}  // namespace korvane
