#include "documents/windows/plikidokumentuform.h"

#include "documents/core/filerules.h"
#include "documents/windows/datasheetservice.h"
#include "documents/windows/plikidokumentunowyform.h"
#include "framework/scripthost/scripthost.h"
#include "platform/system/dialogservice.h"
#include "shell/core/services/storedfiles.h"
#include "shell/core/translation/translation.h"
#include "storage/ini/meminifile.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace arvena::documents {

namespace {
const QString kTable = QStringLiteral("pliki");

QStringList chooseFiles(QWidget *parent)
{
    QFileDialog dialog(parent, TranslateText(QStringLiteral("Wczytaj pliki")), QString(),
                       TranslateText(QStringLiteral("Wszystkie pliki (*);;Pliki Microsoft Office (*.doc *.docx *.dot "
                                                    "*.xls *.xlsx *.ppt *.pps)")));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (DialogService::instance().execModal(&dialog, [&] { return dialog.exec(); }) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QStringList droppedPaths(const QMimeData *mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}
} // namespace

bool CheckFilesInTransfer(fw::FrameworkContext &ctx, const QString &table, const QString &condition,
                          const QVariantList &params, const QString &message)
{
    if (filesInTransfer(ctx.db, table, condition, params) == 0)
        return true;
    const QString silent = QStringLiteral("-");
    if (message != silent) {
        const QString text = message.isEmpty()
                                 ? TranslateText(QStringLiteral("Nie możesz wykonać tej operacji, ponieważ niektóre "
                                                                "wymagane pliki są aktualnie przesyłane na serwer. "
                                                                "Spróbuj później."))
                                 : message;
        DialogService::instance().messageBox(text, TranslateText(QStringLiteral("Informacja")),
                                             DialogService::Warning, DialogService::Ok);
    }
    if (!ctx.isAdmin() || message == silent)
        return false;
    const QString question =
        TranslateText(QStringLiteral("Jako administrator możesz zignorować wyświetlone przed chwilą ostrzeżenie."))
        + QLatin1Char(' ')
        + TranslateText(QStringLiteral("Pamiętaj jednak, że może to spowodować nieprawidłowości w funkcjonowaniu "
                                       "programu."))
        + QStringLiteral("\n\n") + TranslateText(QStringLiteral("Czy mimo to chcesz kontynuować?"));
    return DialogService::instance().question(question, TranslateText(QStringLiteral("Potwierdź")),
                                              DialogService::Yes | DialogService::No, DialogService::No)
           == DialogService::Yes;
}

TPlikiDokumentuForm::TPlikiDokumentuForm(fw::FrameworkContext &ctx, QWidget *owner)
    : fw::TFormListingForm(ctx, owner), m_chooseFiles(chooseFiles)
{
    setObjectName(QStringLiteral("PlikiDokumentuForm"));
    LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '(system)' "
                                         "end) as record_user, K.id, K.data_dodania, K.opis, K.nazwa, "
                                         "K.nazwa_pliku, K.sys_date, K.wypelnij_dokument"));
    LocalQuery.setLine(fw::QueryTemplate::FixedConditionLine,
                       QStringLiteral("K.sys_deleted = 'no' and K.dokument_id ="));
    declareFields({{"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
                   {"nazwa", "Nazwa", fw::FieldTag::Searched, FieldKind::Text, 200, {}, true},
                   {"nazwa_pliku", "Oryginalna nazwa pliku", fw::FieldTag::Searched, FieldKind::Text, 200},
                   {"opis", "Opis", fw::FieldTag::Searched, FieldKind::Text, 1000},
                   {"data_dodania", "Data dodania", fw::FieldTag::Listed, FieldKind::Date},
                   {"sys_date", "Data modyfikacji", fw::FieldTag::Listed, FieldKind::DateTime},
                   {"wypelnij_dokument", "Wypełnij", fw::FieldTag::Internal, FieldKind::Text, 3},
                   {"record_user", "Dodane przez", fw::FieldTag::Listed, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    declareColumns({{"DBViewID", "id", "Numer ID", 0, false},
                    {"nazwa", 0, true, 260},
                    {"data_dodania", 0, true, 110},
                    {"sys_date", 0, true, 140},
                    {"record_user", 0, true, 160},
                    {"nazwa_pliku", 0, false, 200},
                    {"opis", 0, false, 200}});
    setDefaultOrder({QStringLiteral("data_dodania"), QStringLiteral("id")});
    QAction *newFile = AddPopup->addAction(QStringLiteral("Nowy plik..."));
    newFile->setObjectName(QStringLiteral("NowyPlikItem"));
    QFont bold = newFile->font();
    bold.setBold(true);
    newFile->setFont(bold);
    connect(newFile, &QAction::triggered, this, [this] { AddButtonClick(); });
    QAction *many = AddPopup->addAction(QStringLiteral("Wczytaj wiele plików z dysku..."));
    many->setObjectName(QStringLiteral("WczytajWielePlikowItem"));
    connect(many, &QAction::triggered, this, &TPlikiDokumentuForm::WczytajWielePlikowClick);
    setAcceptDrops(true);
    translateForm(QStringLiteral("PlikiDokumentu"));
}

TPlikiDokumentuForm *TPlikiDokumentuForm::embed(fw::FrameworkContext &ctx, QWidget *panel, int documentId,
                                                bool editable, const QString &windowIdentifier)
{
    auto *form = new TPlikiDokumentuForm(ctx, panel);
    form->setParent(panel, Qt::Widget);
    form->setMinimumSize(0, 0);
    form->WindowIdentifier = windowIdentifier;
    form->LocalQuery.setLine(fw::QueryTemplate::SubIdLine, QString::number(std::max(documentId, 0)));
    if (panel->layout())
        panel->layout()->addWidget(form);
    form->CancelButton->hide();
    fw::ListingConfig config;
    config.PermissionName = QStringLiteral("*");
    config.PermissionFilter = editable ? QStringLiteral("*") : QStringLiteral("---");
    config.GridViewName = kTable;
    config.TableName = kTable;
    config.SubId = documentId;
    config.FormClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TPlikiDokumentuNowyForm(owner->frameworkContext(), owner);
    };
    form->SetListing(config);
    return form;
}

QList<int> TPlikiDokumentuForm::addFiles(const QStringList &paths, bool warn)
{
    const auto &profiles = scripthost::scriptHostOf(context()).context().keyProfiles;
    StoredFiles files(context().db, profiles ? *profiles : KeyProfiles(TMemIniFile()), context().userId());
    files.setWorkbookRegistry(workbookService(context()));
    QList<int> stored;
    for (const QString &path : paths) {
        int id = 0;
        try {
            id = files.AddFile(path, QLatin1Char('D'), _sub_id, WindowIdentifier);
        } catch (const std::exception &) {
            id = 0; // a database error skips the file as a failed read does
        }
        if (id < 1) {
            if (warn)
                warning(TranslateText(QStringLiteral("Wystąpił błąd przy odczycie pliku")) + QStringLiteral(" \"")
                        + QFileInfo(path).fileName() + QStringLiteral("\". ")
                        + TranslateText(QStringLiteral("Upewnij się czy nie jest używany przez inną aplikację.")));
            continue;
        }
        stored.append(id);
        LocalQueryRefresh();
        DBView->locate(id);
        emit fileAdded(QFileInfo(path).fileName(), id);
    }
    return stored;
}

void TPlikiDokumentuForm::WczytajWielePlikowClick()
{
    if (AddButton->isEnabled())
        addFiles(m_chooseFiles(this), true);
}

void TPlikiDokumentuForm::DeleteButtonClick()
{
    const int id = GetSelectedID();
    if (id <= 0 || GetRecordsCount() == 0)
        return;
    if (!CheckFilesInTransfer(context(), kTable, QStringLiteral("id = ?"), {id},
                              TranslateText(QStringLiteral("Nie możesz usunąć pliku, ponieważ jest aktualnie "
                                                           "przesyłany na serwer. Spróbuj później."))))
        return;
    fw::TFormListingForm::DeleteButtonClick();
}

void TPlikiDokumentuForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (AddButton->isEnabled() && !droppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TPlikiDokumentuForm::dropEvent(QDropEvent *event)
{
    if (!AddButton->isEnabled())
        return;
    addFiles(droppedPaths(event->mimeData()), false);
    event->acceptProposedAction();
}

} // namespace arvena::documents
