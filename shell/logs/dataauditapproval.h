#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace arvena::logs {

// Approval of data audit entries: an entry's value goes into its record
// when the record still holds the value that was audited, and the entry is
// marked approved. The caller runs it inside one transaction.
class DataAuditApproval {
public:
    struct Entry {
        int id = 0;
        QString table;
        int recordId = 0;
        QString field;
        QString value; // as the writers of the audit give it (plain text)
        QString hash;
    };
    enum class Outcome {
        Applied,
        RecordChanged, // the record no longer holds the audited value
        EntryEdited    // the entry is open for editing in a live client
    };

    explicit DataAuditApproval(QSqlDatabase db);

    // The entries among `ids` that await approval, in the order of their ids.
    QList<Entry> pending(const QList<int> &ids) const;
    // Applies one entry, holding the entry's edit lock against its window
    // until the caller's transaction ends; on EntryEdited `*holder` (when
    // given) is the user editing it. Throws the database layer's exceptions,
    // and arvena::Exception for an entry naming a field that is not audited.
    Outcome approve(const Entry &entry, int *holder = nullptr) const;

    // A stored value in the text form the record window hands to the audit:
    // the editor shows text columns without their stored quote form.
    static QString auditedText(const QString &stored);

private:
    QString currentValue(const Entry &entry) const;

    QSqlDatabase m_db;
};

} // namespace arvena::logs
