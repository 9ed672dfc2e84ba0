#pragma once
#include "framework/core/frameworkcontext.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class QTreeWidget;

namespace arvena::documents {

// A list of what a document type links to (contractor document kinds, ...):
// "Dodaj" picks items and links each live one not linked yet, "Usuń" unlinks
// the selected rows after a question. Links are written at once, in one
// transaction per button; a failure is shown and the list shows what the
// database holds.
class TypeLinkList : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString caption;
        // The rows of a type ("?"): the link's id and the columns shown.
        QString rowsSql;
        QStringList columns;
        // Links item ("?" 2nd) to the type ("?" 1st) unless it is linked or
        // gone; returns the new link's id, no row when nothing was linked.
        QString linkSql;
        // Deletes the link "?".
        QString unlinkSql;
    };
    // Picks the ids of items to link; none when cancelled.
    using Picker = std::function<QList<int>()>;

    TypeLinkList(fw::FrameworkContext &ctx, const QString &name, Config config, QWidget *parent = nullptr);

    void setPicker(Picker picker) { m_picker = std::move(picker); }
    void setType(int typeId);
    void setChangeable(bool changeable);
    void reload();

    void AddButtonClick();
    void DeleteButtonClick();
    // The link id of the current row, 0 when none.
    int currentId() const;
    int rowCount() const;

    QTreeWidget *Grid;
    QPushButton *AddButton;
    QPushButton *DeleteButton;

private:
    void selectId(int id);

    fw::FrameworkContext &m_ctx;
    Config m_config;
    Picker m_picker;
    int m_typeId = 0;
    bool m_changeable = false;
};

} // namespace arvena::documents
