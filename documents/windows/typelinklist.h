#pragma once
#include "framework/core/frameworkcontext.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QPushButton;
class QTreeWidget;

namespace arvena::documents {

// A list of what a document type links to (contractor document kinds,
// additional fields, data sets): "Dodaj" picks items and links each live one
// not linked yet, "Usuń" unlinks the selected rows after a question, and an
// ordered list moves its current row past its neighbour. Links are written
// at once, in one transaction per button; a failure is shown and the list
// shows what the database holds.
class TypeLinkList : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString caption;
        // The rows of a type ("?"): the link's id, then the columns shown,
        // then any further columns (see headerField).
        QString rowsSql;
        QStringList columns;
        // Links item ("?" 2nd) to the type ("?" 1st) unless it is linked or
        // gone; returns the new link's id, no row when nothing was linked.
        QString linkSql;
        // Deletes the link "?".
        QString unlinkSql;
        QString addCaption = QStringLiteral("Dodaj");
        QString deleteCaption = QStringLiteral("Usuń");
        QString deleteQuestion = QStringLiteral("Czy na pewno chcesz usunąć zaznaczone pozycje?");
        // An ordered list: its link table and the type's column there; empty
        // for a list without up and down.
        QString orderTable;
        QString orderOwner;
        // A yes/no column of the rows marking header rows (bold on grey).
        QString headerField;
        // The shown column drawn in the system names' colour; -1: none.
        int accentColumn = -1;
    };
    // Picks the ids of items to link; none when cancelled.
    using Picker = std::function<QList<int>()>;

    TypeLinkList(fw::FrameworkContext &ctx, const QString &name, Config config, QWidget *parent = nullptr);

    void setPicker(Picker picker) { m_picker = std::move(picker); }
    void setType(int typeId);
    int typeId() const { return m_typeId; }
    void setChangeable(bool changeable);
    void reload();
    // A further button in the row of buttons, after "Dodaj", enabled with the others.
    QPushButton *addButton(const QString &name, const QString &caption);

    void AddButtonClick();
    void DeleteButtonClick();
    // Swaps the current row with its neighbour above or below; nothing at the end.
    void UpButtonClick();
    void DownButtonClick();
    // The link id of the current row, 0 when none.
    int currentId() const;
    int rowCount() const;
    // The shown text of a row and column.
    QString text(int row, int column) const;
    void selectId(int id);
    void selectLast();

    QTreeWidget *Grid;
    QPushButton *AddButton;
    QPushButton *DeleteButton;
    QPushButton *UpButton = nullptr;
    QPushButton *DownButton = nullptr;

signals:
    // The rows were read again.
    void reloaded();

public:
    // Marks header rows (Qt::UserRole + 1 of the first column).
    static constexpr int HeaderRole = Qt::UserRole + 1;

private:
    void move(bool up);
    // A button of the row, at `at` (-1: the end).
    QPushButton *button(const QString &name, const QString &caption, int at = -1);

    fw::FrameworkContext &m_ctx;
    Config m_config;
    Picker m_picker;
    QList<QPushButton *> m_buttons;
    QHBoxLayout *m_buttonRow;
    int m_typeId = 0;
    bool m_changeable = false;
};

} // namespace arvena::documents
