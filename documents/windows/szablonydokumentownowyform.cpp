#include "documents/windows/szablonydokumentownowyform.h"

#include "framework/core/userfielddefs.h"
#include "framework/widgets/formbuilder.h"
#include "framework/widgets/formrows.h"
#include "framework/windows/registerruns.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/translation/translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace arvena::documents {

namespace {
const QString kLink = QStringLiteral("szablon_postepowania_id");
const QString kProceedingTemplates = QStringLiteral("TSzablonyPostepowanForm");

FileWindowKind fileTemplateKind()
{
    return {QStringLiteral("SzablonyDokumentowNowyForm"),
            QStringLiteral("SzablonyDokumentowNowy"),
            QStringLiteral("Szablon pliku"),
            QStringLiteral("szablony_dokumentow"),
            TransferMember::SzablonyDokumentowNowyLoadFile,
            TransferMember::SzablonyDokumentowNowySaveFile,
            QStringLiteral("Przed zapisaniem szablonu należy wczytać plik z dysku lub utworzyć nowy."),
            QStringLiteral("Edytuj plik"),
            QStringLiteral("Zobacz plik"),
            false,
            QStringLiteral("Nazwa szablonu"),
            QStringLiteral("Opis szablonu")};
}
} // namespace

TSzablonyDokumentowNowyForm::TSzablonyDokumentowNowyForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TPlikiNowyForm(ctx, owner, fileTemplateKind())
{
    PC->tabBar()->show();
    PC->setTabText(0, QStringLiteral("Definicja szablonu pliku"));
    buildPage([this](fw::FormBuilder &f) {
        DBwypelnij_dokument = fw::checkRow(f, firstPage(), QStringLiteral("DBwypelnij_dokument"),
                                           QStringLiteral("Wypełnij plik danymi z metryczki dokumentu"));
        NazwaSzablonu = new QLineEdit(firstPage());
        NazwaSzablonu->setObjectName(QStringLiteral("NazwaSzablonu"));
        NazwaSzablonu->setReadOnly(true);
        qobject_cast<QFormLayout *>(firstPage()->layout())
            ->addRow(QStringLiteral("Powiązany szablon dokumentu"), NazwaSzablonu);
        WybierzSzablonBtn = fw::sideButton(this, QStringLiteral("WybierzSzablonBtn"), QStringLiteral("document-open"),
                                           QStringLiteral("Wybierz szablon dokumentu"));
        WyczyscSzablonBtn = fw::sideButton(this, QStringLiteral("WyczyscSzablonBtn"), QStringLiteral("edit-clear"),
                                           QStringLiteral("Wyczyść"));
        fw::besideEditor(NazwaSzablonu, WybierzSzablonBtn);
        fw::besideEditor(NazwaSzablonu, WyczyscSzablonBtn);
    });
    // Until the proceedings side registers its register, no link can be chosen.
    WybierzSzablonBtn->setVisible(context().pickerRegisters.contains(kProceedingTemplates));
    connect(WybierzSzablonBtn, &QToolButton::clicked, this, &TSzablonyDokumentowNowyForm::WybierzSzablonBtnClick);
    connect(WyczyscSzablonBtn, &QToolButton::clicked, this, &TSzablonyDokumentowNowyForm::WyczyscSzablonBtnClick);
    classificationPage();
    setProceedingTemplate(0);
}

void TSzablonyDokumentowNowyForm::classificationPage()
{
    QWidget *page = fw::addTabPage(PC, QStringLiteral("ClassificationPage"), QStringLiteral("Klasyfikacja szablonu"));
    fw::FormBuilder f = fields(page);
    const bool admin = context().isAdmin();
    fw::EditorItems types{{QVariant(), QString()}};
    for (const auto &[id, name] :
         fw::lookupItems(context().db,
                         admin ? QStringLiteral(
                             "select id, nazwa from typy_dokumentow where sys_deleted = 'no' order by ordering, id")
                               : QStringLiteral(
                                   "select T.id, T.nazwa from typy_dokumentow T where T.sys_deleted = 'no' and T.id in "
                                   "(select typ_id from uzytkownicy_uprawnienia_typy_dok where sys_deleted = 'no' and "
                                   "uzytkownik_id = ?) order by T.ordering, T.id"),
                         admin ? QVariantList{} : QVariantList{context().userId()}))
        types.append({id, UnQuotText(name)});
    DBtyp_dokumentu_id = f.lookup(QStringLiteral("DBtyp_dokumentu_id"), QStringLiteral("Typ dokumentu"), types);
    fw::EditorItems categories{{QVariant(), QString()}};
    for (const auto &[id, name] :
         fw::lookupItems(context().db, QStringLiteral("select id, nazwa from kategorie_szablonow_dokumentow "
                                                      "where sys_deleted = 'no' order by ordering, id")))
        categories.append({id, UnQuotText(name)});
    DBkategoria_szablonu_dok_id = f.lookup(QStringLiteral("DBkategoria_szablonu_dok_id"),
                                           QStringLiteral("Kategoria pomocnicza szablonu pliku"), categories);
}

void TSzablonyDokumentowNowyForm::AppendSQL()
{
    appendCommon(QString());
}

void TSzablonyDokumentowNowyForm::SetFields()
{
    TPlikiNowyForm::SetFields();
    setProceedingTemplate(fieldValue(kLink).toInt());
}

void TSzablonyDokumentowNowyForm::RefreshForm()
{
    TPlikiNowyForm::RefreshForm();
    followTextDocument(DBwypelnij_dokument);
    const bool editable = FormEditable() && !busy();
    for (QWidget *editor :
         {static_cast<QWidget *>(WybierzSzablonBtn), static_cast<QWidget *>(WyczyscSzablonBtn),
          static_cast<QWidget *>(DBtyp_dokumentu_id), static_cast<QWidget *>(DBkategoria_szablonu_dok_id)})
        editor->setEnabled(editable);
}

void TSzablonyDokumentowNowyForm::setProceedingTemplate(int id)
{
    setFieldValue(kLink, id > 0 ? QVariant(id) : QVariant());
    const QString name = id > 0
                             ? GetSQLValue({QStringLiteral("select nazwa from szablony_postepowan where id = ?"), {id}},
                                           varString, false, context().db)
                                   .toString()
                             : QString();
    NazwaSzablonu->setText(name.isEmpty() ? TranslateText(QStringLiteral("(brak przypisanego szablonu)"))
                                          : UnQuotText(name));
}

void TSzablonyDokumentowNowyForm::WybierzSzablonBtnClick()
{
    const fw::PickerRegister make = context().pickerRegisters.value(kProceedingTemplates);
    if (!make)
        return;
    fw::ListingConfig config =
        fw::listingOf(QStringLiteral("szablony_postepowan"), QStringLiteral("ustawienia_szablony_postepowan"),
                      QStringLiteral("Szablony dokumentów"));
    config.SelectMode = true;
    std::unique_ptr<fw::TFormListingForm> templates(make(this, config, {}));
    if (!templates)
        return;
    const QList<int> ids = fw::pickIds(*templates, config, false);
    setProceedingTemplate(ids.isEmpty() ? fieldValue(kLink).toInt() : ids.constFirst());
}

void TSzablonyDokumentowNowyForm::WyczyscSzablonBtnClick()
{
    setProceedingTemplate(0);
}

} // namespace arvena::documents
