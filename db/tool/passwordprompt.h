#pragma once
#include <QString>
#include <QTextStream>

#include <optional>

namespace arvena::dbtool {

// Asks for a new password on the terminal without echo, twice; without a
// terminal reads one line from standard input. nullopt when nothing was given
// or the two entries differ (said on `prompt`).
std::optional<QString> readNewPassword(QTextStream &prompt);

} // namespace arvena::dbtool
