#pragma once
#include "framework/windows/formlistingform.h"
#include "proceedings/windows/categoryselectiontree.h"

class QSplitter;

namespace arvena::proceedings {

// "Szablony dokumentów": the proceeding templates, one tab per document type
// the user may see ("Wszystkie szablony" first) and the category selection
// tree at the left. Also the picker of a template for the document window,
// the template window and the file templates.
class TSzablonyPostepowanForm : public fw::TFormListingForm {
    Q_OBJECT
    Q_PROPERTY(int DocumentTypeId MEMBER DocumentTypeId)
public:
    TSzablonyPostepowanForm(fw::FrameworkContext &ctx, QWidget *owner);
    ~TSzablonyPostepowanForm() override; // FormDestroy

    void RefreshAll() override;
    // The type a caller preselects before showing (0: the "all" tab).
    int DocumentTypeId = 0;
    QString WszystkieTabCondition;
    QString TreeFilterCondition;
    QStringList PrevTypyStr;
    QList<int> PrevTypyID;

    CategorySelectionTree *Tree;
    QSplitter *Splitter;

    // The record window of a template, for registers and pickers alike.
    static fw::TFormClassForm *createRecordWindow(fw::TFormListingForm *owner);
    // How every opener configures the register.
    static fw::ListingConfig listing(const QString &caption);

protected:
    int RefreshTC(const QString &CurrName) override;
    QString GetSearchCondition() override;
    void AppendSQL(fw::TFormClassForm *Form) override;
    bool RefreshSQL(fw::TFormClassForm *Form, int AInfo) override;
    void FirstShow() override;
    void showEvent(QShowEvent *event) override;

private:
    void SelectionTreeChange();
    int tabTypeId() const;
    void selectType(int typeId);
    bool m_tabsBuilt = false;
    bool m_prepared = false;
};

} // namespace arvena::proceedings
