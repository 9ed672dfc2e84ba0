#pragma once
#include "platform/widgets/baselayoutform.h"

#include <QList>
#include <QVariant>

#include <exception>
#include <functional>

class QListWidget;
class QPushButton;

namespace arvena::report {
class CsvWriter;
}

namespace arvena {

class SysLogWriter;

// A field of the query the export walks.
struct ExportField {
    QString name;
    QString label;
    int tag = 0; // exported when above 1
    bool visible = true;
};

// The register's query as the export reads it: all its rows in its own order.
class ExportQuery {
public:
    virtual ~ExportQuery() = default;
    virtual QList<ExportField> fields() const = 0;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, const QString &field) const = 0;
    virtual int id(int row) const = 0;
};

// "Eksport danych": the user picks columns into the second list and saves
// the rows as a CSV file; rows of logged modules go to the operation log once
// the file is written.
class TEksportDanychForm : public TBaseLayoutForm {
    Q_OBJECT
public:
    using FileChooser = std::function<QString(QWidget *parent, const QString &filter)>;
    using ErrorHandler = std::function<void(const std::exception &)>;
    using LogFunction =
        std::function<int(const QString &module, const QString &operation, int id, const QString &title)>;
    using LogFieldFunction =
        std::function<int(int logId, const QString &field, const QString &label, int ordering, const QString &text)>;

    explicit TEksportDanychForm(QWidget *parent = nullptr);

    QListWidget *Lista1;
    QListWidget *Lista2;
    QPushButton *MoveRightButton;
    QPushButton *MoveLeftButton;
    QPushButton *MoveRightAllButton;
    QPushButton *MoveLeftAllButton;

    void SetQuery(const ExportQuery *query);
    void SetTrackChanges(const QString &moduleName, const QString &recordTitleField);
    // Where log rows go; without it nothing is logged.
    void setLogWriter(const SysLogWriter *writer);
    void setLogFunctions(LogFunction addLog, LogFieldFunction addLogField);
    // Picks the file to save; by default the save dialog.
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // Receives errors (the application error dialog); by default a message box.
    void setErrorHandler(ErrorHandler handler) { m_showError = std::move(handler); }

    virtual QString GetRecordTitleField() const { return m_recordTitleField; }
    QString GetFieldRealName(const QString &textLabel) const;

    void MoveRight();
    void MoveLeft();
    void MoveRightAll();
    void MoveLeftAll();
    void FormShow();
    void OkButtonClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct LoggedValue {
        QString field;
        QString label;
        int ordering;
        QString text;
    };
    struct LoggedRow {
        int id;
        QString title;
        QList<LoggedValue> values;
    };

    QPushButton *moveButton(const QString &name, const QString &icon, const QString &hint);
    void moveSelected(QListWidget *from, QListWidget *to);
    void moveAll(QListWidget *from, QListWidget *to);
    report::CsvWriter buildFile(QList<LoggedRow> &log) const;
    void saveAndLog(const report::CsvWriter &file, const QList<LoggedRow> &log);
    bool isLogged() const;

    const ExportQuery *m_query = nullptr; // DBQuery
    QString m_moduleName;                 // _ModuleName
    QString m_recordTitleField;           // _RecordTitleField
    LogFunction m_addLog;
    LogFieldFunction m_addLogField;
    FileChooser m_chooseFile;
    ErrorHandler m_showError;
    QString m_filter;
};

} // namespace arvena
