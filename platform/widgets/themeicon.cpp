#include "platform/widgets/themeicon.h"

#include <QStandardPaths>

namespace arvena {

namespace {
// The theme and the system's icon folders, whatever the platform plugin
// offers (without a desktop it offers only the resources).
void useBreeze()
{
    static const QString theme = QStringLiteral("breeze");
    if (QIcon::themeName() == theme)
        return;
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList system = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                         QStandardPaths::LocateDirectory);
    for (const QString &folder : system)
        if (!paths.contains(folder))
            paths.append(folder);
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);
}
} // namespace

QIcon themeIcon(const QString &name)
{
    useBreeze();
    return QIcon::fromTheme(name);
}

} // namespace arvena
