/*
 * Puts four buttons into the left panel of a document window, for joining the document to
 * another's group, detaching it and listing the rest of the group. Each handler works on the
 * window's current id through a DocumentGroups made for that call. After a join or a detach
 * UpdateGroupButtons() reads the group again, so the buttons follow the database and not a
 * remembered state. Exceptions from these group calls are caught and go to the context's
 * showError.
 */
#include "documents/windows/grouppage.h"

#include "documents/core/documentgroups.h"
#include "documents/windows/documentpicker.h"
#include "documents/windows/dokumentyform.h"
#include "documents/windows/dokumentynowyform.h"
#include "framework/windows/registerruns.h"
#include "platform/system/dialogservice.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPushButton>
#include <QStyle>

namespace arvena::documents {

namespace {
const QString kGroupRight = QStringLiteral("dokument_grupowanie");
} // namespace

GroupPage::GroupPage(TDokumentyNowyForm &window) : m_window(window)
{
    // The cast is unchecked: the panel must already have a box layout when the page is made.
    auto *column = static_cast<QBoxLayout *>(m_window.LeftPanel->layout());
    int at = 1; // below the data-import button
    auto button = [&](const QString &name, const QString &hint, QStyle::StandardPixmap picture,
                      void (GroupPage::*handler)()) {
        auto *b = new QPushButton(m_window.LeftPanel);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setFixedSize(40, 40);
        b->setIcon(m_window.style()->standardIcon(picture));
        b->setAutoDefault(false);
        // The button is the connection's context, so the connection ends with it; the page itself
        // must live as long as the buttons can be clicked. The handler is captured by value
        // because this local lambda is gone by then.
        QObject::connect(b, &QPushButton::clicked, b, [this, handler] { (this->*handler)(); });
        // The counter puts the buttons at positions 1 to 4 in the order of the calls below.
        column->insertWidget(at++, b);
        return b;
    };
    GrupujZZaznaczonymBtn = button(QStringLiteral("GrupujZZaznaczonymBtn"),
                                   QStringLiteral("Grupuj z aktualnie zaznaczonym dokumentem"),
                                   QStyle::SP_ArrowRight, &GroupPage::GrupujZZaznaczonymBtnClick);
    GrupujZDowolnymBtn = button(QStringLiteral("GrupujZDowolnymBtn"),
                                QStringLiteral("Grupuj z dowolnie wybranym dokumentem"),
                                QStyle::SP_FileDialogContentsView, &GroupPage::GrupujZDowolnymBtnClick);
    OdlaczOdGrupyBtn = button(QStringLiteral("OdlaczOdGrupyBtn"), QStringLiteral("Odłącz od grupy"),
                              QStyle::SP_DialogCancelButton, &GroupPage::OdlaczOdGrupyBtnClick);
    PodgladGrupyBtn = button(QStringLiteral("PodgladGrupyBtn"), QStringLiteral("Podgląd grupy dokumentów"),
                             QStyle::SP_FileDialogDetailedView, &GroupPage::PodgladGrupyBtnClick);
    // The id is read when the picker is opened, not here. For document 12 the condition is "K.id
    // <> 12", which keeps the document out of its own list.
    PickDocument = [this] { return pickDocument(m_window, QStringLiteral("K.id <> %1").arg(m_window.id())); };
}

void GroupPage::refresh(const DocumentState &)
{
    UpdateGroupButtons();
}

// Takes the state from the window itself, so it can run after a join or detach as well as from
// refresh(). If the group lookup fails, the document counts as ungrouped and the detach and
// preview buttons are hidden.
void GroupPage::UpdateGroupButtons()
{
    const DocumentState state = m_window.state();
    const UserSession &session = m_window.frameworkContext().session;
    const bool shown = !m_window.AnotherRecordOpened() && session.CheckPriv(kGroupRight);
    bool grouped = false;
    try {
        grouped = !DocumentGroups(m_window.frameworkContext().db).groupOf(state.id).isNull();
    } catch (const std::exception &e) {
        m_window.frameworkContext().showError(e);
    }
    // A new document, or one still in the new status, needs the right to add; a later one needs
    // the right to edit. A user with only the add right thus finds the buttons disabled once the
    // document leaves that status.
    const bool preparing = state.isNew || state.statusNew();
    const bool enabled = state.editable && ((preparing && session.CheckPrivAdd(kGroupRight))
                                            || (!preparing && session.CheckPrivEdit(kGroupRight)));
    for (QPushButton *b : {GrupujZZaznaczonymBtn, GrupujZDowolnymBtn}) {
        b->setVisible(shown);
        b->setEnabled(enabled);
    }
    OdlaczOdGrupyBtn->setVisible(shown && grouped);
    OdlaczOdGrupyBtn->setEnabled(enabled);
    // Only visibility is set: looking at the group changes nothing, so it does not depend on the
    // document being editable.
    PodgladGrupyBtn->setVisible(shown && grouped);
}

bool GroupPage::confirmed(const QString &question) const
{
    return confirmedByUser(question);
}

void GroupPage::join(int partnerId)
{
    try {
        DocumentGroups(m_window.frameworkContext().db).join(m_window.id(), partnerId);
    } catch (const std::exception &e) {
        m_window.frameworkContext().showError(e);
    }
    // Runs after a failure too, so the buttons show what is really stored.
    UpdateGroupButtons();
}

void GroupPage::GrupujZZaznaczonymBtnClick()
{
    const int partner = focusedDocumentOfOpenRegister(m_window);
    // The question comes last, so the user is not asked about a missing partner or the document
    // itself.
    if (partner > 0 && partner != m_window.id() && confirmed(QStringLiteral("Czy podłączyć dokument do grupy?")))
        join(partner);
}

void GroupPage::GrupujZDowolnymBtnClick()
{
    if (!moduleGranted(m_window))
        return;
    const int partner = PickDocument();
    if (partner > 0 && partner != m_window.id())
        join(partner);
}

void GroupPage::OdlaczOdGrupyBtnClick()
{
    if (!confirmed(QStringLiteral("Czy odłączyć dokument od grupy?")))
        return;
    try {
        DocumentGroups(m_window.frameworkContext().db).detach(m_window.id());
    } catch (const std::exception &e) {
        m_window.frameworkContext().showError(e);
    }
    UpdateGroupButtons();
}

void GroupPage::PodgladGrupyBtnClick()
{
    fw::FrameworkContext &ctx = m_window.frameworkContext();
    if (!moduleGranted(m_window))
        return;
    // Read again at the click, since the buttons only reflect the last refresh; a document without
    // a group ends here quietly.
    QVariant group;
    try {
        group = DocumentGroups(ctx.db).groupOf(m_window.id());
    } catch (const std::exception &e) {
        ctx.showError(e);
        return;
    }
    if (group.isNull())
        return;
    TDokumentyForm list(ctx, &m_window);
    // For document 12 in group 7 this gives "K.group_id = 7 and K.id <> 12", the other members
    // only.
    list.GlobalSearchCondition = QStringLiteral("K.group_id = %1 and K.id <> %2").arg(group.toInt()).arg(m_window.id());
    // A local copy, so the changed filter applies to this list alone.
    fw::ListingConfig config = documentListing();
    config.PermissionFilter = QStringLiteral("-*-");
    fw::showRegisterModal(list, config);
}

} // namespace arvena::documents
