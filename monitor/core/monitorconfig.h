#pragma once
#include "shell/core/services/dbconnect.h"

#include <QString>

#include <functional>

namespace arvena {
class TMemIniFile;
}

namespace arvena::monitor {

inline constexpr int DefaultInterval = 600000;
inline constexpr int DefaultFileTransferInterval = 10000;

// A whole number in [0, n): the random generator seeded from the clock in
// the program, a fixed sequence in tests.
using RandomSource = std::function<int(int n)>;

// What the monitor reads from config.ini next to it.
struct MonitorConfig {
    DatabaseConfig database;
    int interval = DefaultInterval;                         // _Interval
    int fileTransferInterval = DefaultFileTransferInterval; // _FileTransferInterval
    bool hostedEdition = false;                             // [Cloud] Login set: Loader connects this computer
};

// [Monitor] Interval 0 means 20 to 30 whole minutes, drawn once.
int RandomInterval(const RandomSource &random);
MonitorConfig ReadMonitorConfig(const TMemIniFile &config, const QString &computerNameUpper,
                                const RandomSource &random);

// The same from config.ini in the program folder (encrypted as the client keeps it).
MonitorConfig ReadMonitorConfigFile(const QString &appDir, const QString &computerNameUpper,
                                    const RandomSource &random);

// [Import] of import.ini; a missing or unreadable file turns the import off.
struct ImportSwitch {
    bool enabled = false; // _ScannedFilesImport
    int rulesCount = 0;   // _ImportRulesCount
};
ImportSwitch ReadImportSwitch(const QString &importIniPath);

// [Languages] Default of lang.ini next to the program; any error gives "pl".
QString ReadLanguage(const QString &langIniPath);

// The program that opens a proceeding: Loader where the hosted edition is
// configured (it connects and passes the argument on), else the client
// itself, since Loader would erase a local installation's [Database]. Only
// the first "ArvenaMonitor" of the file name (any case) is replaced; the
// folder is kept as it is.
QString ProceedingOpenerPath(const QString &ownPath, bool hostedEdition);

} // namespace arvena::monitor
