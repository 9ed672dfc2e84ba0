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

// A name from outside (the database, a script) reduced to a plain file name:
// its part after the last "/" or "\"; empty when that part is "", "." or ".."
// or holds a control character. A leading "-" or "." becomes "_", so the
// name is never an option or hidden.
QString PlainFileName(const QString &name);

// Whether a file of this name may be handed to the desktop at all: only
// document and image types (by extension, without regard to case). Anything
// else can only be saved to disk.
bool IsOpenableFileName(const QString &name);

// Copies the file as above and hands the copy to the desktop. False when it
// is missing or no regular file, not of an openable type, would run, cannot
// be copied, or the desktop did not take it.
bool ShellOpenFile(const QString &path);

} // namespace arvena
