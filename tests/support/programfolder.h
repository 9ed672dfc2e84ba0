#pragma once
#include <QString>

namespace arvena::test {

// The built client's program folder, where the build places the run-time
// resources the client looks up beside itself; ARVENA_PROGRAM_DIR in the
// environment names another one, such as an installed program folder.
// Tests that use it are set up with arvena_test_uses_program_folder().
inline QString programFolder()
{
    const QString given = qEnvironmentVariable("ARVENA_PROGRAM_DIR");
    if (!given.isEmpty())
        return given.endsWith(QLatin1Char('/')) ? given : given + QLatin1Char('/');
#ifdef ARVENA_PROGRAM_DIR
    return QStringLiteral(ARVENA_PROGRAM_DIR);
#else
    return {};
#endif
}

} // namespace arvena::test
