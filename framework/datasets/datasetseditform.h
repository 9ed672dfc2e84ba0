#pragma once
#include "framework/windows/formclassform.h"

class QCheckBox;
class QLineEdit;

namespace arvena::fw {

// One data set definition: its name, its system name (fixed once saved, the
// name of its table), the links its rows may have and where users reach it.
// Saving a new definition creates its table in the save's transaction;
// deleting it drops the table in the transaction of the soft delete.
class TDatasetsEditForm : public TFormClassForm {
    Q_OBJECT
public:
    TDatasetsEditForm(FrameworkContext &ctx, QWidget *owner);

    void SetFields() override;
    void DBnamePropertiesChange();
    void DBlink_to_userPropertiesEditValueChanged();
    // Which ticks may be set, from the access and link ticks.
    void UpdateOptionStates();

protected:
    bool SaveFields() override;
    void DeleteSQL() override;
    void RefreshForm() override;
    // Document types still offering a data set that their windows no longer
    // show are left by the save.
    bool HasOwnChanges() const override;

private:
    bool offeredToDocumentWindows() const;
    // One place users reach the data set from: the access tick and what it allows.
    struct Access {
        QCheckBox *shown = nullptr;
        QCheckBox *add = nullptr;
        QCheckBox *edit = nullptr;
        QCheckBox *remove = nullptr;
    };
    struct Link {
        QCheckBox *linked = nullptr;
        QCheckBox *required = nullptr;
    };
    QCheckBox *tick(QWidget *page, const QString &column, const QString &caption);
    void addAccessPage(QTabWidget *pages, Access &access, const QString &prefix, const QString &shownColumn,
                       const QString &title, const QString &caption);
    static void force(const Link &link, bool forced);

    QLineEdit *m_name = nullptr;
    QLineEdit *m_systemName = nullptr;
    Link m_user;
    Link m_customer;
    Link m_document;
    Access m_mainMenu;
    Access m_userWindow;
    Access m_customerWindow;
    Access m_documentWindow;
    Access m_proceedingWindow;
    bool m_filled = false;
    bool m_updating = false;
};

} // namespace arvena::fw
