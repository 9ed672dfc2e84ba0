#pragma once
#include <QStringList>
#include <QWidget>

class QTabBar;

namespace arvena::fw {

struct FrameworkContext;
class TDatasetForm;

// The data sets of a record window as tabs over one embedded register: the
// rows of the chosen data set linked to the window's record, with the add,
// edit and delete the data set allows in that kind of window.
class DatasetTabs : public QWidget {
    Q_OBJECT
public:
    struct Kind {
        QString linkColumn;   // "document_id", "user_id"
        QString flagPrefix;   // the data sets' columns "<prefix>_add", "_edit", "_delete"
        QString layoutPrefix; // the grid view is named prefix + table
    };
    DatasetTabs(FrameworkContext &ctx, Kind kind, QWidget *parent);

    // The tabs anew from a query of (name, system name), in its order; on a
    // failure the error is shown and no tab is left.
    void load(const QString &sql, const QVariantList &values);
    // The rows listed are those of this record.
    void setRecordId(int id) { m_recordId = id; }
    // Shows the register of the tab's data set in place of the one shown.
    void showTab(int index);
    // Whether the registers shown from now on show their footer sums.
    void setFooterVisible(bool visible) { m_footerVisible = visible; }

    int count() const;
    QTabBar *Tabs;
    QWidget *Panel;
    QStringList SystemNames;
    TDatasetForm *shownRegister() const { return m_register; }

signals:
    // A row of a data set was added, changed or deleted through these tabs:
    // the script event it raises ("OnDatasetRecordAdded", "...Edited",
    // "...Deleted"), the data set's table and the row.
    void rowChanged(const QString &event, const QString &table, int id);

private:
    QString permissions(const QString &table) const;
    void clearTabs();

    FrameworkContext &m_ctx;
    Kind m_kind;
    int m_recordId = 0;
    bool m_footerVisible = true;
    TDatasetForm *m_register = nullptr;
};

} // namespace arvena::fw
