#pragma once
#include <QString>

namespace arvena {

// The default data key of the deployment ([Database] BinaryDataPassword when
// the file has none): a build setting, the same for every program and every
// installation that shares a database, since stored files are encrypted with it.
QString DefaultDataKey();

} // namespace arvena
