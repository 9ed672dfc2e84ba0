#pragma once
// The template markers of a document's text files: what the editor's menus
// offer and the values a filling writes in place of each marker, read from
// the database (the document, the company, the document's first contractor,
// the additional fields) and from the workbooks of the datasheet service.
#include "platform/office/markers.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace arvena::fw {
class WorkbookService;
}

namespace arvena::documents {

// The record behind the markers. The window that opens the editor provides it.
class TemplateMarkerSource {
public:
    struct Item {
        QString caption;
        QString name; // the marker's name, without braces
        bool bold = false;
    };
    struct Workbook {
        QString caption;
        QList<Item> ranges;
    };
    struct Menus {
        QList<Item> company;
        QList<Item> customer;
        QList<Item> customerExt;
        QList<Item> documentExt;
        QList<Workbook> tables;
    };

    virtual ~TemplateMarkerSource() = default;
    // An exception when they cannot be read.
    virtual Menus menus() = 0;
    // The values of the record's markers and the source of its tables; an
    // exception when they cannot be read.
    virtual office::MarkerValues values() = 0;
};

// The markers of one stored document (`documentId`; 0 for a document not yet
// stored: only the company, the date and the tables fill). Its type's
// additional fields are offered; `typeId` stands in for the stored type when
// given (a window whose type editor changed). Tables are read through
// `workbooks`; without it table markers only disappear.
class DocumentMarkerSource : public TemplateMarkerSource {
public:
    DocumentMarkerSource(QSqlDatabase db, int documentId, fw::WorkbookService *workbooks, int typeId = -1);

    Menus menus() override;
    office::MarkerValues values() override;

private:
    int documentType() const;
    int firstContractor() const;

    QSqlDatabase m_db;
    int m_documentId;
    fw::WorkbookService *m_workbooks;
    int m_typeId;
};

// The cells of a workbook range as a marker table: the range trimmed of its
// empty edge rows and columns, each cell as text; empty when it cannot be
// read or holds nothing.
office::MarkerTable workbookRangeTable(fw::WorkbookService &workbooks, const QString &workbook, const QString &range);

} // namespace arvena::documents
