#pragma once

namespace arvena {

// The names of the launcher's, the monitor's and the update's mutexes (lock
// files in the per-user runtime folder): the loader and the monitor watch
// each other's through them.
inline constexpr char LauncherMutexName[] = "{42E5615E-F5DD-4E6B-972E-98C0F02ADAEB}_mtx";
inline constexpr char MonitorMutexName[] = "{1D257B51-F93A-4CA5-9A9B-7F414BF66A44}_mtx";
inline constexpr char UpdateMutexName[] = "{41F09244-07A2-49E2-91C3-DAE41AD2B8A6}_mtx";

} // namespace arvena
