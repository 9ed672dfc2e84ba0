#pragma once
#include <QString>

namespace arvena::test {

// A file or folder under tests/data/ of the source tree; every test gets the
// folder's absolute path from the build.
inline QString testDataPath(const QString &relative)
{
    return QStringLiteral(ARVENA_TEST_DATA_DIR "/") + relative;
}

} // namespace arvena::test
