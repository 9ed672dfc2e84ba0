#pragma once
#include <QString>

namespace arvena {

// Files of the workstation open in the desktop's programs under the rules
// for stored files: never a type that would run (a program, a script, a
// desktop entry, an installer...), and only from a private copy: a new folder
// (mode 0700) in the private temporary folder, the file's plain name, the
// copy readable and writable by the user alone, never executable.

// True when the desktop would run the file rather than show it: judged by
// its name and by its content, each alone.
bool IsRunnableFile(const QString &path);

// Copies the file as above and hands the copy to the desktop. False when it
// is missing or no regular file, would run, cannot be copied, or the desktop
// did not take it.
bool ShellOpenFile(const QString &path);

} // namespace arvena
