#pragma once

namespace arvena::monitor {

// The program: one monitor per desktop user (a second start ends silently),
// the tray icon and the hidden window.
int runMonitor(int argc, char **argv);

} // namespace arvena::monitor
