#pragma once
#include "documents/windows/documentpage.h"
#include "proceedings/core/proceedingtemplates.h"

#include <functional>

class QPushButton;

namespace arvena::proceedings {

// "Wczytaj z szablonu" of the document window: picks a proceeding template
// and applies it to the document or proceeding being prepared: its name and
// descriptions, priority and whom to notify, type and categories, the
// values of the additional fields, its files and its path of stages. A
// proceeding must start from a template unless the user may do without; a
// document created elsewhere gets the rest of its template when first opened.
class TemplateLoadPage : public documents::DocumentPage {
public:
    explicit TemplateLoadPage(documents::TDokumentyNowyForm &window);
    static void install(documents::DocumentHooks &hooks);

    documents::PagePlace place() const override { return documents::PagePlace::None; }
    void load(const documents::DocumentState &state) override;
    void activated(const documents::DocumentState &state) override;
    void refresh(const documents::DocumentState &state) override;
    // A new file of the document was made from a file template linked to
    // proceeding template `templateId`.
    bool applyProceedingTemplate(int templateId) override
    {
        DodajDaneZSzablonu(templateId);
        return true;
    }

    void WczytajZSzablonuBtnClick();
    // Applies template `templateId`: all of it when the user chose it, or
    // the part a pending load of the row still lacks.
    void DodajDaneZSzablonu(int templateId, TemplateLoadMode mode = TemplateLoadMode::Full);

    // The template picker, replaceable by tests: the id picked, 0 when none.
    std::function<int(const QString &condition)> PickTemplate;
    QPushButton *WczytajZSzablonuBtn;

private:
    bool proceedingShown() const;
    void setEditor(const QString &column, const QVariant &value);
    QVariant editorValue(const QString &column) const;
    // The parts of a template's application; they throw on a database error.
    void applyDescription(const TemplateValues &t);
    void applyProceedingValues(const TemplateValues &t);
    void applyClassificationAndFiles(int templateId, const TemplateValues &t);
    void applyPath(int templateId);
    void warn(const QString &text) const;
    documents::TDokumentyNowyForm &m_window;
};

} // namespace arvena::proceedings
