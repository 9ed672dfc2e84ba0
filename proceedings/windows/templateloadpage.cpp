/*
 * Fills a document window from a proceeding template. A load starts from the button, from a new
 * proceeding's activation, from a row opened with a load still pending, or from
 * applyProceedingTemplate, and each way ends in DodajDaneZSzablonu. That method reads the template
 * once and hands its values to the apply methods. Editor values go into the window through
 * setEditor, while categories, files and the path of stages are copied in the database under the
 * window's id. The column szablon_dokumentu_id is written near the end and tells activated whether
 * a template was applied.
 */
#include "proceedings/windows/templateloadpage.h"

#include "documents/core/typefields.h"
#include "documents/windows/classificationpage.h"
#include "documents/windows/dokumentynowyform.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/windows/registerruns.h"
#include "platform/system/dialogservice.h"
#include "proceedings/core/proceedingstart.h"
#include "proceedings/core/proceedingtemplates.h"
#include "proceedings/windows/proceedingpage.h"
#include "proceedings/windows/szablonypostepowanform.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

namespace arvena::proceedings {

namespace {
// Handed to the picker as its search condition, so the list offers one kind of template;
// DodajDaneZSzablonu tests the kind again on the values it reads.
const QString kProceedingTemplates = QStringLiteral("K.szablon_postepowania = 'yes'");
const QString kDocumentTemplates = QStringLiteral("K.szablon_dokumentu = 'yes'");
} // namespace

TemplateLoadPage::TemplateLoadPage(documents::TDokumentyNowyForm &window) : m_window(window)
{
    WczytajZSzablonuBtn = new QPushButton(TranslateText(QStringLiteral("Wczytaj z szablonu")), window.ButtonPanel);
    WczytajZSzablonuBtn->setObjectName(QStringLiteral("WczytajZSzablonuBtn"));
    // In a dialog, Qt lets an auto-default button answer the Enter key, which would open the
    // picker while the user is typing in an editor.
    WczytajZSzablonuBtn->setAutoDefault(false);
    // Without a box layout on the panel the cast gives null, and the button stays a child of the
    // panel with no place in a layout.
    if (auto *buttons = qobject_cast<QBoxLayout *>(window.ButtonPanel->layout()))
        buttons->insertWidget(2, WczytajZSzablonuBtn);
    QObject::connect(WczytajZSzablonuBtn, &QPushButton::clicked, WczytajZSzablonuBtn,
                     [this] { WczytajZSzablonuBtnClick(); });
    // The default picker is built anew for each call and takes the type chosen in the window at
    // that moment. A cancelled picker gives an empty list, which value(0) turns into 0, the value
    // the caller reads as no choice.
    PickTemplate = [this](const QString &condition) {
        TSzablonyPostepowanForm picker(m_window.frameworkContext(), &m_window);
        picker.DocumentTypeId = m_window.GetDocumentTypeId();
        picker.GlobalSearchCondition = condition;
        picker.FiltrBtn->setEnabled(false);
        fw::ModalLook look;
        look.hideTabs = false;
        return fw::pickIds(picker,
                           TSzablonyPostepowanForm::listing(TranslateText(QStringLiteral("Wybierz szablon postępowania"))),
                           false, look)
            .value(0);
    };
}

void TemplateLoadPage::install(documents::DocumentHooks &hooks)
{
    // A second call must not append the factory again, or each window would get two pages and two
    // buttons.
    static bool installed = false; // the hooks live as long as the program
    if (installed)
        return;
    installed = true;
    hooks.pages.append([](documents::TDokumentyNowyForm &window) -> std::unique_ptr<documents::DocumentPage> {
        return std::make_unique<TemplateLoadPage>(window);
    });
}

void TemplateLoadPage::load(const documents::DocumentState &state)
{
    // A new row has no pending load; its template comes from the button or from activated.
    if (state.isNew)
        return;
    const QVariant templateId = editorValue(QStringLiteral("szablon_dokumentu_id"));
    // No mode means nothing is pending. Otherwise the mode says which part is lacking, and
    // DodajDaneZSzablonu sets template_load_mode back to 0 when it is through.
    if (const std::optional<TemplateLoadMode> mode =
            PendingTemplateLoad(state.status, editorValue(QStringLiteral("template_load_mode")), templateId))
        DodajDaneZSzablonu(templateId.toInt(), *mode);
}

void TemplateLoadPage::activated(const documents::DocumentState &state)
{
    // Holds only for a new proceeding whose user lacks the right to do without a template.
    if (!state.isNew || !proceedingShown()
        || m_window.frameworkContext().session.CheckPriv(QStringLiteral("postepowanie_nie_wymagaj_szablonu")))
        return;
    // The click handler returns nothing, so the outcome is read from szablon_dokumentu_id. A
    // cancelled picker, a missing right, a template of the wrong kind and an error all return
    // before that column is written, and all lead to the rejection below.
    WczytajZSzablonuBtnClick();
    if (editorValue(QStringLiteral("szablon_dokumentu_id")).toInt() > 0)
        return;
    // No proceeding without a template: the window goes with its new row,
    // once the pages after this one are through with its activation.
    QMetaObject::invokeMethod(
        &m_window,
        [window = QPointer<documents::TDokumentyNowyForm>(&m_window)] {
            // The call runs later from the event loop, when the window may already be gone; the
            // guarded pointer is then null.
            if (window)
                window->reject();
        },
        Qt::QueuedConnection);
}

void TemplateLoadPage::refresh(const documents::DocumentState &state)
{
    // Only a document being added or a proceeding being prepared takes a template.
    WczytajZSzablonuBtn->setVisible(state.editable && (state.isNew || state.statusNew()));
}

bool TemplateLoadPage::proceedingShown() const
{
    return m_window.state().isProceeding();
}

void TemplateLoadPage::warn(const QString &text) const
{
    DialogService::instance().messageBox(text, m_window.windowTitle(), DialogService::Warning, DialogService::Ok);
}

void TemplateLoadPage::WczytajZSzablonuBtnClick()
{
    // Tested here as well as in refresh, because activated calls this method without going through
    // the button.
    const documents::DocumentState state = m_window.state();
    if (!state.isNew && !state.statusNew())
        return;
    const bool proceeding = proceedingShown();
    // Proceedings and plain documents have separate rights for loading a template.
    const QString right = proceeding ? QStringLiteral("postepowanie_wczytywanie_szablonu")
                                     : QStringLiteral("dokument_wczytywanie_szablonu");
    if (!m_window.frameworkContext().session.CheckPriv(right)) {
        warn(TranslateText(QStringLiteral("Nie masz uprawnień do tego modułu.")));
        return;
    }
    // An unset PickTemplate counts as no choice, just like a result of 0.
    if (const int picked = PickTemplate ? PickTemplate(proceeding ? kProceedingTemplates : kDocumentTemplates) : 0;
        picked > 0)
        DodajDaneZSzablonu(picked);
}

void TemplateLoadPage::setEditor(const QString &column, const QVariant &value)
{
    // A column bound to an editor gets its value through the binding, any other goes to the row's
    // field. editorValue looks in the same order, so it reads back what was set here.
    if (fw::EditorBinding *binding = m_window.bindings().find(column))
        binding->setValue(value);
    else
        m_window.setFieldValue(column, value);
}

QVariant TemplateLoadPage::editorValue(const QString &column) const
{
    if (const fw::EditorBinding *binding = m_window.bindings().find(column))
        return binding->value();
    return m_window.fieldValue(column);
}

void TemplateLoadPage::applyDescription(const TemplateValues &t)
{
    // The name is filled only when blank, so a name the user typed stays; spaces alone count as
    // blank. The description below replaces the present one whenever the template has its own.
    if (fw::EditorBinding *name = m_window.bindings().find(QStringLiteral("nazwa"));
        name && name->value().toString().trimmed().isEmpty())
        name->setValue(t.name);
    if (!t.description.isEmpty())
        setEditor(QStringLiteral("opis"), t.description);
}

void TemplateLoadPage::applyProceedingValues(const TemplateValues &t)
{
    // A value the template lacks leaves the window's own in place: an empty text, a null person,
    // or a priority of -1. Priority 0 is a real value and is set as "0".
    if (!t.proceedingDescription.isEmpty())
        setEditor(QStringLiteral("postepowanie_opis"), t.proceedingDescription);
    if (t.priority > -1)
        setEditor(QStringLiteral("postepowanie_priorytet"), QString::number(t.priority));
    if (!t.notifyInitiator.isEmpty())
        setEditor(QStringLiteral("notify_initiator"), t.notifyInitiator);
    if (!t.notifyResponsible.isEmpty())
        setEditor(QStringLiteral("notify_person_responsible"), t.notifyResponsible);
    if (!t.notifyPerson.isNull())
        setEditor(QStringLiteral("notify_person_id"), t.notifyPerson);
}

void TemplateLoadPage::applyClassificationAndFiles(int templateId, const TemplateValues &t)
{
    fw::FrameworkContext &ctx = m_window.frameworkContext();
    const int document = m_window.id();
    if (t.useClassification) {
        // The categories are replaced in the database first; the page, if the window has one, then
        // reads them again.
        if (ReplaceDocumentCategories(document, templateId, ctx.userId(), ctx.db) && m_window.Klasyfikacja)
            m_window.Klasyfikacja->refreshCategories();
        // With an equal type there is nothing to set and the handler is called directly. Otherwise
        // the type is set, or emptied when the template has none: a typeId of 0 becomes a null
        // value.
        if (t.typeId == m_window.GetDocumentTypeId())
            m_window.DBuzytkownik_odpowiedzialny_idPropertiesChange(nullptr);
        else
            setEditor(QStringLiteral("typ_dokumentu_id"), t.typeId > 0 ? QVariant(t.typeId) : QVariant());
        m_window.categoriesChanged();
    }
    // Must come after the type is set, since the type in the window now decides which additional
    // fields are filled from the template.
    if (t.copyFields && m_window.addFieldsGrid() && m_window.GetDocumentTypeId() > 0)
        m_window.SetAddFields(documents::documentTypeFieldsQuery(m_window.GetDocumentTypeId()), templateId,
                              QStringLiteral("szablony_postepowan"));
    // A negative result means the files were not copied; the user is warned and the rest of the
    // template is still applied. Otherwise the file list, found by its object name, is refreshed
    // if it exists.
    if (CopyTemplateFiles(document, templateId, ctx.userId(), ctx.db) < 0)
        warn(TranslateText(QStringLiteral("Pliki nie zostały skopiowane, ponieważ niektóre z nich są aktualnie "
                                          "przesyłane na serwer. Spróbuj później.")));
    else if (auto *files = m_window.findChild<fw::TFormListingForm *>(QStringLiteral("PlikiDokumentuForm")))
        files->RefreshAll();
}

void TemplateLoadPage::applyPath(int templateId)
{
    fw::FrameworkContext &ctx = m_window.frameworkContext();
    const int document = m_window.id();
    bool replace = true;
    // The question is put only when an earlier template left a path and the user may choose
    // participants. Without either, the old path is replaced unasked. The answer No keeps the old
    // entries and copies the new ones with replace false.
    if (HasTemplatePath(document, ctx.db) && ctx.session.CheckPriv(QStringLiteral("postepowanie_wybor_uczestnikow")))
        replace = DialogService::instance().question(
                      TranslateText(QStringLiteral("Czy usunąć osoby z poprzednio wczytanego szablonu?")),
                      TranslateText(QStringLiteral("Potwierdź")), DialogService::Yes | DialogService::No,
                      DialogService::No)
                  == DialogService::Yes;
    CopyTemplatePath(document, templateId, ctx.userId(), replace, ctx.db);
    for (const auto &page : m_window.pages())
        if (auto *path = dynamic_cast<ProceedingPage *>(page.get()))
            path->refreshPath();
}

// Full applies everything. Pending leaves out the description, classification and files, and
// PendingWithoutPath leaves out the path as well. Proceeding values and the path apply only to a
// proceeding.
void TemplateLoadPage::DodajDaneZSzablonu(int templateId, TemplateLoadMode mode)
{
    fw::FrameworkContext &ctx = m_window.frameworkContext();
    const bool proceeding = proceedingShown();
    try {
        const TemplateValues t = ReadTemplateValues(templateId, ctx.db);
        // A missing template or one of the other kind leaves the window untouched, without a
        // message.
        if (!t.found || (proceeding ? !t.forProceedings : !t.forDocuments))
            return;
        m_window.AdjustWindowCaption(templateId);
        const bool full = mode == TemplateLoadMode::Full;
        if (full)
            applyDescription(t);
        if (proceeding)
            applyProceedingValues(t);
        if (full)
            applyClassificationAndFiles(templateId, t);
        // A pending load without its path had the path loaded at an earlier opening.
        if (proceeding && mode != TemplateLoadMode::PendingWithoutPath)
            applyPath(templateId);
        // Reached only after applyPath has returned, so an error in the copy leaves the path
        // unmarked.
        if (mode == TemplateLoadMode::Pending)
            MarkTemplatePathLoaded(m_window.id(), ctx.db);
        m_window.setFieldValue(QStringLiteral("template_load_mode"), 0);
        m_window.setFieldValue(QStringLiteral("szablon_dokumentu_id"), templateId);
        m_window.IsAddFieldsEdited = false; // the template's values are not the user's edits
        // Runs after the fields are filled, so the script works on the template's values; any text
        // it returns is shown as a warning.
        const QString said = m_window.AdditionalFieldsRunScript(QStringLiteral("OnCreate"), m_window._status, 0, 0, 0,
                                                                proceeding, false, QString(), QString(), QString(),
                                                                QString(), 0);
        if (!said.isEmpty())
            warn(said);
    } catch (const std::exception &e) {
        // The error stops here and is not passed on, so callers go on as after a load that did not
        // take place.
        ctx.showError(e);
    }
}

} // namespace arvena::proceedings
