/*
 * Keeps the docked windows in opening order, along with the active one. Lookups scan from the
 * start, so the first match wins. Both CloseForm overloads find an index and leave the closing and
 * the choice of the next active window to closeAt. Forms are held weakly, so an item can outlive
 * its window.
 */
#include "shell/app/formlist.h"

#include "framework/windows/formlistingform.h"

#include <QLayout>

namespace arvena {

QWidget *TFormList::FindForm(const QString &key) const
{
    for (const auto &item : m_items)
        if (key.isEmpty() || item.Index == key)
            return item.Form;
    return nullptr;
}

void TFormList::add(const QString &key, QWidget *form)
{
    m_items.append({key, form});
    m_active = form;
}

bool TFormList::OpenForm(const QString &key, QWidget *page, const std::function<QWidget *(QWidget *page)> &make)
{
    if (QWidget *existing = FindForm(key)) {
        m_active = existing;
        return false;
    }
    QWidget *form = make(page);
    // Qt::Widget makes a top-level window a plain child of the page; setParent also hides it, so
    // the caller must show it.
    form->setParent(page, Qt::Widget);
    form->setMinimumSize(0, 0);
    if (page->layout())
        page->layout()->addWidget(form);
    else
        form->resize(page->size());
    m_items.append({key, form});
    m_active = form;
    return true;
}

QString TFormList::keyOf(const QWidget *form) const
{
    // Without the null test, a null argument would match an item whose window is gone.
    for (const auto &item : m_items)
        if (form && item.Form == form)
            return item.Index;
    return {};
}

QList<QWidget *> TFormList::registers(const QMetaObject &formClass, const QString &key) const
{
    QList<QWidget *> found;
    // Comparing meta-objects by address leaves subclasses out; the cast test here lets
    // RefreshForms use its own cast unchecked.
    for (const auto &item : m_items)
        if (item.Form && item.Form->metaObject() == &formClass && qobject_cast<fw::TFormListingForm *>(item.Form)
            && (key.isEmpty() || item.Index == key))
            found << item.Form;
    return found;
}

QWidget *TFormList::FindForm(const QMetaObject &formClass, const QString &key) const
{
    return registers(formClass, key).value(0);
}

void TFormList::RefreshForms(const QMetaObject &formClass, const QString &key) const
{
    for (QWidget *form : registers(formClass, key))
        qobject_cast<fw::TFormListingForm *>(form)->RefreshAll();
}

bool TFormList::CloseForm(const QMetaObject &formClass, const QString &key)
{
    m_active = nullptr;
    qsizetype i = 0;
    while (i < m_items.size()
           && !(m_items[i].Form && m_items[i].Form->metaObject() == &formClass && m_items[i].Index == key))
        ++i;
    return closeAt(i);
}

bool TFormList::CloseForm(const QString &key)
{
    m_active = nullptr;
    qsizetype i = 0;
    while (i < m_items.size() && m_items[i].Index != key)
        ++i;
    return closeAt(i);
}

bool TFormList::closeAt(qsizetype i)
{
    if (i == m_items.size())
        return true;
    QWidget *form = m_items[i].Form;
    if (form && !form->close()) {
        m_active = form; // it stays, and stays in front
        return false;
    }
    m_items.removeAt(i);
    delete form;
    // The following item has moved to i: with A, B, C, closing B activates C, and closing C
    // activates B.
    if (i < m_items.size())
        m_active = m_items[i].Form;
    else if (!m_items.isEmpty())
        m_active = m_items.last().Form;
    return true;
}

bool TFormList::CloseAll()
{
    m_active = nullptr;
    bool all = true;
    // CloseForm stands before the && so that one refusal does not keep the remaining windows from
    // being asked.
    for (qsizetype i = m_items.size() - 1; i >= 0; --i)
        all = CloseForm(m_items[i].Index) && all;
    return all;
}

} // namespace arvena
