#pragma once
#include <QIcon>
#include <QString>

namespace arvena {

// The icon of that name from the Breeze theme, whatever the desktop's own
// theme is, so that every machine shows the same icons. A null icon when the
// theme has none of that name.
QIcon themeIcon(const QString &name);

} // namespace arvena
