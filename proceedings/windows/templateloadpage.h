#pragma once
#include "documents/windows/documentpage.h"

#include <functional>

class QPushButton;

namespace arvena::proceedings {

// "Wczytaj z szablonu" of the document window: picks a proceeding template
// and applies it to the document or proceeding being prepared: its name and
// descriptions, priority and whom to notify, type and categories, the
// values of the additional fields, its files and its path of stages.
class TemplateLoadPage : public documents::DocumentPage {
public:
    explicit TemplateLoadPage(documents::TDokumentyNowyForm &window);
    static void install(documents::DocumentHooks &hooks);

    documents::PagePlace place() const override { return documents::PagePlace::None; }
    void refresh(const documents::DocumentState &state) override;

    void WczytajZSzablonuBtnClick();
    // Applies template `templateId` (a full application chosen by the user).
    void DodajDaneZSzablonu(int templateId);

    // The template picker, replaceable by tests: the id picked, 0 when none.
    std::function<int(const QString &condition)> PickTemplate;
    QPushButton *WczytajZSzablonuBtn;

private:
    bool proceedingShown() const;
    void setEditor(const QString &column, const QVariant &value);
    void warn(const QString &text) const;
    documents::TDokumentyNowyForm &m_window;
};

} // namespace arvena::proceedings
