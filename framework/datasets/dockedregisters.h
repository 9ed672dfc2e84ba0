#pragma once
#include <QString>

#include <optional>

namespace arvena::fw {

struct FrameworkContext;

// The current row id of the register docked in the main window under its
// module right ("moduly_dokumenty", ...): nothing when it is not docked, 0
// when it has no current row.
std::optional<int> DockedRegisterCurrentId(const FrameworkContext &ctx, const QString &module);

} // namespace arvena::fw
