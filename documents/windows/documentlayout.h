#pragma once
#include "documents/windows/documentpage.h"

#include <QPointer>
#include <QSet>

namespace arvena::documents {

// The pages and sections of the document window that a type's script hides
// or relabels by key ("files_tab", "document_info_tab_dates", ...), and the
// way back to the default layout when the type changes. What a script hid
// is shown again by the reset, nothing else: pages the window itself hides
// (no fields, no data sets, not a proceeding) stay as the window decides.
class DocumentLayout {
public:
    explicit DocumentLayout(TDokumentyNowyForm &window) : m_window(window) {}

    // Hides the page or section of the key (the last visible page stays),
    // then the first visible page becomes the current one.
    void DisableWindowControl(const QString &AControl);
    // A page's caption, or "initial_comment" for the proceeding's
    // description label; other keys change nothing.
    void SetControlCaption(const QString &AControl, const QString &ACaption);
    // Default captions, every page and section a script hid shown again,
    // the first visible page current.
    void ResetWindowLayout();
    // The first visible page becomes the current one.
    void showFirstPage();

    // The page of a key, none for an unknown key or an absent page.
    QWidget *page(const QString &key) const;

private:
    struct PageKey {
        const char *key;
        PagePlace place;
        const char *caption;
    };
    static const PageKey kPages[];
    QWidget *page(PagePlace place) const;
    // The named controls of a section (and their underlines).
    QList<QWidget *> section(const QString &key) const;
    void hide(QWidget *w);

    TDokumentyNowyForm &m_window;
    QList<QPointer<QWidget>> m_hiddenPages;
    QList<QPointer<QWidget>> m_hiddenControls;
    QSet<QString> m_relabelled;
};

} // namespace arvena::documents
