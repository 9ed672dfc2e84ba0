#pragma once
#include "framework/core/workbookservice.h"

#include <QByteArray>
#include <QString>

class QWidget;

namespace arvena::fw {
struct FrameworkContext;
}

namespace arvena::documents {

// Gives the framework the workbook service of whoever is signed in: made at
// its first use, made anew for another user, dropped at sign-out. Sheets
// become PDF through the report layer.
void installDatasheetService(fw::FrameworkContext &context);

// The service of whoever is signed in; nullptr when there is none.
fw::WorkbookService *workbookService(fw::FrameworkContext &context);
// The window identifier of the nearest record window holding `widget`
// (`widget` itself not counted); empty when none does.
QString owningWindowIdentifier(const QWidget *widget);
// A workbook just stored as file `fileId` of a document ('D') or a stage
// ('P') is registered as "D#<id>" for the window that shows it; other files
// and any failure are left alone: the file is stored either way.
void registerStoredWorkbook(fw::FrameworkContext &context, const QByteArray &plain, const QString &fileName,
                            QChar tableSymbol, int fileId, const QString &windowIdentifier);
// Drops the workbooks registered for a window that closes.
void dropWindowWorkbooks(fw::FrameworkContext &context, const QString &windowIdentifier);

} // namespace arvena::documents
