/*
 * Builds the document's description page and keeps its editors, tab captions and date label in
 * step with the document. The constructor creates the widgets once, through builders that the
 * window supplies. Afterwards load and typeChanged set the date label from the document type,
 * while refresh decides from the state and the user's right what can be edited. The page keeps no
 * copy of the document state: each call gets it as an argument, and okChecks copies it into the
 * check it returns.
 */
#include "documents/windows/descriptionpage.h"

#include "documents/windows/dokumentynowyform.h"
#include "framework/widgets/formbuilder.h"
#include "platform/db/connection.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTabWidget>
#include <QVBoxLayout>

namespace arvena::documents {

namespace {
const QString kEditRight = QStringLiteral("dokument_edycja_metryczki_dokumentu");
} // namespace

// The order matters: Page is the parent that both column builders use, and DescriptionTabs must
// exist before descriptionTab adds to it. KindRow, NumberRow and CustomersPanel are left empty or
// nearly so for controls that other code puts in.
DescriptionPage::DescriptionPage(TDokumentyNowyForm &window) : m_window(window)
{
    Page = new QWidget;
    Page->setObjectName(QStringLiteral("__tab1"));
    auto *rows = new QVBoxLayout(Page);
    auto *top = new QHBoxLayout;
    top->addWidget(namesColumn(), 3);
    top->addSpacing(16);
    top->addWidget(datesColumn(), 2);
    rows->addLayout(top);
    CustomersPanelLabel = new QLabel(Page);
    CustomersPanelLabel->setObjectName(QStringLiteral("CustomersPanelLabel"));
    CustomersPanelLabel->setText(QStringLiteral("Kontrahenci przypisani do dokumentu"));
    CustomersPanelLabel->hide(); // with its list
    rows->addWidget(CustomersPanelLabel);
    CustomersPanel = new QWidget(Page);
    CustomersPanel->setObjectName(QStringLiteral("CustomersPanel"));
    auto *customers = new QVBoxLayout(CustomersPanel);
    customers->setContentsMargins(0, 0, 0, 0);
    CustomersPanel->hide(); // until a contractor list is put in
    rows->addWidget(CustomersPanel, 1);
    DescriptionTabs = new QTabWidget(Page);
    DescriptionTabs->setObjectName(QStringLiteral("DescriptionTabs"));
    // This tab gets index 0 and the next one index 1; load sets their captions by those numbers,
    // so the two orders must agree.
    DBopis = descriptionTab(QStringLiteral("DBopis"), QStringLiteral("Opis dokumentu"));
    DBuwagi = descriptionTab(QStringLiteral("DBuwagi"), QStringLiteral("Uwagi"));
    rows->addWidget(DescriptionTabs, 1);
}

QString DescriptionPage::caption() const
{
    return QStringLiteral("Metryczka dokumentu");
}

// Builds the left column. The number field is first made as an ordinary form row, so that it gets
// its label, and is then moved into a horizontal row with room for more controls.
QWidget *DescriptionPage::namesColumn()
{
    auto *column = new QWidget(Page);
    column->setObjectName(QStringLiteral("DocumentNamePanel"));
    // The builder has to give the column a QFormLayout, because the layout is cast to that type
    // below and used without a test.
    fw::FormBuilder f = m_window.pageFields(column);
    DocumentNameSectLabel = f.section(QStringLiteral("DocumentNameSectLabel"), QStringLiteral("Dokument"));
    DBnazwa = f.text(QStringLiteral("DBnazwa"), QStringLiteral("Nazwa"), fw::Required | fw::RecordTitle);
    DBnr_rejestracyjny = f.text(QStringLiteral("DBnr_rejestracyjny"), QStringLiteral("Nr rejestracyjny"));
    // The number shares its row with the annex number and the main document's buttons.
    auto *form = qobject_cast<QFormLayout *>(column->layout());
    int row = 0;
    QFormLayout::ItemRole role{};
    // The position must be read before the field is taken out, since the layout cannot find it
    // afterwards. Removing the field leaves the row and its label in place, ready for the new
    // container.
    form->getWidgetPosition(DBnr_rejestracyjny, &row, &role);
    form->removeWidget(DBnr_rejestracyjny);
    auto *number = new QWidget(column);
    NumberRow = new QHBoxLayout(number);
    NumberRow->setContentsMargins(0, 0, 0, 0);
    NumberRow->addWidget(DBnr_rejestracyjny, 1);
    form->setWidget(row, QFormLayout::FieldRole, number);
    auto *kind = new QWidget(column);
    KindRow = new QHBoxLayout(kind);
    KindRow->setContentsMargins(0, 0, 0, 0);
    // Inserting at the number's own row pushes the number down by one: if it was in row 2, the
    // kind row becomes 2 and the number 3.
    form->insertRow(row, QString(), kind);
    DBsygnatura = f.text(QStringLiteral("DBsygnatura"), QStringLiteral("Sygnatura"));
    DBsygnatura->setPlaceholderText(TranslateText(QStringLiteral("Opcjonalna sygnatura")));
    return column;
}

QWidget *DescriptionPage::datesColumn()
{
    auto *column = new QWidget(Page);
    column->setObjectName(QStringLiteral("DatesPanel"));
    DatesPanel = column;
    fw::FormBuilder f = m_window.pageFields(column);
    f.section(QStringLiteral("DatySectLabel"), QStringLiteral("Daty"));
    DBdata_dodania = f.date(QStringLiteral("DBdata_dodania"), QStringLiteral("Data dodania"));
    DBdata_dokumentu = f.date(QStringLiteral("DBdata_dokumentu"), QStringLiteral("Data dokumentu"));
    DataDokumentuLabel = f.lastLabel();
    DataDokumentuLabel->setObjectName(QStringLiteral("DataDokumentuLabel"));
    DBdata_sygnalizacji = f.date(QStringLiteral("DBdata_sygnalizacji"), QStringLiteral("Data sygnalizacji"));
    DBdata_waznosci = f.date(QStringLiteral("DBdata_waznosci"), QStringLiteral("Data ważności"));
    return column;
}

// Makes one memo tab and returns the memo. The caption serves twice, as the hidden field label and
// as the tab's text.
QPlainTextEdit *DescriptionPage::descriptionTab(const QString &name, const QString &caption)
{
    auto *tab = new QWidget;
    // Drops the first two letters of the field name: DBopis gives opisTab, DBuwagi gives uwagiTab.
    tab->setObjectName(name.mid(2) + QStringLiteral("Tab"));
    // The tab names the memo, which fills it; its label stays, unseen, for the change log.
    auto *labels = new QWidget(tab);
    labels->hide();
    fw::FormBuilder f = m_window.pageFields(labels);
    QPlainTextEdit *memo = f.memo(name, caption);
    auto *fill = new QVBoxLayout(tab);
    // Adding the memo to this layout makes it a child of the tab. Left under the hidden labels
    // widget it would never be seen.
    fill->addWidget(memo);
    DescriptionTabs->addTab(tab, caption);
    return memo;
}

void DescriptionPage::load(const DocumentState &state)
{
    DescriptionTabs->setTabText(0, TranslateText(QStringLiteral("Opis dokumentu")));
    DescriptionTabs->setTabText(1, TranslateText(QStringLiteral("Uwagi")));
    UpdateDocumentDateAlias(state.typeId);
}

// Applies one yes or no to the editors of the page. DBnr_rejestracyjny is not among them, so its
// state is not changed here.
void DescriptionPage::refresh(const DocumentState &state)
{
    const bool m = descriptionEditable(state, m_window.frameworkContext().session.CheckPriv(kEditRight));
    for (QWidget *editor : {static_cast<QWidget *>(DBnazwa), static_cast<QWidget *>(DBsygnatura),
                            static_cast<QWidget *>(DBdata_dodania), static_cast<QWidget *>(DBdata_dokumentu),
                            static_cast<QWidget *>(DBdata_sygnalizacji), static_cast<QWidget *>(DBdata_waznosci)})
        editor->setEnabled(m);
    // The memos scroll either way; they take text only under the rule.
    for (QPlainTextEdit *memo : {DBopis, DBuwagi}) {
        // A disabled memo could not be scrolled or have its text selected, so only the read-only
        // flag varies.
        memo->setEnabled(true);
        memo->setReadOnly(!m);
    }
}

void DescriptionPage::typeChanged(const DocumentState &state)
{
    UpdateDocumentDateAlias(state.typeId);
}

// Offers a single check, run later by whoever holds the list. The connection and the state are
// captured by value, so the check works on the document as it was when the list was made.
QList<OkCheck> DescriptionPage::okChecks(const DocumentState &state)
{
    const QSqlDatabase db = m_window.frameworkContext().db;
    return {{OkCheck::Contractors, caption(), [db, state] {
                 return DocumentChecks(db).contractorRefusal(state.id, state.typeId, state.isProceeding());
             }}};
}

// Reads the type's alias and required flag, then sets both on the label. With no type, no matching
// row or a failed query the defaults stand: the standard caption, not required.
void DescriptionPage::UpdateDocumentDateAlias(int ADocType)
{
    QString alias;
    bool required = false;
    if (ADocType > 0) {
        try {
            QSqlQuery q = db::execute(m_window.frameworkContext().db,
                                      QStringLiteral("select alias_daty_dokumentu, data_dokumentu_wymagana "
                                                     "from typy_dokumentow where id = ?"),
                                      {ADocType}, db::Access::Read);
            if (q.next()) {
                // An alias of blanks only becomes empty here and so falls back to the standard
                // caption.
                alias = UnQuotText(q.value(0).toString()).trimmed();
                required = q.value(1).toString() == QLatin1String("yes");
            }
        } catch (const std::exception &e) {
            // The error is shown and the method goes on, so the label does not keep the previous
            // type's caption.
            m_window.frameworkContext().showError(e);
        }
    }
    DataDokumentuLabel->setText(alias.isEmpty() ? TranslateText(QStringLiteral("Data dokumentu")) : alias);
    // Called for both values, so that a type without the requirement clears the mark left by one
    // that had it.
    fw::FormBuilder::setRequired(DataDokumentuLabel, required);
}

} // namespace arvena::documents
