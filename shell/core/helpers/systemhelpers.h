#pragma once
#include <QString>

namespace arvena {

// The user's private temporary folder (mode 0700, owned by the user), created
// on first use. When the usual name is taken by someone else an unpredictable
// one is made instead.
QString PrivateTempFolder();
// Forgets the folder chosen (tests that move TMPDIR).
void ResetPrivateTempFolder();

// A free path for `fileName` (only its name part counts) in the private
// temporary folder and `subFolder` ("\a\b" or "a/b", created): the name as it
// is, else with "[1]", "[2]"… before the extension. Not created. With an empty
// file name: the folder.
QString GetTempFileNameUnique(const QString &fileName, const QString &subFolder);
// The same under the user's local application-data folder; the "[n]" suffix
// only when `unique`.
QString GetLocalFileName(const QString &fileName, bool unique, const QString &subFolder);

// True when the file cannot be opened and locked for this process alone
// (missing, no access, or locked by another).
bool IsFileLocked(const QString &fileName);
// The file's size; -1 when it cannot be read.
qint64 GetFileSize64(const QString &fileName);

// The host name (without domain), ASCII letters in upper case.
QString GetComputerNameUpper();
// The desktop user's login; throws arvena::Exception when it cannot be found.
QString GetWindowsUserName();
// The account name in a name format of the original platform: 2 (SAM
// compatible) gives "<COMPUTER>\<login>"; 6 (the unique id of a domain
// account) and the others give "": there are no domain accounts here.
QString GetUserNameExStr(int format);

// The third number of "a.b.c.d"; 0 when the text has another form. An empty
// text means this program's version.
int GetAppDBVersion(const QString &versionText = QString());

} // namespace arvena
