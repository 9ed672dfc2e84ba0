#pragma once
#include "framework/windows/formlistingform.h"

#include <QList>

class QTabBar;
class QWidget;

namespace arvena {
class TIdList;
}

namespace arvena::users {

// A register's tabs: `first` (all rows), then one per item.
void fillTabs(QTabBar *tabs, const QString &first, const TIdList &items);

// Registers shown modally as pickers for the user and level windows; each
// returns the ids picked, none when cancelled.
QList<int> pickRights(fw::FrameworkContext &ctx, QWidget *owner, bool englishNames);
// An ordered dictionary (document types) or a category tree (document categories).
QList<int> pickDictionary(fw::FrameworkContext &ctx, QWidget *owner, const QString &table, bool multi);
// Active users, several at once.
QList<int> pickUsers(fw::FrameworkContext &ctx, QWidget *owner);
// One active user other than the signed-in one; 0 when cancelled.
int pickDeputy(fw::FrameworkContext &ctx, QWidget *owner);
QList<int> pickDatasets(fw::FrameworkContext &ctx, QWidget *owner);

// The permission levels and the departments, each as its ordered dictionary.
void openLevels(fw::FrameworkContext &ctx, QWidget *owner, bool englishNames);
void openDepartments(fw::FrameworkContext &ctx, QWidget *owner);

} // namespace arvena::users
