#pragma once
// A small workbook made here and stored in the register of datasheets as the
// datasheet window stores it: sheet "Arkusz1" (active) with a price, a
// quantity and their product in B3, sheet "Wyniki" with B3 + 1 in B1.
#include "platform/office/workbook.h"
#include "platform/system/deployment.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/storedcontent.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace arvena::test {

inline QByteArray datasheetWorkbook()
{
    office::Workbook book;
    book.addSheet(QStringLiteral("Wyniki"));
    book.setCell(0, 0, 0, QStringLiteral("Cena"));
    book.setCell(0, 0, 1, 10.0);
    book.setCell(0, 1, 0, QStringLiteral("Ilość"));
    book.setCell(0, 1, 1, 3.0);
    book.setFormula(0, 2, 1, QStringLiteral("B1*B2"));
    book.setCell(0, 4, 3, QStringLiteral("x"));
    book.setCell(1, 0, 0, QStringLiteral("Suma"));
    book.setFormula(1, 0, 1, QStringLiteral("Arkusz1!B3+1"));
    return book.save(QStringLiteral("xlsx"));
}

// The container the register keeps a workbook in.
inline QByteArray datasheetBlob(const QByteArray &plain)
{
    return codeStoredContent(plain, DatasheetEncryptionKey());
}

// A register row of that workbook; its id.
inline int addDatasheet(const QSqlDatabase &db, const QString &internalName, const QString &active = "yes",
                        const QString &preload = "no")
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into datasheets (name, internal_name, file_name, file_blob, active, "
                             "preload_sheet) values (?, ?, 'kalkulacja.xlsx', ?, ?, ?) returning id"));
    for (const QVariant &v : {QVariant(internalName + " arkusz"), QVariant(internalName),
                              QVariant(datasheetBlob(datasheetWorkbook())), QVariant(active), QVariant(preload)})
        q.addBindValue(v);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

// A named range of a datasheet ("R" or "W"), stored as the window stores it; its id.
inline int addDatasheetRange(const QSqlDatabase &db, int datasheet, const QString &type, const QString &name,
                             const QString &range)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into datasheets_cells (datasheet_id, operation_type, cells_range_name, "
                             "cells_range) values (?, ?, ?, ?) returning id"));
    for (const QVariant &v : {QVariant(datasheet), QVariant(type), QVariant(QuotText(name)), QVariant(QuotText(range))})
        q.addBindValue(v);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

} // namespace arvena::test
