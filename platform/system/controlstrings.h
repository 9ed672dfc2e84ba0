#pragma once
#include <QString>

#include <span>

namespace arvena {

// The texts that our controls standing in for the platform's ready-made ones
// (grid and its filter, editors, spreadsheet, rich-text editor, printing and
// preview) show of their own: confirmation questions, operator names, dialog
// captions and labels, menu commands. They are English in the table and
// Polish for every interface language but "en", independent of the language
// files. A text is looked up by its family and its English text; where the
// English text repeats within a family, by its occurrence (0, 1, ...).
enum class ControlFamily {
    Grid,               // data grid
    Filter,             // grid filter: operators, date ranges, filter builder
    Editors,            // editors: conversion messages, clipboard menu, calendar
    Spreadsheet,        // spreadsheet: find and replace, clipboard, paste special, hyperlinks
    RichEdit,           // rich-text editor dialogs
    Styles,             // style and border commands, cell alignment, chart sample data
    SpreadsheetDialogs, // spreadsheet dialogs: cells, objects, pictures, text boxes
    RichEditCommands,   // rich-text editor messages, colours, file types, menu commands
    Printing            // printing system: print dialog, page setup, printer states, preview
};

struct ControlStringRow {
    int row;
    ControlFamily family;
    const char *english; // UTF-8
    const char *polish;  // UTF-8
};

// The whole table in its order.
std::span<const ControlStringRow> ControlStringRows();

// The row of a family's English text (its occurrence-th one), or nullptr.
const ControlStringRow *FindControlString(ControlFamily family, QStringView english, int occurrence = 0);

// Switches the controls' texts to Polish for the rest of the process. Called
// once at start-up, before any window exists, when the language is not "en";
// nothing switches them back.
void SetResourcesStrings();

// The text a control shows: Polish after SetResourcesStrings, else English.
// A text missing from the table comes back as given, so a slip stays visible.
QString ControlText(ControlFamily family, QStringView english, int occurrence = 0);

} // namespace arvena
