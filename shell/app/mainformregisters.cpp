#include "shell/app/mainform.h"

#include "framework/core/frameworkcontext.h"
#include "framework/core/openrecords.h"
#include "framework/scripthost/scripthost.h"
#include "framework/windows/addfieldpickers.h"
#include "framework/windows/konfiguracjapozycjeform.h"
#include "framework/windows/konfiguracjapozycjenowaform.h"
#include "framework/windows/treeformclassform.h"
#include "framework/windows/treeformlistingform.h"
#include "platform/widgets/ribbon.h"
#include "shell/services/keyprofiles.h"
#include "shell/translation/translation.h"

#include <QLabel>
#include <QToolButton>

namespace arvena {

namespace {
// Ordered dictionaries opened modally from the settings tab: button, right,
// caption, table (also the layout's name).
struct Dictionary {
    const char *button;
    const char *right;
    const char *caption;
    const char *table;
};
const Dictionary kDictionaries[] = {
    {"KategorieSzablonowDokumentowBtn", "ustawienia_kategorie_szablonow_dok", "Kategorie szablonów plików",
     "kategorie_szablonow_dokumentow"},
    {"RodzajeDokumentowKontrahentaBtn", "ustawienia_rodzaje_dokumentow_kontrahenta", "Rodzaje dokumentów kontrahenta",
     "kontrahenci_rodzaje_dokumentow"},
    {"DzialyFirmyBtn", "ustawienia_dzialy_firmy", "Działy firmy", "dzialy_firmy"},
    {"StatusyPostepowanBtn", "ustawienia_statusy_postepowan", "Statusy postępowań", "statusy_postepowan"},
    {"KategorieDokumentowBtn", "ustawienia_kategorie_dokumentow", "Kategorie dokumentów", "kategorie_dokumentow"},
    {"KategorieFirmBtn", "ustawienia_kategorie_kontrahentow", "Kategorie kontrahentów", "kategorie_firm"},
};

// The dictionaries kept as trees of categories.
bool isTreeDictionary(const QString &table)
{
    return table == QLatin1String("kategorie_dokumentow") || table == QLatin1String("kategorie_firm");
}
} // namespace

fw::FrameworkContext &TMainForm::frameworkContext()
{
    if (!m_frameworkContext) {
        m_openRecords = std::make_shared<fw::OpenRecords>();
        m_frameworkContext = std::make_shared<fw::FrameworkContext>(MainDB, m_session, *m_openRecords);
        m_frameworkContext->appException = [this](const std::exception &e) { AppException(e); };
        m_frameworkContext->translateForm = [](QWidget *w, const QString &section) { TranslateForm(w, section); };
        m_frameworkContext->mainWindow = this;
        m_frameworkContext->pickAddField = [ctx = m_frameworkContext.get()](const fw::UserFieldDef &field,
                                                                            QWidget *owner) {
            return fw::PickAddFieldValue(*ctx, field, owner);
        };
        // Scripts read and write stored files with this workstation's keys;
        // an unreadable configuration is reported by the start-up, and then
        // the scripts' file functions give their failure values.
        try {
            scripthost::scriptHostOf(*m_frameworkContext).context().keyProfiles =
                std::make_shared<const KeyProfiles>(KeyProfiles::fromConfigFile(configFile()));
        } catch (const std::exception &) {
        }
    }
    m_frameworkContext->db = MainDB; // the connection of the signed-in session
    return *m_frameworkContext;
}

void TMainForm::connectDictionaries()
{
    for (const Dictionary &d : kDictionaries) {
        const QString button = QString::fromLatin1(d.button);
        connectRibbonButton(button, [this, d, button] {
            openDictionary(QString::fromLatin1(d.right), QString::fromLatin1(d.table),
                           TranslateText(QString::fromUtf8(d.caption)), button);
        });
    }
}

void TMainForm::openDictionary(const QString &right, const QString &table, const QString &caption,
                               const QString &button)
{
    if (!CheckPrivMsg(right))
        return;
    fw::FrameworkContext &ctx = frameworkContext();
    const bool tree = isTreeDictionary(table);
    std::unique_ptr<fw::TKonfiguracjaPozycjeForm> form;
    if (tree)
        form = std::make_unique<fw::TTreeFormListingForm>(ctx, this);
    else
        form = std::make_unique<fw::TKonfiguracjaPozycjeForm>(ctx, this);
    form->setWindowFlags(Qt::Dialog);
    fw::ListingConfig config;
    config.PermissionName = right;
    config.GridViewName = table;
    config.TableName = table;
    config.ModuleCaption = caption;
    config.FormClass = [tree](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        if (tree)
            return new fw::TTreeFormClassForm(owner->frameworkContext(), owner);
        return new fw::TKonfiguracjaPozycjeNowaForm(owner->frameworkContext(), owner);
    };
    form->SetListing(config);
    form->HeaderImage->setPixmap(Ribbon->button(button)->icon().pixmap(32, 32));
    form->HideTabs();
    form->showModal();
    if (table == QLatin1String("kategorie_dokumentow"))
        refreshDocumentRegisters();
}

} // namespace arvena
