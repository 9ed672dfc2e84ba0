#pragma once
#include "framework/windows/formclassform.h"

class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace arvena::fw {

class TFormListingForm;

// The node of a category tree: its name and where it hangs, the top level
// or the node that was focused in the register (its parent when editing).
// A node placed anew comes last among its new siblings.
class TTreeFormClassForm : public TFormClassForm {
    Q_OBJECT
public:
    TTreeFormClassForm(FrameworkContext &ctx, QWidget *owner);

    void OkButtonClick() override;

    QLineEdit *DBNazwa;
    QGroupBox *DBParent_ID;
    int PID = 0;

protected:
    // What a tree's node window is named by: the name column, its editor
    // and label, the language section, and whether the tree has a trash.
    struct NodeNames {
        QString column;
        QString editor;
        QString label;
        QString section;
        bool trash = false;
    };
    TTreeFormClassForm(FrameworkContext &ctx, QWidget *owner, const NodeNames &names);
    // Whether the choice still offers a parent besides the top level.
    bool offersParent() const { return m_parentItem != nullptr; }
    void AppendSQL() override;
    void EditSQL() override;
    void DeleteSQL() override;
    void RecordAdded() override { m_saved = true; }
    void RecordModified() override { m_saved = true; }

private:
    TFormListingForm *listing() const;
    // Item 1 of the choice: the parent `id` under `caption`; none for id 0.
    void offerParent(int id, const QString &caption);

    NodeNames m_names;
    QRadioButton *m_parentItem; // item 1 of DBParent_ID
    bool m_saved = false;
};

} // namespace arvena::fw
