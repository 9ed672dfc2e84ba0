#pragma once
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace arvena {

// The main window's docked module windows, one per module key.
class TFormList {
public:
    struct TFormItem {
        QString Index;
        QPointer<QWidget> Form;
    };

    // The window of the key, or none.
    QWidget *FindForm(const QString &key) const;
    // The first register window of exactly that class and key (an empty key
    // matches any), or none.
    QWidget *FindForm(const QMetaObject &formClass, const QString &key) const;
    // Runs RefreshAll of every register window of exactly that class and key
    // (an empty key matches any).
    void RefreshForms(const QMetaObject &formClass, const QString &key) const;
    // Closes the first window of exactly that class and key, as CloseForm(key).
    bool CloseForm(const QMetaObject &formClass, const QString &key);
    // Adds a window created for the key; it becomes the active one.
    void add(const QString &key, QWidget *form);
    // The key's window becomes the active one; without one, `make` creates it
    // owned by the page, filling it. True when it was created.
    bool OpenForm(const QString &key, QWidget *page, const std::function<QWidget *(QWidget *page)> &make);
    // The key of the item holding the window, or an empty text.
    QString keyOf(const QWidget *form) const;
    // Asks the key's window to close; a window that refuses stays.
    // Returns whether it is gone.
    bool CloseForm(const QString &key);
    // Closes every window, the last first; true when none refused.
    bool CloseAll();

    QWidget *ActiveForm() const { return m_active; }
    void setActiveForm(QWidget *form) { m_active = form; }
    int count() const { return int(m_items.size()); }
    const QList<TFormItem> &items() const { return m_items; }

private:
    bool closeAt(qsizetype i);
    QList<QWidget *> registers(const QMetaObject &formClass, const QString &key) const;

    QList<TFormItem> m_items;
    QPointer<QWidget> m_active;
};

} // namespace arvena
