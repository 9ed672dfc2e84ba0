#pragma once
namespace arvena::fw {
struct FrameworkContext;
}

namespace arvena::documents {

// Gives the framework the workbook service of whoever is signed in: made at
// its first use, made anew for another user, dropped at sign-out. Sheets
// become PDF through the report layer.
void installDatasheetService(fw::FrameworkContext &context);

} // namespace arvena::documents
