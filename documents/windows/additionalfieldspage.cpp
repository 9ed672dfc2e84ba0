/*
 * Puts a grid of additional fields and a side panel into a tab of the document window and decides
 * when that tab is seen. The constructor builds the widgets and restores the caption width; load
 * and typeChanged work out the visibility anew, refresh sets the write protection, and closed
 * stores the caption width if it changed. Visibility depends on the grid's item count, so the
 * fields have to be in the grid before load or typeChanged is called.
 */
#include "documents/windows/additionalfieldspage.h"

#include "documents/windows/dokumentynowyform.h"
#include "framework/widgets/addfieldsgrid.h"
#include "shell/core/services/usersession.h"
#include "shell/core/services/uservalues.h"
#include "shell/core/translation/translation.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QTabWidget>

namespace arvena::documents {

namespace {
const QString kRight = QStringLiteral("dokument_dane_uzupelniajace");
const QString kWidthVar = QStringLiteral("document_addfields");
} // namespace

AdditionalFieldsPage::AdditionalFieldsPage(TDokumentyNowyForm &window) : m_window(window)
{
    Page = new QWidget;
    Page->setObjectName(QStringLiteral("PolaDodatkoweTab"));
    auto *row = new QHBoxLayout(Page);
    // The preview beside the grid starts collapsed; the user drags it open.
    Splitter = new QSplitter(Qt::Horizontal, Page);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(8);
    row->addWidget(Splitter);
    AddFields = new fw::AddFieldsGrid(Splitter);
    AddFields->setObjectName(QStringLiteral("AddFields"));
    Splitter->addWidget(AddFields);
    PreviewPanel = new QWidget(Splitter);
    PreviewPanel->setObjectName(QStringLiteral("PreviewPanel"));
    auto *preview = new QHBoxLayout(PreviewPanel);
    preview->setContentsMargins(0, 0, 0, 0);
    PreviewPanel->hide(); // until a preview is put in
    Splitter->addWidget(PreviewPanel);
    // Index 0 is the grid: it cannot be dragged down to nothing, while the panel beside it can.
    Splitter->setCollapsible(0, false);
    Splitter->setSizes({1, 0});
    // The captions' width before any field is laid out: the rows are measured once.
    bool ok = false;
    const fw::FrameworkContext &ctx = window.frameworkContext();
    const int width = ctx.userValues().GetUserVar(ctx.userId(), kWidthVar, QStringLiteral("370")).toInt(&ok);
    // Text that is no number, zero and negative values fall back to 370: "420" gives 420, "abc"
    // and "-5" give 370.
    AddFields->setCaptionWidth(ok && width > 0 ? width : 370);
}

QString AdditionalFieldsPage::caption() const
{
    return QStringLiteral("Dane uzupełniające");
}

bool AdditionalFieldsPage::shown() const
{
    // One failing condition hides the page. The same answer is handed to the "OnSave" script.
    return m_window.AdditionalFields() && AddFields->topLevelItemCount() > 0
           && m_window.frameworkContext().session.CheckPriv(kRight) && !m_window._hide_additional_info_tab;
}

void AdditionalFieldsPage::showOrHide()
{
    QTabWidget *tabs = m_window.PC;
    // The tab is looked up by its widget, and hiding it keeps its index, so the positions of the
    // other tabs do not shift.
    tabs->setTabVisible(tabs->indexOf(Page), shown());
}

void AdditionalFieldsPage::load(const DocumentState &)
{
    // Takes the width the column really has, which may differ from the stored setting; closed
    // compares against it.
    m_shownWidth = AddFields->columnWidth(0);
    showOrHide();
}

void AdditionalFieldsPage::refresh(const DocumentState &state)
{
    // Seeing the page and changing its fields are separate rights: here the edit right is asked,
    // and the document must be editable too.
    AddFields->setAllReadOnly(!(state.editable && m_window.frameworkContext().session.CheckPrivEdit(kRight)));
}

void AdditionalFieldsPage::typeChanged(const DocumentState &)
{
    showOrHide();
}

QList<OkCheck> AdditionalFieldsPage::okChecks(const DocumentState &state)
{
    return {{OkCheck::Script, caption(), [this, state] {
                 // The state is copied into the lambda, while _status and shown() are read when
                 // the check runs, so a script that hid the page in between is taken into account.
                 return m_window.AdditionalFieldsRunScript(QStringLiteral("OnSave"), m_window._status, 0, 0, 0,
                                                           state.isProceeding(), shown(), QString(), QString(),
                                                           QString(), QString(), 0);
             }}};
}

void AdditionalFieldsPage::closed(const DocumentState &, bool)
{
    if (AddFields->columnWidth(0) == m_shownWidth)
        return; // nothing new to keep
    const fw::FrameworkContext &ctx = m_window.frameworkContext();
    try {
        ctx.userValues().SetUserVar(ctx.userId(), kWidthVar, QString::number(AddFields->columnWidth(0)));
    } catch (const std::exception &) {
        // A width not kept is no reason to trouble the user.
    }
}

} // namespace arvena::documents
