/*
 * Builds the page with the document's type, responsible person, edit right and categories, and
 * decides which of them can be changed. The constructor makes the widgets; newRow() gives a new
 * record its starting values, load() fills the list of categories, and refresh() sets what is
 * enabled from the document's state and the user's rights. The category buttons take another path
 * than the editors: changeCategories() lets DocumentCategories write at once, then reads the list
 * again and tells the window. m_rightChangeable and m_categoriesEditable carry the last result of
 * refresh() to the signal handlers, which run between two calls of it.
 */
#include "documents/windows/classificationpage.h"

#include "documents/core/documentcategories.h"
#include "documents/windows/dokumentynowyform.h"
#include "framework/core/recordbuffer.h"
#include "framework/widgets/formbuilder.h"
#include "framework/widgets/formrows.h"
#include "framework/windows/kategoriedokumentowfilteredform.h"
#include "framework/windows/registerruns.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace arvena::documents {

namespace {
const QString kClassificationRight = QStringLiteral("okno_dokumentu_zmiana_klasyfikacji_dokumentu");
const QString kEditRightRight = QStringLiteral("okno_dokumentu_zmiana_prawa_do_edycji");
// These two must equal the item values in editRights(), since refresh() and followEditRight()
// compare a button's itemValue with them.
constexpr int kRightForParticipants = 2;
constexpr int kRightByLevel = 5;

fw::EditorItems editRights()
{
    return {{1, QStringLiteral("Dla wszystkich użytkowników widzących wybrany typ i kategorie")},
            {2, QStringLiteral("Dla wszystkich użytkowników biorących udział w postępowaniu")},
            {3, QStringLiteral("Dla użytkowników z tego samego działu co osoba odpowiedzialna")},
            {4, QStringLiteral("Tylko dla osoby odpowiedzialnej")},
            {5, QStringLiteral("Dla użytkowników z poziomem uprawnień nie niższym niż:")}};
}

fw::EditorItems unquoted(fw::EditorItems items)
{
    for (auto &item : items)
        item.second = UnQuotText(item.second);
    return items;
}
} // namespace

ClassificationPage::ClassificationPage(TDokumentyNowyForm &window) : m_window(window)
{
    Page = new QWidget;
    Page->setObjectName(QStringLiteral("KlasyfikacjaTab"));
    // Has to come before buildCategories(), which adds its panel to the layout that buildEditors()
    // gives Page.
    buildEditors();
    buildCategories();
    PickCategories = [this] {
        fw::TKategorieDokumentowFilteredForm picker(m_window.frameworkContext(), &m_window);
        return fw::pickIds(picker,
                           fw::listingOf(QStringLiteral("kategorie_dokumentow"), QString(),
                                         QStringLiteral("Kategorie dokumentów")),
                           false);
    };
}

QString ClassificationPage::caption() const
{
    return QStringLiteral("Klasyfikacja dokumentu");
}

void ClassificationPage::buildEditors()
{
    auto *rows = new QVBoxLayout(Page);
    auto *editors = new QWidget(Page);
    editors->setObjectName(QStringLiteral("ClassificationPanel"));
    fw::FormBuilder f = m_window.pageFields(editors);
    f.section(QStringLiteral("KlasyfikacjaSectLabel"), QStringLiteral("Klasyfikacja"));
    DBtyp_dokumentu_id = f.lookup(QStringLiteral("DBtyp_dokumentu_id"), QStringLiteral("Typ dokumentu"), {},
                                  fw::Required);
    DBuzytkownik_odpowiedzialny_id = f.lookup(QStringLiteral("DBuzytkownik_odpowiedzialny_id"),
                                              QStringLiteral("Osoba odpowiedzialna"), {});
    DBprawo_do_edycji =
        f.radio(QStringLiteral("DBprawo_do_edycji"), QStringLiteral("Prawo do edycji i usuwania dokumentu"),
                editRights());
    DBminimalny_poziom_id =
        f.lookup(QStringLiteral("DBminimalny_poziom_id"), QStringLiteral("Poziom uprawnień"), {});
    rows->addWidget(editors);
    // The lookups are created empty and filled here, before the signals are connected below, so
    // filling them does not call the window's handler.
    fillLookups();
    followEditRight();
    for (QComboBox *combo : {DBtyp_dokumentu_id, DBuzytkownik_odpowiedzialny_id})
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                         [this, combo] { m_window.DBuzytkownik_odpowiedzialny_idPropertiesChange(combo); });
}

void ClassificationPage::fillLookups()
{
    fw::FrameworkContext &ctx = m_window.frameworkContext();
    // Administrators get the types that are not deleted; other users get those for which they hold
    // a right row that is not deleted either. newRow() relies on this: a type missing from the box
    // is one it will not choose by default.
    const fw::EditorItems types =
        ctx.isAdmin()
            ? fw::lookupItems(ctx.db, QStringLiteral("select id, nazwa from typy_dokumentow where sys_deleted = 'no' "
                                                     "order by ordering, id"))
            : fw::lookupItems(ctx.db,
                              QStringLiteral("select T.id, T.nazwa from uzytkownicy_uprawnienia_typy_dok P "
                                             "join typy_dokumentow T on T.id = P.typ_id where P.uzytkownik_id = ? "
                                             "and P.sys_deleted = 'no' and T.sys_deleted = 'no' "
                                             "order by T.ordering, T.id"),
                              {ctx.userId()});
    fw::refillLookup(DBtyp_dokumentu_id, unquoted(types), QVariant());
    fw::refillLookup(DBuzytkownik_odpowiedzialny_id,
                     fw::lookupItems(ctx.db, QStringLiteral("select id, imie_nazwisko from uzytkownicy where "
                                                            "aktywny = 'yes' and sys_deleted = 'no' "
                                                            "order by imie_nazwisko, id")),
                     QVariant());
    fw::refillLookup(
        DBminimalny_poziom_id,
        unquoted(fw::lookupItems(ctx.db, QStringLiteral("select id, nazwa from poziomy where sys_deleted = 'no' "
                                                        "order by ordering, id"))),
        QVariant());
}

// 0 stands for no chosen button and equals none of the item values 1 to 5, so the level box stays
// disabled then.
int ClassificationPage::editRight() const
{
    const QAbstractButton *chosen = DBprawo_do_edycji->findChild<QButtonGroup *>()->checkedButton();
    return chosen ? chosen->property("itemValue").toInt() : 0;
}

void ClassificationPage::followEditRight()
{
    auto *group = DBprawo_do_edycji->findChild<QButtonGroup *>();
    // Changing the choice toggles two buttons, the old one off and the new one on, so this runs
    // twice; each run asks for the checked button anew. Going from 4 to 5 enables the level, from
    // 5 to 1 disables it, provided refresh() found the right changeable.
    QObject::connect(group, &QButtonGroup::buttonToggled, DBprawo_do_edycji, [this] {
        DBminimalny_poziom_id->setEnabled(m_rightChangeable && editRight() == kRightByLevel);
    });
}

void ClassificationPage::buildCategories()
{
    CategoriesPanel = new QWidget(Page);
    CategoriesPanel->setObjectName(QStringLiteral("CategoriesPanel"));
    auto *panel = new QVBoxLayout(CategoriesPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("Kategorie dokumentu"), CategoriesPanel);
    title->setObjectName(QStringLiteral("KategorieSectLabel"));
    title->setProperty("tag", 999);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    panel->addWidget(title);
    auto *row = new QHBoxLayout;
    CategoriesView = new QTreeView(CategoriesPanel);
    CategoriesView->setObjectName(QStringLiteral("CategoriesView"));
    CategoriesView->setRootIsDecorated(false);
    CategoriesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CategoriesView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CategoriesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    CategoriesView->setStyleSheet(QStringLiteral("QTreeView::item { min-height: 24px; }"));
    m_categories = new QStandardItemModel(0, 2, CategoriesView);
    m_categories->setHorizontalHeaderLabels(
        {TranslateText(QStringLiteral("Kategoria")), TranslateText(QStringLiteral("Dodane przez"))});
    // setModel() gives the view a new selection model, so the connection below must come after it.
    CategoriesView->setModel(m_categories);
    // "Usuń" only with a chosen category, so it never does nothing.
    QObject::connect(CategoriesView->selectionModel(), &QItemSelectionModel::selectionChanged, CategoriesView,
            [this] {
                if (CategoryDeleteButton)
                    CategoryDeleteButton->setEnabled(m_categoriesEditable && !selectedCategoryRows().isEmpty());
            });
    CategoriesView->setColumnHidden(1, true); // shown when the user asks for it
    CategoriesView->header()->setStretchLastSection(true);
    row->addWidget(CategoriesView, 1);
    auto *buttons = new QVBoxLayout;
    auto button = [&](const QString &name, const QString &text, void (ClassificationPage::*handler)()) {
        auto *b = new QPushButton(text, CategoriesPanel);
        b->setObjectName(name);
        // Inside a dialog a push button is auto-default, and Enter in an editor could then press
        // it.
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, b, [this, handler] { (this->*handler)(); });
        buttons->addWidget(b);
        return b;
    };
    CategoryAddButton = button(QStringLiteral("CategoryAddButton"), QStringLiteral("Dodaj"),
                               &ClassificationPage::CategoryAddButtonClick);
    CategoryDeleteButton = button(QStringLiteral("CategoryDeleteButton"), QStringLiteral("Usuń"),
                                  &ClassificationPage::CategoryDeleteButtonClick);
    InsertCategoryButton = button(QStringLiteral("InsertCategoryButton"), QStringLiteral("Wstaw kategorię"),
                                  &ClassificationPage::InsertCategoryButtonClick);
    buttons->addStretch();
    row->addLayout(buttons);
    panel->addLayout(row, 1);
    // The cast holds because buildEditors() put a QVBoxLayout on Page. The stretch of 1 gives this
    // panel the height the editors leave over.
    static_cast<QVBoxLayout *>(Page->layout())->addWidget(CategoriesPanel, 1);
}

void ClassificationPage::newRow(fw::RecordBuffer &row, const DocumentState &)
{
    // A type given by the caller wins and is not compared with the user's list.
    int type = m_window.opening().typeId;
    if (type <= 0 && DBtyp_dokumentu_id->count() > 0) {
        // The user's default type, else the first he may use.
        QSqlQuery q = db::execute(m_window.frameworkContext().db,
                                  QStringLiteral("select id from typy_dokumentow where domyslny = 'yes' and "
                                                 "sys_deleted = 'no' order by ordering, id"),
                                  {}, db::Access::Read);
        // Takes the first default type that is in the box. With defaults 7 and 9 and a box holding
        // 9 but not 7, 7 is passed over and 9 is set; with neither in the box, type stays at 0 or
        // below and the first entry of the box is used.
        while (q.next() && type <= 0)
            if (DBtyp_dokumentu_id->findData(q.value(0).toInt()) >= 0)
                type = q.value(0).toInt();
        if (type <= 0)
            type = DBtyp_dokumentu_id->itemData(0).toInt();
    }
    if (type > 0)
        row.setValue(QStringLiteral("typ_dokumentu_id"), type);
    row.setValue(QStringLiteral("uzytkownik_odpowiedzialny_id"), m_window.frameworkContext().userId());
    row.setValue(QStringLiteral("prawo_do_edycji"), 1);
}

void ClassificationPage::load(const DocumentState &state)
{
    // The same test on categoryId as in InsertCategoryButtonClick(), so the button is shown only
    // when it has a category to insert.
    InsertCategoryButton->setVisible(state.isNew && m_window.opening().categoryId > 0);
    refreshCategories();
}

void ClassificationPage::refresh(const DocumentState &state)
{
    const UserSession &session = m_window.frameworkContext().session;
    const bool k = classificationEditable(state, session.CheckPriv(kClassificationRight));
    DBtyp_dokumentu_id->setEnabled(k && !m_window.LockDocumentTypeChange);
    DBuzytkownik_odpowiedzialny_id->setEnabled(k);
    CategoriesPanel->setEnabled(k);
    // Kept for the selection handler, which has to decide on the delete button without a state at
    // hand.
    m_categoriesEditable = k;
    for (QPushButton *b : {CategoryAddButton, InsertCategoryButton})
        b->setEnabled(k);
    CategoryDeleteButton->setEnabled(k && !selectedCategoryRows().isEmpty());
    // Separate from k: the document must be editable and, besides that, be new, have the new
    // status, or the user must hold the right. An editable document past its new status thus needs
    // kEditRightRight.
    m_rightChangeable =
        state.editable && (state.isNew || state.statusNew() || session.CheckPriv(kEditRightRight));
    for (QAbstractButton *b : DBprawo_do_edycji->findChild<QButtonGroup *>()->buttons()) {
        const bool participants = b->property("itemValue").toInt() == kRightForParticipants;
        // The choice for participants is offered when the state says the document is a proceeding.
        // Disabling a button does not uncheck it, so a stored value of 2 stays visible.
        b->setEnabled(m_rightChangeable && (!participants || state.isProceeding()));
    }
    // Repeated from followEditRight(), because m_rightChangeable can change here without a button
    // being toggled.
    DBminimalny_poziom_id->setEnabled(m_rightChangeable && editRight() == kRightByLevel);
}

QList<OkCheck> ClassificationPage::okChecks(const DocumentState &state)
{
    const QSqlDatabase db = m_window.frameworkContext().db;
    // The lambdas copy the state, so they judge the document as it was when okChecks() was called;
    // after a change the checks have to be fetched again.
    OkCheck type{OkCheck::Classification, caption(), [state] { return DocumentChecks::typeRefusal(state.typeId); }};
    type.refused = [this] { m_window.SetFieldFocus(DBtyp_dokumentu_id); };
    OkCheck categories{OkCheck::Classification, caption(),
                       [db, state] { return DocumentChecks(db).categoryRefusal(state.id); }};
    return {type, categories};
}

void ClassificationPage::refreshCategories(int focusId)
{
    // Emptied before the query, so after a failed read the list shows no stale rows; rows read
    // before the failure stay.
    m_categories->removeRows(0, m_categories->rowCount());
    try {
        QSqlQuery q = db::execute(m_window.frameworkContext().db, DocumentCategories::listQuery(), {m_window.id()},
                                  db::Access::Read);
        while (q.next()) {
            auto *name = new QStandardItem(UnQuotText(q.value(QStringLiteral("nazwa")).toString()));
            // The id sits on column 0, the column selectedRows() returns by default in
            // selectedCategoryRows().
            name->setData(q.value(QStringLiteral("id")).toInt(), Qt::UserRole);
            m_categories->appendRow({name, new QStandardItem(q.value(QStringLiteral("created_by")).toString())});
        }
    } catch (const std::exception &e) {
        m_window.frameworkContext().showError(e);
    }
    // Row 0 unless the id is found: with ids 4, 8, 15 a focusId of 8 gives row 1, while 0 or an id
    // no longer listed gives row 0.
    int focusRow = 0;
    for (int r = 0; r < m_categories->rowCount(); ++r)
        if (focusId > 0 && m_categories->item(r)->data(Qt::UserRole).toInt() == focusId)
            focusRow = r;
    CategoriesView->selectionModel()->clearSelection();
    if (m_categories->rowCount() > 0)
        CategoriesView->selectionModel()->setCurrentIndex(
            m_categories->index(focusRow, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QList<int> ClassificationPage::selectedCategoryRows() const
{
    QList<int> ids;
    for (const QModelIndex &index : CategoriesView->selectionModel()->selectedRows())
        ids << index.data(Qt::UserRole).toInt();
    return ids;
}

int ClassificationPage::categoryRowCount() const
{
    return m_categories->rowCount();
}

// `change` returns the id to focus, or 0 for the first row. Its exception is held back until the
// list is read again and the window told, so the page shows what the database holds even if the
// change stopped midway.
void ClassificationPage::changeCategories(const std::function<int()> &change)
{
    int focus = 0;
    std::exception_ptr failure;
    try {
        focus = change();
    } catch (...) {
        failure = std::current_exception();
    }
    refreshCategories(focus);
    m_window.categoriesChanged();
    if (failure) {
        try {
            // Rethrown to reach its message, as an exception_ptr cannot be read directly. One not
            // derived from std::exception passes on to the caller.
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            m_window.frameworkContext().showError(e);
        }
    }
}

void ClassificationPage::CategoryAddButtonClick()
{
    const QList<int> picked = PickCategories();
    if (picked.isEmpty())
        return;
    fw::FrameworkContext &ctx = m_window.frameworkContext();
    // add() returns the id that gets the focus. Capturing by reference holds because
    // changeCategories() calls the lambda before it returns.
    changeCategories([&] { return DocumentCategories(ctx.db, ctx.userId()).add(m_window.id(), picked); });
}

void ClassificationPage::CategoryDeleteButtonClick()
{
    // The ids are taken before the question, so what is removed is what was selected when the
    // button was pressed.
    const QList<int> rows = selectedCategoryRows();
    if (rows.isEmpty())
        return;
    if (DialogService::instance().question(TranslateText(QStringLiteral("Czy na pewno chcesz usunąć zaznaczone pozycje?")),
                                           TranslateText(QStringLiteral("Potwierdź usunięcie")),
                                           DialogService::Yes | DialogService::No, DialogService::No)
        != DialogService::Yes)
        return;
    fw::FrameworkContext &ctx = m_window.frameworkContext();
    changeCategories([&] {
        DocumentCategories(ctx.db, ctx.userId()).remove(m_window.id(), rows);
        // The selected rows are gone, so the focus goes to the first one left.
        return 0;
    });
}

void ClassificationPage::InsertCategoryButtonClick()
{
    const int category = m_window.opening().categoryId;
    if (category <= 0)
        return;
    fw::FrameworkContext &ctx = m_window.frameworkContext();
    changeCategories([&] {
        DocumentCategories(ctx.db, ctx.userId()).replace(m_window.id(), category);
        return 0;
    });
}

} // namespace arvena::documents
