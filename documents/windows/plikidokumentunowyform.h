#pragma once
#include "documents/windows/plikinowyform.h"

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;

namespace arvena::documents {

class TemplateMarkerSource;

// The record window of one file of a document. A file taken from a file
// template may have its template markers filled with the document's data
// when it is stored (or later, from the list), and may name a proceeding
// template that is then applied to the document.
class TPlikiDokumentuNowyForm : public TPlikiNowyForm {
    Q_OBJECT
public:
    TPlikiDokumentuNowyForm(fw::FrameworkContext &ctx, QWidget *owner);

    // The document behind the markers; not owned. Without one the stored
    // document's own markers (DocumentMarkerSource) are taken.
    TemplateMarkerSource *MarkerSource = nullptr;
    // Applies a proceeding template to the document after a new file linked
    // to one was stored; the proceedings side provides it.
    std::function<void(int proceedingTemplateId)> ApplyProceedingTemplate;
    // Opens a proceeding template over `owner`, read-only unless the user may
    // edit templates; the proceedings side provides it. Without it the link
    // offers no edit button.
    std::function<void(QWidget *owner, int proceedingTemplateId)> EditProceedingTemplate;

    // The proceeding template the file template named; 0 when none.
    int szablon_postepowania_id() const { return m_proceedingTemplateId; }
    void OkButtonClick() override;
    // The link is dropped: the file no longer applies a proceeding template.
    void WyczyscSzablonBtnClick();
    void EdytujSzablonBtnClick();

    // The link to the proceeding template, shown only for a file taken from
    // a file template.
    QLabel *Label3 = nullptr;
    QLineEdit *NazwaSzablonu = nullptr;
    QToolButton *EdytujSzablonBtn = nullptr;
    QToolButton *WyczyscSzablonBtn = nullptr;

protected:
    void AppendSQL() override;
    void RefreshForm() override;
    bool SaveFields() override;
    void takeTemplateRow(const QSqlRecord &row) override;
    void dropTemplateRow() override;
    // A text document is edited in the client's own editor, with the
    // document's markers on offer.
    bool editInside(const QByteArray &content) override;

private:
    // MarkerSource, or the markers of the stored document in `own`.
    TemplateMarkerSource &markers(std::unique_ptr<TemplateMarkerSource> &own);
    // Replaces the markers of the content with the document's data through
    // the editor; false after the error dialog told why.
    bool fillTemplateFields();
    // The link takes template `id` (none when not above 0) and shows its name.
    void setProceedingTemplate(int id);
    void showTemplateLink(bool shown);

    bool _wypelnij_dokument = false;
    int m_proceedingTemplateId = 0; // szablon_postepowania_id
};

} // namespace arvena::documents
