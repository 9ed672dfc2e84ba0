#pragma once
#include "framework/core/frameworkcontext.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace arvena::report {
class Report;
}

namespace arvena::fw {

class TFormClassForm;
class TFormListingForm;

// What the main window offers the modules it installs.
class ModuleHost {
public:
    virtual ~ModuleHost() = default;
    virtual FrameworkContext &frameworkContext() = 0;
    // The owner of the modal windows a command opens.
    virtual QWidget *ownerWindow() = 0;
    virtual bool debugMode() const = 0;
    // The picture of a ribbon button, for the header of the window it opens.
    virtual QIcon commandIcon(const QString &button) const = 0;
    // The register docked under a module key, none when that module is not open.
    virtual TFormListingForm *dockedRegister(const QString &key) const = 0;
    // Closes every module page before a change of the database's structure,
    // after the warning; false when a window refused to close.
    virtual bool closeModulesForStructureChange(const QString &warning) = 0;
    // The ribbon follows the rights and the data-set definitions anew.
    virtual void refreshRibbon() = 0;
    // The program settings in force are read again.
    virtual void reloadSettings() = 0;
    // The program's folder (ending in "/") and the interface language ("pl", "en").
    virtual QString programFolder() const = 0;
    virtual QString languageCode() const = 0;
    // Adds what every printout of the client may call (functions, data sets).
    virtual void prepareReport(report::Report &report) = 0;
};

// A register docked as a module page.
struct DockedRegister {
    // The module key (its right, and the layout's name); with `keyPrefix`, the
    // start of the keys of a family of registers known at run time.
    QString key;
    bool keyPrefix = false;
    // The right of the listing when it is not the key.
    QString right;
    // Makes the window docked in the module's page (a register as a rule).
    std::function<QWidget *(QWidget *page)> make;
    // The record window of its rows; none: a read-only list.
    std::function<TFormClassForm *(TFormListingForm *owner)> formClass;
    // The add/edit/delete mask ("*", "+", "-") the module imposes on the
    // user's rights, by the register's table; none: the rights alone.
    std::function<QString(FrameworkContext &ctx, const QString &table)> permissionFilter;
    bool multiSelect = false;
    // Other tables whose changes the register shows.
    QStringList followedTables;
    // The letters of the start requests ("arvena:S123") that open this
    // register, and the table it then lists.
    QString startLetters;
    QString startTable;

    bool serves(const QString &moduleKey) const { return keyPrefix ? moduleKey.startsWith(key) : moduleKey == key; }
};

// A ribbon command of a module: its button, the right checked before it runs
// (empty: none) and what it does.
struct ModuleCommand {
    QString button;
    QString right;
    std::function<void()> run;
};

// A ribbon button whose menu lists what the module offers the signed-in
// user, each entry a register docked for its table.
struct ModuleMenu {
    struct Entry {
        QString caption;
        QString table;
    };
    QString button;
    // The button shows with this right and at least one entry.
    QString right;
    std::function<QList<Entry>(FrameworkContext &ctx)> entries;
    // Tables whose committed changes may add or remove entries.
    QStringList followedTables;
};

// All a module offers the client, declared in one place.
struct ModuleDeclaration {
    QString name;
    QList<DockedRegister> registers;
    QList<ModuleCommand> commands;
    QList<ModuleMenu> menus;
    // Registers that pick the values of additional fields, by their class name.
    QHash<QString, PickerRegister> pickers;
};

// A module's one registration point: its declaration, made for a host.
using ModuleDeclare = ModuleDeclaration (*)(ModuleHost &host);

} // namespace arvena::fw
