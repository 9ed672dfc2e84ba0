#pragma once
#include "documents/windows/registerdocumentitems.h"
#include "framework/windows/clientmodule.h"
#include "framework/windows/formlistingform.h"
#include "proceedings/core/proceedingregister.h"
#include "proceedings/windows/categoryselectiontree.h"

#include <functional>

class QAction;
class QPushButton;
class QSplitter;

namespace arvena::fw {
class RegisterCell;
}

namespace arvena::proceedings {

// "Postępowania": the proceedings being prepared or running. Three tabs
// decide whose (those waiting for me, those I take part in, all), the
// category tree at the left and the filters narrow them; a running
// proceeding opens in the stage window, one being prepared in the document
// window. Several proceedings are accepted at once, one is cancelled from
// the grid's menu, which also offers the current stage's files; the
// summary is printed; and the command-line request (the context's start
// request) opens its proceeding at the first activation.
class TPostepowaniaForm : public fw::TFormListingForm {
    Q_OBJECT
public:
    TPostepowaniaForm(fw::FrameworkContext &ctx, QWidget *owner);
    ~TPostepowaniaForm() override; // stores the tree's width and tick

    void RefreshAll() override;
    void EditButtonClick() override;
    void DeleteButtonClick() override;
    // "Zaakceptuj wybrane".
    void AcceptSelectedButtonClick();
    // "Anuluj postępowanie" of a running one and of one not started.
    void CancelProceedingItemClick();
    void CancelNewProceedingItemClick();
    // Shows the cancel items as the focused row and the rights allow.
    void UpdateCancelItems();
    // The grid's menu: the cancel items, and the files of a running
    // proceeding's current stage.
    void GridPopupPopup();
    // "Drukuj podsumowanie postępowania": the focused proceeding's summary.
    void PrintSummaryItemClick();
    // What the summary's "DocumentExt" reads of the focused proceeding:
    // "opis", "uwagi" (any letter case) and "osoba_odpowiedzialna" (a live
    // user's name); nothing for any other name.
    QString GetRecordFieldText(const QString &name) const;
    // What the summary printout needs of the program; the module sets it.
    void setSummaryPrinting(documents::SummaryPrinting printing) { m_summaryPrinting = std::move(printing); }
    documents::PopupFileItems *fileItems() const { return m_fileItems; }

    // The record window of a proceeding being prepared (`asProceeding`,
    // the type ticked in the first external filter); the module's own when
    // it gives one.
    static fw::TFormClassForm *createDocumentWindow(fw::TFormListingForm *owner);
    // The register docked under a module key (document, contractor and task
    // registers for the external filters); none when that module is not open.
    std::function<fw::TFormListingForm *(const QString &key)> FindRegister;
    // The interface language, for the bulk confirmation.
    QString LanguageCode = QStringLiteral("pl");
    // The type ticked in the first external filter button (0: all types).
    int checkedTypeId() const;

    CategorySelectionTree *Tree;
    QSplitter *Splitter;
    QPushButton *AcceptSelectedButton;
    QAction *CancelProceedingItem;
    QAction *CancelNewProceedingItem;
    QAction *PrintSummaryItem;
    QString TreeFilterCondition;
    int PrevTabIndex = -1;

protected:
    QString GetSearchCondition() override;
    bool GetFilterQuery(int Tag, QString &Query) override;
    void FirstShow() override;
    void FormActivation() override;
    void showEvent(QShowEvent *event) override;

private:
    void declareQuery();
    void declareFilters();
    void declareTypeAndStatusFilters();
    void buildTabs();
    void SelectionTreeChange();
    // The tree of the tab's family (tabs 0 and 1 see every node, tab 2 the
    // user's categories), rebuilt when the family changed.
    void followTabInTree();
    void updateAcceptButton();
    bool mayAcceptInBulk() const;
    void serveStartRequest();
    int supervisedId() const;
    void cancel(bool running);
    QString focusedStatus() const;
    int focusedValueOf(const QString &key, const QString &field) const;
    void styleCell(fw::RegisterCell &cell) const;
    QString userValueName(const QString &suffix) const;

    fw::StartRequest *m_request;
    bool m_prepared = false;
    documents::PopupFileItems *m_fileItems;
    documents::SummaryPrinting m_summaryPrinting;
};

} // namespace arvena::proceedings
