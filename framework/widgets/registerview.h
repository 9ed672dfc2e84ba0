#pragma once
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>

#include <functional>

class QMenu;

namespace arvena::fw {

class RegisterModel;

// A grid column of a register: its object name ("DBViewnazwa"), the field it
// shows, caption, tag (10 a tick column, 123 a line number) and whether it is
// shown at first.
struct ColumnDesc {
    // A column of a declared field under the field's own label, named
    // "DBView" + field; the register fills in name and caption.
    ColumnDesc(QString fieldName, int columnTag = 0, bool isVisible = true, int columnWidth = 0)
        : field(std::move(fieldName)), tag(columnTag), visible(isVisible), width(columnWidth)
    {}
    ColumnDesc(QString columnName, QString fieldName, QString columnCaption, int columnTag = 0, bool isVisible = true,
               int columnWidth = 0)
        : name(std::move(columnName)),
          field(std::move(fieldName)),
          caption(std::move(columnCaption)),
          tag(columnTag),
          visible(isVisible),
          width(columnWidth)
    {}

    QString name;
    QString field;
    QString caption;
    int tag = 0;
    bool visible = true;
    int width = 0;
};

// The sums under the grid's columns, kept aligned with the header.
class RegisterFooter : public QWidget {
    Q_OBJECT
public:
    explicit RegisterFooter(QTreeView *view, QWidget *parent = nullptr);
    // Texts by model column.
    void setTexts(const QHash<int, QString> &texts);
    const QHash<int, QString> &texts() const { return m_texts; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTreeView *m_view;
    QHash<int, QString> m_texts;
};

// Draws the text of every cell in black, whatever the style would colour.
class BlackTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// The register's grid over a RegisterModel: one fixed row height, row
// selection, no editing, no sorting of its own (a header click sorts on the
// server), group rows that take neither focus nor selection, collapsed
// groups remembered across refreshes, and a column chooser in the header's
// context menu.
class RegisterView : public QTreeView {
    Q_OBJECT
public:
    static constexpr int MaxChooserEntries = 25;

    explicit RegisterView(QWidget *parent = nullptr);

    void setRegisterModel(RegisterModel *model);
    RegisterModel *registerModel() const { return m_model; }
    // The declared columns; model columns without one stay hidden.
    void setColumns(const QList<ColumnDesc> &columns);
    const QList<ColumnDesc> &columns() const { return m_columns; }
    // The model column of a declared column's object name; -1 when none.
    int columnOf(const QString &name) const;
    // The column chooser: every declared column, ticked when shown.
    QMenu *columnChooser() { return m_chooser; }
    // Columns (by object name) the chooser leaves out.
    void setWithheldColumns(const QSet<QString> &names) { m_withheld = names; }
    const QSet<QString> &withheldColumns() const { return m_withheld; }
    // Goes to the first data row (past a group row).
    void GridGoFirst();
    // Makes the id's row current; false when it is not listed.
    bool locate(int id);
    int currentId() const;
    QList<int> selectedIds() const;
    const QSet<QString> &collapsedGroups() const { return m_collapsed; }
    // How a concrete register draws a data cell (its font, colour, text or
    // image), given the option the grid prepared.
    using CellDrawer = std::function<void(QStyleOptionViewItem &option, const QModelIndex &index)>;
    void setCustomDrawCell(CellDrawer drawer) { m_customDrawCell = std::move(drawer); }
    const CellDrawer &customDrawCell() const { return m_customDrawCell; }

signals:
    // A double click on a data row.
    void recordDoubleClicked(int id);
    // The user asked to filter the column of this model section.
    void filterRequested(int section);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void rememberCollapsed();
    void restoreGroups();
    void fillChooser();
    void applyColumns();

    RegisterModel *m_model = nullptr;
    QList<ColumnDesc> m_columns;
    QMenu *m_chooser;
    QSet<QString> m_collapsed;
    QSet<QString> m_withheld;
    QByteArray m_headerState;
    CellDrawer m_customDrawCell; // DBViewCustomDrawCell
};

} // namespace arvena::fw
