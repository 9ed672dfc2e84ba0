/*
 * Lists the rows of the mails table that are not marked as deleted, and lets the user write,
 * resend and delete mails. The constructor declares the query, fields, columns and filters on the
 * inherited listing, then sets up the tabs, cell drawing and popup menu. GetSearchCondition and
 * GetFilterQuery turn the tab, the user and rows focused in other registers into SQL conditions
 * over the aliases K (mails) and U (users). Actions that change data check the user's rights
 * first, and writing or resending runs the search again so the grid shows the new state. The
 * status and attachment words computed in the select are the ones drawCell compares against, so
 * both places must change together.
 */
#include "documents/windows/mailsform.h"

#include "documents/core/mailrules.h"
#include "documents/core/periodfilters.h"
#include "documents/windows/dokumentywysylaniemailaform.h"
#include "framework/datasets/dockedregisters.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QAction>
#include <QMenu>
#include <QSqlQuery>
#include <QTabBar>

namespace arvena::documents {

namespace {
// Text colour that drawCell gives the recipient and reply address columns.
const QColor kAddressColour(0x00, 0x66, 0xCC);
} // namespace

TMailsForm::TMailsForm(fw::FrameworkContext &ctx, QWidget *owner) : fw::TFormListingForm(ctx, owner)
{
    setObjectName(QStringLiteral("MailsForm"));
    setWindowTitle(TranslateText(QStringLiteral("Wiadomości")));
    declareQuery();
    declareFilters();
    // The tab captions are translated with their full stop, which they drop.
    TCBusy = true;
    int tab = 0;
    // The order is significant: GetSearchCondition passes the index of the current tab to
    // MailTabCondition, so 0 is all mails, 1 the sent ones and 2 the unsent ones.
    for (const char *caption : {"Wszystkie wiadomości.", "Wysłane.", "Niewysłane."}) {
        QString text = TranslateText(QString::fromUtf8(caption));
        // Only the first full stop goes, so "Wysłane." becomes "Wysłane"; a translation without
        // one is kept as it is.
        if (const qsizetype dot = text.indexOf(QLatin1Char('.')); dot >= 0)
            text.remove(dot, 1);
        // Tabs that already exist are renamed and only the missing ones are added. With one tab
        // present, the first caption replaces its text and the other two are appended.
        if (tab < TC->count())
            TC->setTabText(tab, text);
        else
            TC->addTab(text);
        ++tab;
    }
    TC->setCurrentIndex(0);
    TCBusy = false;
    DBView->setCustomDrawCell(
        [this](QStyleOptionViewItem &option, const QModelIndex &index) { drawCell(option, index); });
    GridPopup->addSeparator();
    ResendItem = GridPopup->addAction(TranslateText(QStringLiteral("Wyślij ponownie")));
    ResendItem->setObjectName(QStringLiteral("ResendItem"));
    QFont bold = ResendItem->font();
    bold.setBold(true);
    ResendItem->setFont(bold);
    // Visibility is worked out at each opening of the menu, because both the focused mail and its
    // state may have changed since the last one.
    connect(GridPopup, &QMenu::aboutToShow, this, &TMailsForm::GridPopupShowing);
    connect(ResendItem, &QAction::triggered, this, &TMailsForm::ResendItemClick);
    translateForm(QStringLiteral("MailsForm"));
}

void TMailsForm::declareQuery()
{
    // The order of the status cases matters: a row with both sent and error set to 'yes' reads
    // 'sent', and a row with neither reads 'sending'. A null or zero user_id gives '(system)' as
    // the author.
    LocalQuery.setLine(0, QStringLiteral("select (case when coalesce(K.user_id, 0) > 0 then U.imie_nazwisko else "
                                         "'(system)' end) as user_str, K.id, K.parent_type, K.priority, (case when "
                                         "K.sent = 'yes' then 'sent' when K.error = 'yes' then 'error' else "
                                         "'sending' end) as status, K.date_add,"));
    LocalQuery.setLine(1, QStringLiteral("(case when exists (select 1 from mails_attachments A where A.mail_id = "
                                         "K.id) then 'yes' else 'no' end) as attachments, K.subject, "
                                         "K.recipient_name, K.recipient_mail, K.date_sent, K.reply_mail"));
    // A left join keeps mails that have no matching user row; an inner join would drop the
    // system's own mails from the list.
    LocalQuery.setLine(fw::QueryTemplate::JoinLine, QStringLiteral("left join uzytkownicy U on U.id = K.user_id"));
    // Counterpart of DeleteButtonClick, which only sets sys_deleted: this condition is what makes
    // a deleted mail disappear from the list.
    LocalQuery.setLine(fw::QueryTemplate::FixedConditionLine, QStringLiteral("K.sys_deleted = 'no'"));
    using fw::FieldTag::Internal;
    using fw::FieldTag::Listed;
    using fw::FieldTag::Searched;
    // The names must match the columns and aliases of the select in declareQuery. A WHERE clause
    // cannot refer to a select alias such as user_str, so that entry also names the real column,
    // U.imie_nazwisko.
    declareFields({{"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
                   {"parent_type", "Źródło", Listed, FieldKind::Text, 2},
                   {"priority", "Priorytet", Listed, FieldKind::Integer},
                   {"status", "Status", Listed, FieldKind::Text, 10},
                   {"subject", "Temat", Searched, FieldKind::Text, 200, {}, true},
                   {"recipient_name", "Nazwa odbiorcy", Searched, FieldKind::Text, 200},
                   {"recipient_mail", "Adres e-mail odbiorcy", Searched, FieldKind::Text, 100},
                   {"date_add", "Data dodania", Searched, FieldKind::DateTime},
                   {"attachments", "Załączniki", Listed, FieldKind::Text, 3},
                   {"date_sent", "Data wysłania", Searched, FieldKind::DateTime},
                   {"reply_mail", "Mail odpowiedzi", Searched, FieldKind::Text, 100},
                   {"user_str", "Dodane przez", Searched, FieldKind::Text, 100, "U.imie_nazwisko"}});
    declareColumns({{"parent_type", 0, true, 60},
                    {"priority", 0, true, 80},
                    {"status", 0, true, 110},
                    {"date_add", 0, true, 140},
                    {"attachments", 0, true, 90},
                    {"subject", 0, true, 280},
                    {"recipient_name", 0, true, 180},
                    {"recipient_mail", 0, true, 200},
                    {"date_sent", 0, true, 140},
                    {"reply_mail", 0, true, 180},
                    {"user_str", 0, false, 160},
                    {"DBViewID", "id", "Numer ID", 0, false}});
    // Newest mails come first.
    LocalDS->setOrder({QStringLiteral("date_add")}, Qt::DescendingOrder);
}

void TMailsForm::declareFilters()
{
    // Correlated count of the attachments of the current row, completed below with "= 0" or "> 0".
    const QString withAttachments = QStringLiteral("(select count(*) from mails_attachments where mail_id = K.id)");
    addFilterItems(QList<fw::FilterItemSpec>{{"Wszystkie wiadomości", QString(), 0}}
                   + PeriodFilters(QStringLiteral("K.date_add"))
                   + QList<fw::FilterItemSpec>{
                       {"Wiadomości wysłane ręcznie", QStringLiteral("K.parent_type = 'MA'"), 2},
                       {"Wiadomości wysłane przez system", QStringLiteral("K.parent_type = 'PR' or K.parent_type = 'SC'"),
                        2},
                       {"Normalny priorytet", QStringLiteral("K.priority > 1"), 3},
                       {"Wysoki priorytet", QStringLiteral("K.priority = 1"), 3},
                       {"Wiadomości bez załączników", withAttachments + QStringLiteral(" = 0"), 4},
                       {"Wiadomości z załącznikami", withAttachments + QStringLiteral(" > 0"), 4}});
    // These numbers are the Tag values handled in GetFilterQuery; a new entry here needs a case
    // there, or it falls to the default and returns false.
    addExternalFilters({{"Moje wiadomości", 100},
                        {"Wiadomości wysłane do mnie", 101},
                        {"Wiadomości zaznaczonego użytkownika", 200},
                        {"Wiadomości wysłane do zaznaczonego użytkownika", 201},
                        {"Wiadomości powiązane z zaznaczonym dokumentem", 202},
                        {"Wiadomości powiązane z zaznaczonym postępowaniem", 203}});
    prepareFilterButtons();
}

// The two parts are joined with nothing between them, so a non-empty tab condition has to bring
// its own leading connective.
QString TMailsForm::GetSearchCondition()
{
    return MailVisibilityCondition(context().isAdmin(), context().userId(), context().session.UserEmail())
           + MailTabCondition(TC->currentIndex());
}

// Builds the condition of a filter that depends on the current user or on a row focused in another
// register. Returning false leaves Query untouched, which happens when no usable row is focused or
// the tag is unknown.
bool TMailsForm::GetFilterQuery(int Tag, QString &Query)
{
    // Gives 0 when the register has no current id, so the callers need only one test for a
    // positive id.
    const auto focused = [this](const char *module) {
        return fw::DockedRegisterCurrentId(context(), QString::fromLatin1(module)).value_or(0);
    };
    switch (Tag) {
    case 100:
        Query = QStringLiteral("K.user_id = %1").arg(context().userId());
        return true;
    case 101:
        Query = MailAddressedTo(context().session.UserEmail());
        return true;
    case 200:
    case 201: {
        // For anyone but an administrator the id stays 0, so both filters on a selected user
        // return false without looking at the users register.
        const int user = context().isAdmin() ? focused("ustawienia_uzytkownicy") : 0;
        if (user <= 0)
            return false;
        if (Tag == 200) {
            Query = QStringLiteral("K.user_id = %1").arg(user);
            return true;
        }
        // The register supplies only an id, so the address is read from the database; coalesce
        // turns a null email into empty text.
        QSqlQuery q = db::execute(context().db, QStringLiteral("select coalesce(email, '') from uzytkownicy where id = ?"),
                                  {user}, db::Access::Read);
        Query = MailAddressedTo(q.next() ? q.value(0).toString() : QString());
        return true;
    }
    case 202:
    case 203: {
        // The two tags differ only in the register they read. With document 57 focused, tag 202
        // gives "K.parent_id = 57".
        const int parent = focused(Tag == 202 ? "moduly_dokumenty" : "moduly_postepowania");
        if (parent <= 0)
            return false;
        Query = QStringLiteral("K.parent_id = %1").arg(parent);
        return true;
    }
    default:
        return false;
    }
}

// The mail window returns the id of the queued mail; zero or less means there is nothing to show.
// The search has to run before locate, since the grid does not hold the new row until it is
// reloaded.
void TMailsForm::writeMail(int mailId)
{
    const int queued = TDokumentyWysylanieMailaForm::write(context(), this, {mailId, 0, 0, QString()});
    if (queued <= 0)
        return;
    SearchButtonClick();
    DBView->locate(queued);
}

void TMailsForm::AddButtonClick()
{
    if (!_add || !FormEditable())
        return;
    writeMail(0);
}

// The listed mail is only the starting point: its id goes to writeMail, which then selects the
// newly queued mail.
void TMailsForm::EditButtonClick()
{
    const int id = GetSelectedID();
    if (id > 0)
        writeMail(id);
}

// Uses the same conditions as ResendItemClick and additionally asks MailDone about the focused
// mail. If that check throws, the error is shown and done stays false, so the item is hidden.
void TMailsForm::GridPopupShowing()
{
    const int id = GetSelectedID();
    bool done = false;
    if (id > 0 && _edit && FormEditable()) {
        try {
            done = MailDone(context().db, id);
        } catch (const std::exception &e) {
            context().showError(e);
        }
    }
    ResendItem->setVisible(done);
}

// Checks the rights and the selection itself rather than relying on the item being hidden. The
// change is announced only if ResendMail did not throw, while the search runs again in both cases.
void TMailsForm::ResendItemClick()
{
    const int id = GetSelectedID();
    if (id <= 0 || !_edit || !FormEditable())
        return;
    try {
        ResendMail(context().db, id);
        notifyChanged(id, fw::RecordChange::Changed);
    } catch (const std::exception &e) {
        context().showError(e);
    }
    SearchButtonClick();
}

void TMailsForm::DeleteButtonClick()
{
    if (!_delete || !FormEditable())
        return;
    // The placeholder takes an array of ids, so a single statement covers all the selected rows.
    deleteSelectedRows(QStringLiteral("update mails set sys_deleted = 'yes' where id = any(?::int[])"));
}

// Alters only how a cell is painted; the values in the data set stay as the query returned them.
void TMailsForm::drawCell(QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int ordinal = LocalDS->ordinalOf(index);
    if (ordinal < 0)
        return;
    const QString field = LocalDS->fieldAt(index);
    const QVariant value = LocalDS->value(ordinal, field);
    // Replaces the cell's text and, when a name is given, sets its icon. Qt styles draw the icon
    // only if HasDecoration is set, so the flag must go with it.
    const auto icon = [&option](const QString &name, const QString &text = QString()) {
        option.text = text;
        if (!name.isEmpty()) {
            option.icon = themeIcon(name);
            option.features |= QStyleOptionViewItem::HasDecoration;
        }
    };
    if (field == QLatin1String("parent_type")) {
        const QString type = value.toString();
        // Any type other than PR and SC gets the plain mail icon; the stored code remains visible
        // as the text.
        icon(type == QLatin1String("PR")   ? QStringLiteral("view-process-tree")
             : type == QLatin1String("SC") ? QStringLiteral("text-x-script")
                                           : QStringLiteral("mail-message"),
             type);
    } else if (field == QLatin1String("priority")) {
        const int priority = value.toInt();
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        // 1 is shown as high with a red flag and 5 as low with a blue one. Every other value,
        // including a null that toInt turns into 0, reads as normal and has no icon.
        icon(priority == 1 ? QStringLiteral("flag-red") : priority == 5 ? QStringLiteral("flag-blue") : QString(),
             priority == 1   ? TranslateText(QStringLiteral("Wysoki"))
             : priority == 5 ? TranslateText(QStringLiteral("Niski"))
                             : TranslateText(QStringLiteral("Normalny")));
    } else if (field == QLatin1String("status")) {
        const QString status = value.toString();
        // Anything but 'error' and 'sending' is drawn as sent, so a further status added to the
        // select would need its own branch here.
        icon(status == QLatin1String("error")     ? QStringLiteral("dialog-error")
             : status == QLatin1String("sending") ? QStringLiteral("mail-queued")
                                                  : QStringLiteral("mail-sent"),
             status == QLatin1String("error")     ? TranslateText(QStringLiteral("Błąd"))
             : status == QLatin1String("sending") ? TranslateText(QStringLiteral("Oczekuje"))
                                                  : TranslateText(QStringLiteral("Wysłana")));
    } else if (field == QLatin1String("attachments")) {
        const bool any = value.toString() == QLatin1String("yes");
        // Without attachments the cell is left blank instead of showing the query's 'no'.
        icon(any ? QStringLiteral("mail-attachment") : QString(),
             any ? TranslateText(QStringLiteral("Tak")) : QString());
    } else if (field == QLatin1String("recipient_name")) {
        option.font.setBold(true);
    } else if (field == QLatin1String("recipient_mail") || field == QLatin1String("reply_mail")) {
        // Only the Text role changes; selected cells are normally painted with HighlightedText and
        // so keep their usual colour.
        option.palette.setColor(QPalette::Text, kAddressColour);
    } else if (field == QLatin1String("date_add")) {
        option.displayAlignment = Qt::AlignCenter;
    }
}

} // namespace arvena::documents
