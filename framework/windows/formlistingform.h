#pragma once
#include "framework/core/fielddesc.h"
#include "framework/core/frameworkcontext.h"
#include "framework/core/querytemplate.h"
#include "framework/core/registermodel.h"
#include "framework/widgets/registerview.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTabBar;
class QToolButton;

namespace arvena {
struct GridPrintRequest;
}

namespace arvena::fw {

class TFormClassForm;
class TFormListingForm;

// How a register is opened: rights, layout name, table, owner id, picking,
// its record window and the search bar.
struct ListingConfig {
    QString PermissionName;   // empty or "*": no right check
    QString PermissionFilter; // "*", "+", "-" for add, edit, delete
    QString GridViewName;
    QString TableName;
    QString ModuleCaption;
    int SubId = 0;
    bool SelectMode = false;
    bool MultiSelect = false;
    bool ShowSearch = true;
    // Makes the record window of a row; none: a read-only list.
    std::function<TFormClassForm *(TFormListingForm *owner)> FormClass;
};

// The register window: a searchable, filterable grid over one table with
// record operations through its record window, picking, and hooks for the
// concrete registers. Docked as a module (Qt::Widget) or shown modally.
class TFormListingForm : public QDialog {
    Q_OBJECT
public:
    TFormListingForm(FrameworkContext &ctx, QWidget *owner);
    ~TFormListingForm() override; // stores the layout

    bool SetListing(const ListingConfig &config);
    void SetFormEditable(bool Value);
    void SetListingWhite();
    void HideTabs();
    bool PrepareIDS();
    void GridGoFirst();
    void SendActivationRequest();
    void LocalQueryRefresh();
    int GetSelectedIndex() const;
    int GetSelectedID() const;
    int GetRecordsCount() const;
    bool IsRecord() const;
    QVariant ViewGetField(const QString &AFieldName) const;
    void UpdateFilterPopup(QMenu *AFilterPopup, QToolButton *AFilterBtn);
    // The grid's column filter on the server: the field's whole value matches
    // the pattern ("*", "?"); an empty pattern removes it. Searches again.
    void SetColumnFilter(const QString &field, const QString &pattern);
    // Runs the modal loop through the dialog service.
    int showModal();
    // "Drukuj listę": the visible columns and the selected rows, or all.
    void PrintGrid();
    GridPrintRequest gridPrintRequest() const;
    // The CSV export of the query's rows; the current row is kept.
    void ExportButtonClick();

    // Record operations and picking (also reached by shortcuts and double
    // clicks, so each checks the rights itself).
    virtual void AddButtonClick();
    virtual void EditButtonClick();
    virtual void DeleteButtonClick();
    void AnonymizeItemClick();
    // Shows the anonymizing item for anonymizable modules, enabled when allowed.
    void GridPopupPopup();
    // User-defined fields of the table: columns of the query, hidden grid
    // columns "col_" + name, footer sums for numbers.
    bool HasAdditionalFields();
    void AddAdditionalColumns();
    void OkButtonClick();
    void CancelButtonClick();
    virtual void SearchButtonClick();
    // Rebuilds the tabs and searches again.
    virtual void RefreshAll();
    virtual int GetSelectedCount() const;
    // The first required field, and its value on the focused row.
    virtual QString GetRecordTitleField() const;
    virtual QString GetRecordTitle();

    void reject() override; // ignored while docked

    QueryTemplate LocalQuery;
    RegisterModel *LocalDS;
    RegisterView *DBView;
    RegisterFooter *Footer;
    QLabel *FilterPanel; // the column filters in words
    QFrame *SearchPanel;
    QLabel *CaptionLabel;
    QLabel *HeaderImage;
    QComboBox *szMode;
    QLineEdit *szText;
    QToolButton *SearchButton;
    QToolButton *SpecialFilterButton;
    QToolButton *FiltrBtn;
    QToolButton *ExtFilter1Btn;
    QToolButton *ExtFilter2Btn;
    QFrame *Shape4;
    QFrame *Shape5;
    QToolButton *ExportButton;
    QToolButton *RefreshButton;
    QFrame *WhitePanel;
    QTabBar *TC;
    QFrame *ButtonPanel;
    QPushButton *AddButton;
    QToolButton *ExpandAddButton;
    QPushButton *EditButton;
    QPushButton *DeleteButton;
    QToolButton *ExpandDeleteButton;
    QPushButton *PrintButton;
    QToolButton *ExpandPrintButton;
    QPushButton *OkButton;
    QPushButton *CancelButton;
    QPushButton *ReservedButton;
    QMenu *GridPopup;
    QAction *ColumnsFixedItem;
    QAction *ColumnsAutoSizeItem;
    QAction *MultiselectItem;
    QAction *SelectAllItem;
    QAction *AnonymizeItem;
    QMenu *FiltrPopup;
    QMenu *ExtFilter1Popup;
    QMenu *ExtFilter2Popup;
    QMenu *FiltrZewnPopup;
    QAction *DisableFilter;
    QMenu *AddPopup;
    QMenu *DeletePopup;
    QMenu *PrintPopup;

    QStringList IDS;
    int SelectedID = 0;
    QString GlobalSearchCondition;
    QString _ExtFilterQuery;
    bool PermanentDelete = false;
    bool HideFooter = false;
    bool LocalQueryUDSEnabled = true; // off before SetListing: no "Drukuj listę"
    bool PreActivate = true;
    bool DontSendActivationRequest = true;
    bool FormActivated = false;
    bool RefreshBusy = false;
    bool TCBusy = false;
    // Whether the window may change its data; SetFormEditable sets it.
    bool FormEditable() const { return m_formEditable; }
    // Whether the window shows its table's additional fields.
    bool AdditionalFields() const { return m_additionalFields; }
    bool _add = false;
    bool _edit = false;
    bool _delete = false;
    bool _select_mode = false;
    bool _multi_select = false;
    int _sub_id = 0;
    int _last_deleted_id = 0;
    QString _table;
    QString _caption;
    QString _ModuleName;
    QString _grid_view_name;
    std::function<TFormClassForm *(TFormListingForm *owner)> _form_class;
    TFormListingForm *ParentFormListing = nullptr;

    // Other tables whose committed changes make this register read its tabs
    // and rows again (its own table it always follows).
    void followTables(const QStringList &tables) { m_followedTables = tables; }
    const QStringList &followedTables() const { return m_followedTables; }

    // Declared query fields and grid columns of a concrete register.
    const QList<FieldDesc> &queryFields() const { return m_fields; }
    // What record windows opened from here work in.
    FrameworkContext &frameworkContext() const { return m_ctx; }

protected:
    void declareFields(const QList<FieldDesc> &fields);
    // Grid columns; one given by its field alone takes the field's label
    // (declare the fields first).
    void declareColumns(const QList<ColumnDesc> &columns);
    void setDefaultOrder(const QStringList &outputColumns);
    // Output columns summed in the footer, with their display format.
    void declareFooter(const QStringList &outputColumns);
    // A filter item of FiltrPopup, ExtFilter1Popup or ExtFilter2Popup: the
    // condition in data(), the group in "groupIndex", the tag in "tag".
    QAction *addFilterItem(QMenu *popup, const QString &caption, const QString &condition, int groupIndex, int tag = 0,
                           bool checked = false);
    // Binds the filter items to the filter action and shows the buttons that
    // have items; again after a register rebuilds its items.
    void prepareFilterButtons();
    // An external filter item of FiltrZewnPopup, known by its tag.
    QAction *addExternalFilter(const QString &caption, int tag);
    // External filter items by their untranslated captions and tags, in order.
    struct ExternalFilterItem {
        const char *caption;
        int tag;
    };
    void addExternalFilters(std::initializer_list<ExternalFilterItem> filters);
    // Deletes the selected rows, or the focused one, once the user confirmed
    // it ("Czy na pewno chcesz usunąć zaznaczone pozycje?"): `statement` gets
    // their ids as an integer array for its "?". A failure is told and the
    // rows stay; afterwards the first row is focused and selected.
    void deleteSelectedRows(const QString &statement);
    // Filter items of FiltrPopup by their untranslated captions, in order.
    QList<QAction *> addFilterItems(const QList<FilterItemSpec> &items);
    // Moves the list (with the tabs when `withTabs`), grid and footer out of
    // the window's column into a panel of their own under `parent`, and puts
    // `replacement` where they stood.
    QWidget *takeList(QWidget *parent, QWidget *replacement, bool withTabs);
    FrameworkContext &context() const { return m_ctx; }
    void warning(const QString &text) const;
    // Translates the window from its own section of the language file (the
    // register's common texts are translated by the base).
    void translateForm(const QString &section);
    // Puts `panel` at the left of the tabs, the grid and its footer, with a
    // splitter ("Splitter") between them that gives the grid the room won.
    QSplitter *placeLeftPanel(QWidget *panel);
    // Reports a change this register made itself (moves, bulk runs) to the others.
    void notifyChanged(int id, RecordChange change);
    // The warning that the row is held for editing by `holder`.
    void warnLocked(int holder) const;

    // Hooks, in the order of the window's slots; the base does nothing unless said.
    virtual void OpenFormQuery() {}
    virtual void SetFormElements() {}
    virtual void AfterSearch() {}
    virtual void AppendSQL(TFormClassForm *) {}
    virtual void EditSQL(TFormClassForm *) {}
    virtual bool DeleteSQL(TFormClassForm *) { return true; } // a veto
    virtual bool RefreshSQL(TFormClassForm *, int) { return true; }
    virtual void EditGroup() {}
    virtual void SetMultiSelect();
    virtual void RefreshView() {}
    virtual int RefreshTC(const QString &) { return -1; }
    virtual void AfterFiltrClick() { SearchButtonClick(); }
    virtual QString GetSearchCondition() { return {}; }
    virtual bool GetFilterQuery(int, QString &) { return false; }
    virtual void FirstShow();
    virtual void FirstActivation();
    virtual void FormActivation();
    virtual bool SaveGridView() { return false; }
    virtual void AfterLayoutLoaded() {}
    virtual void LoadViewLayout();
    virtual void SaveViewLayout();
    virtual bool BeforeDelete() { return true; }

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // A docked register closes when the main window closes it (only Esc is ignored).
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_formEditable = true;      // FFormEditable
    bool m_additionalFields = false; // FAdditionalFields
    // The rights show the record buttons (set by SetListing, whether or not
    // the register is on screen yet).
    bool m_recordButtons = false;
    void buildSearchPanel();
    void buildButtonPanel();
    void buildPopups();
    void prepareFilterButton(QToolButton *button, QMenu *popup);
    void filterItemClicked(QMenu *popup, QToolButton *button, QAction *item);
    void externalFilterClicked(QAction *item);
    void reevaluateExternalFilters();
    void applyRights(const ListingConfig &config);
    // The record buttons as the rights and the editability together allow.
    void showRecordButtons();
    void preparePrintButton();
    bool multiSelecting() const;
    void SetSzMode();
    void ActivateForm();
    QString searchFieldCondition();
    void runQuery(int keepId);
    void updateFooter();
    void updateButtons();
    bool defaultItemRan(QMenu *popup, QToolButton *arrow);
    std::unique_ptr<TFormClassForm> createRecordWindow();
    // The live holder of a row's edit lock (0 when free or stale).
    int liveLockHolder(int id, int *holder) const;
    int neighbourId() const;
    void relocate(int id);
    bool docked() const { return !isWindow(); }
    void fitExtraFilters();
    bool anonymizable() const;
    // A committed change reported by a window or operation elsewhere.
    void recordChanged(const QString &table, const QObject *origin);
    bool anonymizeAllowed() const;

    FrameworkContext &m_ctx;
    QList<FieldDesc> m_fields;
    QStringList m_footer;
    QHash<QString, QString> m_columnFilters; // field -> pattern
    bool m_creating = true;                  // _CreatingForm
    QAction *m_printListItem = nullptr;
    QStringList m_followedTables;
};

} // namespace arvena::fw
