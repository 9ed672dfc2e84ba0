/*
 * Shows the files of one document and adds copying, duplicating and bulk filling to the common
 * file list. The owner embeds the list and then sets its callbacks; a copy entry without its
 * callback is disabled or does nothing. The copy entries differ in where the source id comes from
 * and meet in copyFrom, which checks the source, copies, reloads the list and emits filesChanged.
 * The bulk fill opens a separate window for each marked file and presses OK in it by code.
 */
#include "documents/windows/plikidokumentuform.h"

#include "documents/windows/plikidokumentunowyform.h"
#include "documents/windows/szablonydokumentowform.h"
#include "framework/core/registermodel.h"
#include "framework/widgets/registerview.h"
#include "platform/system/dialogservice.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QBoxLayout>
#include <QColor>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QToolButton>

namespace arvena::documents {

namespace {
const QString kTable = QStringLiteral("pliki");
const QString kModule = QStringLiteral("moduly_dokumenty");

FileListKind documentFilesKind()
{
    return {QStringLiteral("PlikiDokumentuForm"),
            QStringLiteral("PlikiDokumentu"),
            kTable,
            QStringLiteral("dokument_id"),
            QLatin1Char('D'),
            true,
            [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
                auto *window = new TPlikiDokumentuNowyForm(owner->frameworkContext(), owner);
                // The marker source and the callback are read when a file window is made, so the
                // owner may set them after building the list. A list of another class gives the
                // window neither.
                if (auto *list = qobject_cast<TPlikiDokumentuForm *>(owner)) {
                    window->MarkerSource = list->MarkerSource;
                    window->ApplyProceedingTemplate = list->ApplyProceedingTemplate;
                }
                window->setTemplateChooser(fileTemplateChooser(owner->frameworkContext()));
                return window;
            }};
}

int pickAnyDocument(TPlikiDokumentuForm *list)
{
    // Leaves the current document out of the choice: for document 12 the condition reads K.id <>
    // 12. copyFrom tests the picked id again.
    return pickDocument(list, QStringLiteral("K.id <> %1").arg(list->_sub_id));
}
} // namespace

TPlikiDokumentuForm::TPlikiDokumentuForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TPlikiForm(ctx, owner, documentFilesKind()), PickDocument(pickAnyDocument)
{
    // The cell drawing below reads this column from the local rows, so it must be both in the
    // query and among the declared fields. The leading comma continues an existing column list.
    declareQuery(QStringLiteral(", K.wypelnij_dokument"));
    declareStandardFields({{"wypelnij_dokument", "Wypełnij", fw::FieldTag::Internal, FieldKind::Text, 3}});
    WczytajZDowolnegoDokumentuItem = addMenuItem(QStringLiteral("WczytajZDowolnegoDokumentuItem"),
                                                 QStringLiteral("Wczytaj pliki z dowolnego dokumentu..."));
    WczytajZZaznaczonegoDokumentuItem = addMenuItem(QStringLiteral("WczytajZZaznaczonegoDokumentuItem"),
                                                    QStringLiteral("Wczytaj pliki z aktualnie zaznaczonego dokumentu"));
    WczytajZDokumentuGlownegoItem = addMenuItem(QStringLiteral("WczytajZDokumentuGlownegoItem"),
                                                QStringLiteral("Wczytaj pliki z dokumentu głównego"));
    PowielPlikItem = addMenuItem(QStringLiteral("PowielPlikItem"), QStringLiteral("Powiel zaznaczony plik"));
    connect(WczytajZDowolnegoDokumentuItem, &QAction::triggered, this,
            &TPlikiDokumentuForm::WczytajZDowolnegoDokumentuClick);
    connect(WczytajZZaznaczonegoDokumentuItem, &QAction::triggered, this,
            &TPlikiDokumentuForm::WczytajZZaznaczonegoDokumentuClick);
    connect(WczytajZDokumentuGlownegoItem, &QAction::triggered, this,
            &TPlikiDokumentuForm::WczytajZDokumentuGlownegoClick);
    connect(PowielPlikItem, &QAction::triggered, this, [this] { PowielPlikClick(); });
    connect(AddPopup, &QMenu::aboutToShow, this, &TPlikiDokumentuForm::AddPopupPopup);

    FillDocumentsButton = new QPushButton(QStringLiteral("Wypełnij pliki danymi z metryczki"), ButtonPanel);
    FillDocumentsButton->setObjectName(QStringLiteral("FillDocumentsButton"));
    FillDocumentsButton->setToolTip(QStringLiteral("Pliki wymagające wypełnienia są oznaczone na czerwono"));
    // The button goes right after the print button with a gap between them: with the print button
    // at index 3, the spacing takes 4 and the new button 5. This needs a box layout in
    // ButtonPanel.
    auto *row = qobject_cast<QBoxLayout *>(ButtonPanel->layout());
    row->insertSpacing(row->indexOf(ExpandPrintButton) + 1, 5);
    row->insertWidget(row->indexOf(ExpandPrintButton) + 2, FillDocumentsButton);
    connect(FillDocumentsButton, &QPushButton::clicked, this, [this] { FillDocumentsButtonClick(); });

    DBView->setCustomDrawCell([this](QStyleOptionViewItem &option, const QModelIndex &index) {
        const int ordinal = LocalDS->ordinalOf(index);
        // A negative ordinal means there is no local row to read, and the cell keeps its usual
        // colour.
        if (ordinal >= 0
            && LocalDS->value(ordinal, QStringLiteral("wypelnij_dokument")).toString() == QLatin1String("yes"))
            option.palette.setColor(QPalette::Text, Qt::red);
    });
}

TPlikiDokumentuForm *TPlikiDokumentuForm::embed(fw::FrameworkContext &ctx, QWidget *panel, int documentId,
                                                bool editable, const QString &windowIdentifier)
{
    auto *form = new TPlikiDokumentuForm(ctx, panel);
    // Set before embedIn, so that the list already has the identifier when it is docked.
    form->WindowIdentifier = windowIdentifier;
    form->embedIn(panel, documentId, editable);
    form->FillDocumentsButton->setEnabled(editable);
    return form;
}

bool TPlikiDokumentuForm::copiesFrom(int id) const
{
    // Ids of 0 or below mean no document, so callers may pass the 0 of an empty choice; it is
    // refused without a query.
    if (id <= 0 || id == _sub_id)
        return false;
    // coalesce turns a missing status into empty text, so a document without one may be copied
    // from, while the status 'run' is refused.
    return GetSQLValue({QStringLiteral("select coalesce(postepowanie_status, '') from dokumenty where id = ?"), {id}},
                       varString, false, context().db)
               .toString()
           != QLatin1String("run");
}

// Works the entries out anew at each opening of the menu, as the selection, the main document and
// the rows may have changed since the last one.
void TPlikiDokumentuForm::AddPopupPopup()
{
    WczytajZDowolnegoDokumentuItem->setEnabled(context().session.CheckPriv(kModule));
    // No value means that no register can be asked; an id of 0, as from an empty register, is then
    // turned down by copiesFrom.
    const std::optional<int> selected = SelectedDocument ? SelectedDocument() : std::nullopt;
    WczytajZZaznaczonegoDokumentuItem->setEnabled(selected && copiesFrom(*selected));
    // The callback is tested first, because calling an empty std::function throws.
    WczytajZDokumentuGlownegoItem->setEnabled(MainDocument && copiesFrom(MainDocument()));
    PowielPlikItem->setEnabled(GetRecordsCount() > 0 && GetSelectedID() > 0);
}

bool TPlikiDokumentuForm::copyFrom(int sourceId)
{
    // The source is tested here again because the click methods can be called without the menu and
    // its disabled entries. A refusal returns before the reload and the signal.
    if (!copiesFrom(sourceId) || !CopyDocumentFiles(context(), sourceId, _sub_id))
        return false;
    LocalQueryRefresh();
    emit filesChanged();
    return true;
}

void TPlikiDokumentuForm::WczytajZDowolnegoDokumentuClick()
{
    if (!context().session.CheckPriv(kModule) || !PickDocument)
        return;
    if (const int source = PickDocument(this); source > 0)
        copyFrom(source);
}

void TPlikiDokumentuForm::WczytajZZaznaczonegoDokumentuClick()
{
    if (const std::optional<int> selected = selectedDocumentOrTell())
        copyFrom(*selected);
}

void TPlikiDokumentuForm::WczytajZDokumentuGlownegoClick()
{
    if (MainDocument)
        copyFrom(MainDocument());
}

void TPlikiDokumentuForm::EditButtonClick()
{
    // The base method returns no result, so the signal goes out after every call; receivers must
    // cope with it when nothing was changed.
    TPlikiForm::EditButtonClick();
    emit filesChanged();
}

int TPlikiDokumentuForm::FillDocumentsButtonClick()
{
    // The ids are collected before the loop, because filling a file changes the very flag this
    // query selects on.
    QStringList ids;
    SQLColumnToStrings({QStringLiteral("select id from pliki where sys_deleted = 'no' and dokument_id = ? and "
                                       "wypelnij_dokument = 'yes' order by id"),
                        {_sub_id}},
                       ids, context().db);
    if (ids.isEmpty())
        return 0;
    if (DialogService::instance().question(TranslateText(QStringLiteral("Czy chcesz wypełnić pliki danymi?")),
                                           TranslateText(QStringLiteral("Potwierdź")),
                                           DialogService::Yes | DialogService::No, DialogService::No)
        != DialogService::Yes)
        return 0;
    // Repeats the condition of the id query, so that the files about to be filled are the ones
    // tested for a running transfer; change the two together.
    if (!CheckFilesInTransfer(context(), kTable,
                              QStringLiteral("sys_deleted = 'no' and dokument_id = ? and wypelnij_dokument = 'yes'"),
                              {_sub_id},
                              TranslateText(QStringLiteral("Niektóre pliki są aktualnie przesyłane na serwer. "
                                                           "Spróbuj później."))))
        return 0;
    int filled = 0;
    for (const QString &id : ids) {
        TPlikiDokumentuNowyForm window(context(), this);
        window.MarkerSource = MarkerSource;
        // A file whose record cannot be opened is passed over, and the loop goes on with the next
        // one.
        if (window.SetId(id.toInt(), _sub_id, kTable, _caption)) {
            // Must be set before OK: it makes SaveFields fill a stored file, and without asking
            // again for each one.
            window.ForceFillDocument = true;
            window.SetFields();
            window.showHidden();
            QCoreApplication::processEvents();
            // A window that is not editable is left unfilled, but its record is still released
            // below like the others.
            if (window.FormEditable()) {
                window.OkButtonClick();
                // Only an accepted window counts. With five marked files, one that cannot be
                // opened and one that is not editable, the result is 3 if the rest are accepted.
                if (window.result() == QDialog::Accepted)
                    ++filled;
            }
            window.UnlockRecord(false);
        }
        QCoreApplication::processEvents();
    }
    // One reload and one signal serve the whole run, even when no file was filled.
    LocalQueryRefresh();
    emit filesChanged();
    return filled;
}

} // namespace arvena::documents
