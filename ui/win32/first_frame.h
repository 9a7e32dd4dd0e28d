// How long the window takes to be seen, for bench/window_open.sh: with
// KORVANE_FIRST_FRAME naming a file, the program writes there, once its first
// window has been drawn, the wall-clock time (microseconds since 1970), its
// peak working set (KB), the time the process was made (as the wall-clock
// time) and the processor time it took (microseconds), and ends. The file is
// made new (nothing written where a file or a link stood at its name), in a
// folder that is no link: a name in a linked folder leaves the variable
// without effect. Without it nothing changes.
#pragma once

namespace korvane {

// Watches this thread's windows for the first one drawn when
// KORVANE_FIRST_FRAME is set.
void WatchFirstFrame();

}  // namespace korvane
