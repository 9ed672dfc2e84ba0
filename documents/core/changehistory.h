#pragma once
#include <QChar>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>

namespace arvena {
class DataChanges;
}

namespace arvena::documents {

// One row of a document's change history as it is to be written.
struct ChangeRecord {
    QChar type; // 'A' added, 'M' modified
    QString column;
    QString caption;
    QString oldValue;
    QString newValue;
    QString oldIds;
    QString newIds;
    bool external = false;

    bool operator==(const ChangeRecord &) const = default;
};

// A document's fields as the history compares them: the texts its editors
// show (dates in the window's date format), the ids of its pickers with the
// names they show, and the registration number with its annex.
struct DocumentTexts {
    QString name;
    QString number;
    int annexOf = 0;
    int annexNumber = 0;
    QString signature;
    QString description;
    QString remarks;
    QString addedDate;
    QString documentDate;
    QString signalDate;
    QString validDate;
    int editRight = 0;
    int levelId = 0;
    QString levelName;
    int typeId = 0;
    QString typeName;
    int responsibleId = 0;
    QString responsibleName;
    QString onlyParticipants; // 'yes' or anything else

    // The number followed by "-" and the annex number for an annex.
    QString fullNumber() const;
    // The record's description: the name and, in parentheses, the number.
    QString recordDescription() const;
};

// An additional field of the window, both values already in the compared
// form (see yesNoMark for check boxes).
struct AdditionalFieldTexts {
    QString caption;
    QString stored;
    QString edited;
};

// The related lists of a document as texts of lines: names by name, ids by
// id (a file's id with its version, so a new version counts as a change).
struct RelatedLists {
    QString categories;
    QString categoryIds;
    QString contractors;
    QString contractorIds;
    QString files;
    QString fileIds;
};

// How the history writes yes/no values and the edit right.
QString yesNoMark(bool yes);
QString editRightMark(int right);
// A date as the history compares it (empty for none).
QString historyDateText(const QVariant &value, const QString &format);
// A value of an additional field as the history compares it: a check box
// ('C') as yesNoMark of 'yes', a date ('D') as historyDateText, others as
// their stored text.
QString additionalFieldText(QChar fieldType, const QVariant &value, const QString &dateFormat);

// The 'M' records of an edited document, in the order the history lists
// fields; none when nothing changed.
QList<ChangeRecord> fieldChanges(const DocumentTexts &stored, const DocumentTexts &edited,
                                 const QList<AdditionalFieldTexts> &additional = {});
// The 'M' records of the related lists that differ from the snapshot.
QList<ChangeRecord> relatedListChanges(const RelatedLists &before, const RelatedLists &now);

// The change history of documents: what a document window records when it is
// confirmed and when it closes. Documents whose proceeding is being prepared
// or running ('new', 'run') get no field or list records: their history is
// the stage history. Reading or writing the history never stops the window:
// a failed read records nothing.
class DocumentChangeHistory {
public:
    // `dateFormat` is the format the window's date editors show.
    DocumentChangeHistory(const DataChanges &writer, QSqlDatabase db, QString dateFormat);

    // Whether field and list changes of the stored document are recorded.
    bool recordsChanges(int documentId) const;
    // The stored row as the history compares it; none when it cannot be read.
    std::optional<DocumentTexts> storedTexts(int documentId) const;

    // On OK: an added document gets one 'A' record described from its
    // editors; an edited one an 'M' record per changed field. Returns the
    // records written.
    QList<ChangeRecord> recordConfirmation(int documentId, bool added, const DocumentTexts &edited,
                                           const QList<AdditionalFieldTexts> &additional = {}) const;

    // At activation: the related lists, none for a document whose changes
    // are not recorded.
    std::optional<RelatedLists> snapshotRelatedLists(int documentId) const;
    // At closing: one record per related list that changed since the snapshot.
    QList<ChangeRecord> recordRelatedListChanges(int documentId, const std::optional<RelatedLists> &snapshot) const;

private:
    RelatedLists readRelatedLists(int documentId) const;
    void write(int documentId, const QString &description, const QList<ChangeRecord> &records) const;

    const DataChanges &m_writer;
    QSqlDatabase m_db;
    QString m_dateFormat;
};

} // namespace arvena::documents
