#pragma once
#include "documents/windows/documentpage.h"

class QCheckBox;
class QLabel;

namespace arvena::documents {

// Who may edit the document and who sees it, on "Klasyfikacja dokumentu":
// the type's defaults of the edit right, level and visibility (at the first
// showing of a new row and after each type change), the type's locks of
// changing them, and the check that the responsible person may see the
// document's type and categories (OK waits until he may).
class EditRightPage : public DocumentPage {
public:
    explicit EditRightPage(TDokumentyNowyForm &window);

    PagePlace place() const override { return PagePlace::None; }
    void load(const DocumentState &state) override;
    void refresh(const DocumentState &state) override;
    void typeChanged(const DocumentState &state) override;
    void classificationChanged(const DocumentState &state) override;

    QWidget *VisibilityPanel;
    QCheckBox *DBwidoczny_tylko_dla_uczestnikow;
    QLabel *ErrorPanel1;

private:
    std::optional<EditRightDefaults> defaults(const DocumentState &state) const;
    void applyDefaults(const DocumentState &state);
    // Shows or hides the error panel and enables OK accordingly.
    void checkResponsibleAccess(const DocumentState &state);

    TDokumentyNowyForm &m_window;
};

} // namespace arvena::documents
