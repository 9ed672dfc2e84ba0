/*
 * Hides or renames pages and sections of the document window by text key and can undo it. A key is
 * looked up first as a page in kPages and, failing that, as a named section whose controls are
 * found in the window by object name. Each change is noted in one of three lists, for hidden
 * pages, hidden controls and renamed keys. ResetWindowLayout works from those lists alone and
 * empties them, so a change made around them would not be undone.
 */
#include "documents/windows/documentlayout.h"

#include "documents/windows/dokumentynowyform.h"
#include "shell/core/translation/translation.h"

#include <QLabel>
#include <QTabWidget>

namespace arvena::documents {

// Ties each page key to its place and its default caption. The captions are kept untranslated and
// translated when the reset puts them back.
const DocumentLayout::PageKey DocumentLayout::kPages[] = {
    {"proceeding_tab", PagePlace::Proceeding, "Postępowanie"},
    {"document_info_tab", PagePlace::Description, "Metryczka dokumentu"},
    {"additional_info_tab", PagePlace::AdditionalFields, "Dane uzupełniające"},
    {"datasets_tab", PagePlace::Datasets, "Zbiory danych"},
    {"classification_tab", PagePlace::Classification, "Klasyfikacja dokumentu"},
    {"files_tab", PagePlace::Files, "Pliki składowe dokumentu"},
    {"tasks_tab", PagePlace::Tasks, "Zadania"},
};

namespace {
const QString kInitialComment = QStringLiteral("initial_comment");
const QString kDescriptionLabel = QStringLiteral("ProceedingDescriptionSectLabel");

// The controls of each section, by the names the window gives them.
const QHash<QString, QStringList> &sections()
{
    static const QHash<QString, QStringList> s{
        {QStringLiteral("proceeding_tab_path"), {"StagesSectLabel", "StagesPanelBorder"}},
        {QStringLiteral("proceeding_tab_notifications"),
         {"NotificationsSectLabel", "DBnotify_initiator", "DBnotify_person_responsible", "OtherPersonLabel",
          "DBnotify_person_id", "ClearNotifyPersonID"}},
        {QStringLiteral("proceeding_tab_priority"),
         {"PrioritySectLabel", "PriorytetRB1", "PriorytetRB2", "PriorytetRB3"}},
        {QStringLiteral("document_info_tab_dates"), {"DatesPanel"}},
        {QStringLiteral("document_info_tab_customers"), {"CustomersPanelLabel", "CustomersPanel"}},
    };
    return s;
}
} // namespace

// Finds a page only if its widget is in the tab control. A page whose tab is merely hidden still
// counts as found.
QWidget *DocumentLayout::page(PagePlace place) const
{
    for (const auto &p : m_window.pages())
        if (p->place() == place && p->widget() && m_window.PC->indexOf(p->widget()) >= 0)
            return p->widget();
    return nullptr;
}

QWidget *DocumentLayout::page(const QString &key) const
{
    for (const PageKey &k : kPages)
        if (key == QLatin1String(k.key))
            return page(k.place);
    return nullptr;
}

// Looks up each name twice, as in StagesSectLabel and StagesSectLabel_underline, and skips what
// the window does not have. An unknown key gives an empty list.
QList<QWidget *> DocumentLayout::section(const QString &key) const
{
    QList<QWidget *> controls;
    for (const QString &name : sections().value(key)) {
        for (const QString &n : {name, name + QStringLiteral("_underline")})
            if (auto *w = m_window.findChild<QWidget *>(n))
                controls << w;
    }
    return controls;
}

void DocumentLayout::hide(QWidget *w)
{
    // isHidden is true only for a control hidden explicitly, not for one on a tab that is not in
    // front, so those are hidden and noted too. One already hidden is not noted, or the reset
    // would show what the window had hidden itself.
    if (!w->isHidden()) {
        w->hide();
        m_hiddenControls << w;
    }
}

void DocumentLayout::showFirstPage()
{
    QTabWidget *pc = m_window.PC;
    for (int i = 0; i < pc->count(); ++i)
        if (pc->isTabVisible(i)) {
            pc->setCurrentIndex(i);
            break;
        }
}

// A page key whose page is absent falls through to the section branch, where it matches nothing.
void DocumentLayout::DisableWindowControl(const QString &AControl)
{
    QTabWidget *pc = m_window.PC;
    if (QWidget *p = page(AControl)) {
        int visible = 0;
        for (int i = 0; i < pc->count(); ++i)
            visible += pc->isTabVisible(i) ? 1 : 0;
        const int index = pc->indexOf(p);
        // With two tabs visible the first request hides one; a second request then finds a single
        // tab and leaves it, so the window is never emptied this way.
        if (visible > 1 && pc->isTabVisible(index)) {
            pc->setTabVisible(index, false);
            m_hiddenPages << p;
            // The window's flags are set only when the page was really hidden by this call, and
            // the reset clears both.
            if (AControl == QLatin1String("additional_info_tab"))
                m_window._hide_additional_info_tab = true;
            else if (AControl == QLatin1String("datasets_tab"))
                m_window._hide_datasets_tab = true;
        }
    } else {
        for (QWidget *w : section(AControl))
            hide(w);
    }
    showFirstPage();
}

// The caption is used as given, without translation. The key is noted only once a text was
// actually set.
void DocumentLayout::SetControlCaption(const QString &AControl, const QString &ACaption)
{
    if (QWidget *p = page(AControl)) {
        m_window.PC->setTabText(m_window.PC->indexOf(p), ACaption);
        m_relabelled << AControl;
    } else if (AControl == kInitialComment && page(PagePlace::Proceeding)) {
        if (auto *label = m_window.findChild<QLabel *>(kDescriptionLabel)) {
            label->setText(ACaption);
            m_relabelled << AControl;
        }
    }
}

// Puts captions back first, then controls and pages, and picks the current page last, because
// hidden tabs cannot be chosen until they are visible again.
void DocumentLayout::ResetWindowLayout()
{
    QTabWidget *pc = m_window.PC;
    // Only renamed pages get their default caption, so other tabs keep the text they have.
    for (const PageKey &k : kPages)
        if (QWidget *p = page(k.place); p && m_relabelled.contains(QLatin1String(k.key)))
            pc->setTabText(pc->indexOf(p), TranslateText(QString::fromUtf8(k.caption)));
    if (m_relabelled.contains(kInitialComment))
        if (auto *label = m_window.findChild<QLabel *>(kDescriptionLabel))
            label->setText(TranslateText(QStringLiteral("Wstępne informacje o postępowaniu")));
    m_relabelled.clear();
    // The pointers turn null when a control is destroyed in the meantime, so such entries are
    // skipped.
    for (const QPointer<QWidget> &w : std::as_const(m_hiddenControls))
        if (w)
            w->show();
    m_hiddenControls.clear();
    for (const QPointer<QWidget> &p : std::as_const(m_hiddenPages))
        if (p)
            pc->setTabVisible(pc->indexOf(p), true);
    m_hiddenPages.clear();
    m_window._hide_additional_info_tab = false;
    m_window._hide_datasets_tab = false;
    showFirstPage();
}

} // namespace arvena::documents
