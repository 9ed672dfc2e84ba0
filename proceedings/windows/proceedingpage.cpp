/*
 * Builds and runs the document window's page for a proceeding: its description, priority, two
 * notification checkboxes, the table of planned stages and the button that starts it. load() shows
 * the tab for proceedings, gives a new one its first path and fills the table; refresh() stores
 * whether the document is editable, which canChoose() then combines with a user right to gate path
 * changes. The table is a copy of the database rows, so editing and deleting both end in
 * refreshPath(). Starting checks first, then saves through the window's own OK, and only then
 * starts the proceeding by its document id.
 */
#include "proceedings/windows/proceedingpage.h"

#include "documents/windows/dokumentynowyform.h"
#include "framework/widgets/formrows.h"
#include "platform/system/dialogservice.h"
#include "proceedings/core/proceedingstart.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>

namespace arvena::proceedings {

namespace {
const QString kChooseRight = QStringLiteral("postepowanie_wybor_uczestnikow");
const QString kPath = QStringLiteral("postepowania_osoby");

// The listed path: the handler (a position's name or a user's), the stage's name.
const char *const kPathSql =
    "select O.id, coalesce(dbo.UnQuotText(R.name), dbo.UnQuotText(U.imie_nazwisko), ''), "
    "coalesce(dbo.UnQuotText(O.nazwa_etapu), ''), O.etap_aktywny from postepowania_osoby O left join uzytkownicy U "
    "on U.id = O.uzytkownik_id left join roles R on R.id = O.stanowisko_id and coalesce(O.stanowisko_id, 0) > 0 "
    "where O.dokument_id = ? and O.tryb_dodania > 0 and O.sys_deleted = 'no' order by O.ordering, O.id";
} // namespace

// Builds the widgets once and wires them; no document data is read here. The rows go into the form
// layout that pageFields() puts on Page, and the two casts to QFormLayout below depend on that
// layout type.
ProceedingPage::ProceedingPage(documents::TDokumentyNowyForm &window) : m_window(window)
{
    Page = new QWidget;
    Page->setObjectName(QStringLiteral("PostepowaniePage"));
    fw::FormBuilder f = window.pageFields(Page);
    DBpostepowanie_opis = f.memo(QStringLiteral("DBpostepowanie_opis"),
                                 QStringLiteral("Wstępne informacje o postępowaniu"));
    // Fixes the height at five text lines plus 10 pixels for frame and margins, so with a line
    // spacing of 16 the memo is 90 pixels high.
    DBpostepowanie_opis->setFixedHeight(DBpostepowanie_opis->fontMetrics().lineSpacing() * 5 + 10);
    // The hidden line edit carries the priority as text, while the radio buttons are its visible
    // face; the two connections below keep them in step.
    DBPostepowanie_priorytet = f.text(QStringLiteral("DBpostepowanie_priorytet"), QString(), fw::Hidden);
    auto *priorities = new QWidget(Page);
    auto *row = new QHBoxLayout(priorities);
    row->setContentsMargins(0, 0, 0, 0);
    Priorytet = new QButtonGroup(Page);
    const char *const captions[] = {"Normalny", "Wysoki", "Krytyczny"};
    // The button ids run from 0 to 2 and are the numbers written to the hidden field, while the
    // object names run from 1 to 3: "Wysoki" is id 1 but PriorytetRB2.
    for (int tag = 0; tag < 3; ++tag) {
        auto *radio = new QRadioButton(TranslateText(QString::fromUtf8(captions[tag])), priorities);
        radio->setObjectName(QStringLiteral("PriorytetRB%1").arg(tag + 1));
        Priorytet->addButton(radio, tag);
        row->addWidget(radio);
        f.follow(radio);
    }
    row->addStretch(1);
    // Checked before the connections exist, so this default marks "Normalny" on screen without
    // writing a 0 into the hidden field.
    Priorytet->button(0)->setChecked(true);
    qobject_cast<QFormLayout *>(Page->layout())->addRow(TranslateText(QStringLiteral("Priorytet")), priorities);
    // idClicked comes from a user's click and not from setChecked(), so the opposite connection
    // below can check a button without causing a second write.
    QObject::connect(Priorytet, &QButtonGroup::idClicked, Page,
                     [this](int tag) { DBPostepowanie_priorytet->setText(QString::number(tag)); });
    // Takes over a value put into the field from elsewhere. "2" checks "Krytyczny"; an empty text,
    // a non-number or a number without a button, such as "7", leaves the present choice as it was.
    QObject::connect(DBPostepowanie_priorytet, &QLineEdit::textChanged, Page, [this](const QString &text) {
        bool ok = false;
        const int tag = text.toInt(&ok);
        if (QAbstractButton *b = ok ? Priorytet->button(tag) : nullptr)
            b->setChecked(true);
    });
    f.section(QStringLiteral("PowiadomLabel"), QStringLiteral("Powiadom następujące osoby o zakończeniu postępowania"));
    DBnotify_initiator = fw::checkRow(f, Page, QStringLiteral("DBnotify_initiator"), QStringLiteral("Inicjatora"));
    DBnotify_person_responsible = fw::checkRow(f, Page, QStringLiteral("DBnotify_person_responsible"),
                                               QStringLiteral("Osobę odpowiedzialną"));

    f.section(QStringLiteral("UczestnicyLabel"), QStringLiteral("Uczestnicy postępowania"));
    UsersView = new QTreeView(Page);
    UsersView->setObjectName(QStringLiteral("UsersView"));
    UsersView->setRootIsDecorated(false);
    UsersView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    UsersView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_path = new QStandardItemModel(0, 2, Page);
    m_path->setHorizontalHeaderLabels(
        {TranslateText(QStringLiteral("Uczestnik etapu")), TranslateText(QStringLiteral("Nazwa etapu"))});
    UsersView->setModel(m_path);
    UsersView->header()->resizeSection(0, 260);
    auto *buttons = new QHBoxLayout;
    EditStageButton = new QPushButton(TranslateText(QStringLiteral("Edytuj etap")), Page);
    EditStageButton->setObjectName(QStringLiteral("EditStageButton"));
    DeleteStagesButton = new QPushButton(TranslateText(QStringLiteral("Usuń wybrane etapy")), Page);
    DeleteStagesButton->setObjectName(QStringLiteral("DeleteStagesButton"));
    UruchomPostepowanieBtn = new QPushButton(TranslateText(QStringLiteral("Uruchom postępowanie")), Page);
    UruchomPostepowanieBtn->setObjectName(QStringLiteral("UruchomPostepowanieBtn"));
    buttons->addWidget(EditStageButton);
    buttons->addWidget(DeleteStagesButton);
    buttons->addStretch(1);
    buttons->addWidget(UruchomPostepowanieBtn);
    auto *form = qobject_cast<QFormLayout *>(Page->layout());
    form->addRow(UsersView);
    form->addRow(buttons);
    // Page is the context of these connections, so they end with it; the lambdas use this object,
    // which therefore has to live as long as Page can send signals.
    QObject::connect(EditStageButton, &QPushButton::clicked, Page, [this] { EditStageButtonClick(); });
    QObject::connect(UsersView, &QTreeView::doubleClicked, Page, [this] { EditStageButtonClick(); });
    QObject::connect(DeleteStagesButton, &QPushButton::clicked, Page, [this] { DeleteStagesButtonClick(); });
    QObject::connect(UruchomPostepowanieBtn, &QPushButton::clicked, Page, [this] { UruchomPostepowanieBtnClick(); });
}

documents::DocumentHooks::PageFactory ProceedingPage::factory()
{
    return [](documents::TDokumentyNowyForm &window) -> std::unique_ptr<documents::DocumentPage> {
        return std::make_unique<ProceedingPage>(window);
    };
}

// The flag belongs to the function and not to the hooks object, so after the first call a repeated
// one adds no second page, even when given different hooks.
void ProceedingPage::install(documents::DocumentHooks &hooks)
{
    static bool installed = false; // the hooks live as long as the program
    if (installed)
        return;
    installed = true;
    hooks.pages.append(factory());
}

QString ProceedingPage::caption() const
{
    return TranslateText(QStringLiteral("Postępowanie"));
}

void ProceedingPage::load(const documents::DocumentState &state)
{
    m_window.PC->setTabVisible(m_window.PC->indexOf(Page), state.isProceeding());
    if (!state.isProceeding())
        return;
    // A proceeding without any path row yet gets the initiator's row and the user's default path.
    const QSqlDatabase db = m_window.frameworkContext().db;
    // The count takes in rows that the list filters out, such as those marked deleted, so a path
    // made only of such rows is not prepared again. With no rows at all and the status still new,
    // the default path is created on the next load.
    if (state.statusNew()
        && GetSQLValue(SqlCommand(QStringLiteral("select count(*) from postepowania_osoby where dokument_id = ?"),
                                  {state.id}),
                       varInteger, false, db)
                   .toInt()
               == 0) {
        // A failure is shown to the user and loading goes on, so the table still displays whatever
        // rows exist.
        try {
            PrepareInitialPath(state.id, m_window.frameworkContext().userId(), db);
        } catch (const std::exception &e) {
            m_window.frameworkContext().showError(e);
        }
    }
    refreshPath();
}

// Both conditions must hold. m_editable comes from the last refresh(), so the answer is current
// only after refresh() has run for the present state.
bool ProceedingPage::canChoose() const
{
    return m_editable && m_window.frameworkContext().session.CheckPrivEdit(kChooseRight);
}

void ProceedingPage::refresh(const documents::DocumentState &state)
{
    m_editable = state.editable;
    // Kept enabled but read-only when the document can't be edited, so a long description can
    // still be scrolled, selected and copied.
    DBpostepowanie_opis->setEnabled(true);
    DBpostepowanie_opis->setReadOnly(!state.editable);
    // The same button serves both cases: without the right to choose it is captioned as details,
    // and EditStageButtonClick() passes the same canChoose() result on to the stage editor.
    EditStageButton->setText(TranslateText(canChoose() ? QStringLiteral("Edytuj etap")
                                                       : QStringLiteral("Szczegóły etapu")));
    DeleteStagesButton->setEnabled(canChoose());
    // Starting depends on an editable document in new status and not on the right to choose
    // participants, so a user who can't change the path may still start it.
    UruchomPostepowanieBtn->setVisible(state.editable && state.statusNew());
}

// Rereads the whole path in its stored order. Rows are removed instead of clearing the model,
// which would also drop the column captions. If the query fails, the table stays empty.
void ProceedingPage::refreshPath()
{
    m_path->removeRows(0, m_path->rowCount());
    QSqlQuery q(m_window.frameworkContext().db);
    q.prepare(QString::fromUtf8(kPathSql));
    q.addBindValue(m_window.id());
    if (!q.exec())
        return;
    while (q.next()) {
        auto *handler = new QStandardItem(q.value(1).toString());
        // The row's database id is kept on the first column's item; the edit and delete handlers
        // read it from there, so it must stay in column 0.
        handler->setData(q.value(0), Qt::UserRole);
        auto *name = new QStandardItem(q.value(2).toString());
        QFont font = handler->font();
        // Inactive stages are struck out in both columns. A null flag reads as an empty text and
        // so counts as not inactive.
        font.setStrikeOut(q.value(3).toString() == QLatin1String("no"));
        handler->setFont(font);
        name->setFont(font);
        m_path->appendRow({handler, name});
    }
}

void ProceedingPage::EditStageButtonClick()
{
    const QModelIndex current = UsersView->currentIndex();
    // Without a current row the id becomes 0, which the check below turns into a silent return;
    // the same happens when the context has no stage editor set.
    const int stage = current.isValid() ? m_path->item(current.row(), 0)->data(Qt::UserRole).toInt() : 0;
    fw::FrameworkContext &ctx = m_window.frameworkContext();
    if (stage <= 0 || !ctx.editPlannedStage)
        return;
    ctx.editPlannedStage(&m_window, kPath, stage, canChoose());
    refreshPath();
}

// Deletes the selected stages after a confirmation whose default answer is No. The right is
// checked again here, before the question, in addition to the button's disabled state.
void ProceedingPage::DeleteStagesButtonClick()
{
    QVariantList ids;
    // selectedRows() yields one index per fully selected row, so an id is not collected twice for
    // the two columns.
    for (const QModelIndex &index : UsersView->selectionModel()->selectedRows())
        ids << m_path->item(index.row(), 0)->data(Qt::UserRole);
    if (ids.isEmpty() || !canChoose())
        return;
    if (DialogService::instance().question(TranslateText(QStringLiteral("Czy na pewno chcesz usunąć wybrane pozycje?")),
                                           TranslateText(QStringLiteral("Potwierdź usunięcie")),
                                           DialogService::Yes | DialogService::No, DialogService::No)
        != DialogService::Yes)
        return;
    QStringList list;
    // Converting to int leaves just digits in the array text: ids 4 and 7 become "{4,7}", which is
    // bound as one parameter and cast to int[] by the statement.
    for (const QVariant &id : ids)
        list << QString::number(id.toInt());
    // The document id in the condition limits the deletion to this document's path, whatever ids
    // the table holds.
    ExecSQLText(SqlCommand(QStringLiteral("delete from postepowania_osoby where dokument_id = ? and id = any(?::int[])"),
                           {m_window.id(), QStringLiteral("{%1}").arg(list.join(QLatin1Char(',')))}),
                m_window.frameworkContext().db);
    refreshPath();
}

// Runs a script event through the window with its current status; the start button wraps this as
// the callback that both the check and the start receive.
QString ProceedingPage::runScript(const QString &event)
{
    return m_window.AdditionalFieldsRunScript(event, m_window._status, 0, 0, 0, true, false, QString(), QString(),
                                              QString(), QString(), 0);
}

void ProceedingPage::warn(const QString &text) const
{
    DialogService::instance().messageBox(text, m_window.windowTitle(), DialogService::Warning, DialogService::Ok);
}

// Confirms, checks the document type, runs the start checks, saves, then starts. The checks come
// before the save so that a refusal leaves the window open with the user's edits in it.
void ProceedingPage::UruchomPostepowanieBtnClick()
{
    if (DialogService::instance().question(TranslateText(QStringLiteral("Czy uruchomić postępowanie?")),
                                           TranslateText(QStringLiteral("Potwierdź")),
                                           DialogService::Yes | DialogService::No, DialogService::No)
        != DialogService::Yes)
        return;
    const QString noType = documents::DocumentChecks::typeRefusal(m_window.GetDocumentTypeId());
    if (!noType.isEmpty()) {
        warn(noType);
        return;
    }
    // Taken before the window is saved and closed, so the check and the start work on the same
    // document id.
    const int document = m_window.id();
    const ScriptEvent script = [this](const QString &event) { return runScript(event); };
    const QSqlDatabase db = m_window.frameworkContext().db;
    try {
        const StartDecision checked = CheckBeforeStart(document, script, DialogService::instance(), db);
        // A stop with an empty refusal text ends without a message.
        if (!checked.go) {
            if (!checked.refusal.isEmpty())
                warn(checked.refusal);
            return;
        }
    } catch (const std::exception &e) {
        m_window.frameworkContext().showError(e);
        return;
    }
    // From here the document is saved and the window closes.
    m_window.OkButtonClick();
    // If OK did not accept the window, for instance because saving was refused, the result is not
    // Accepted and the proceeding is not started.
    if (m_window.result() != QDialog::Accepted)
        return;
    // The script callback still goes through m_window, so the window object must exist until this
    // returns, though it is already closed. A refusal at this point comes after the save, so the
    // document's changes remain stored.
    const StartDecision started = StartProceeding(document, QDate::currentDate(), script, db);
    if (!started.go && !started.refusal.isEmpty())
        warn(started.refusal);
}

} // namespace arvena::proceedings
