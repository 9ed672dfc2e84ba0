#pragma once
#include "documents/windows/documentpage.h"

class QButtonGroup;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTreeView;
class QLineEdit;

namespace arvena::proceedings {

// "Postępowanie" of the document window, for a proceeding being prepared:
// the initial information, the priority, whom to notify at the end, the
// planned path with its stage editor, and the start.
class ProceedingPage : public documents::DocumentPage {
public:
    explicit ProceedingPage(documents::TDokumentyNowyForm &window);
    // Makes the page for a window.
    static documents::DocumentHooks::PageFactory factory();
    // Installs the page once into every document window made from now on.
    static void install(documents::DocumentHooks &hooks);

    documents::PagePlace place() const override { return documents::PagePlace::Proceeding; }
    QWidget *widget() override { return Page; }
    QString caption() const override;
    void load(const documents::DocumentState &state) override;
    void refresh(const documents::DocumentState &state) override;

    void EditStageButtonClick();
    void DeleteStagesButtonClick();
    void UruchomPostepowanieBtnClick();
    // The path as listed: rows added by a default path, a template or by hand.
    void refreshPath();

    QWidget *Page;
    QPlainTextEdit *DBpostepowanie_opis;
    QLineEdit *DBPostepowanie_priorytet;
    QButtonGroup *Priorytet;
    QCheckBox *DBnotify_initiator;
    QCheckBox *DBnotify_person_responsible;
    QTreeView *UsersView;
    QPushButton *EditStageButton;
    QPushButton *DeleteStagesButton;
    QPushButton *UruchomPostepowanieBtn;

private:
    bool canChoose() const;
    QString runScript(const QString &event);
    void warn(const QString &text) const;
    documents::TDokumentyNowyForm &m_window;
    QStandardItemModel *m_path;
    bool m_editable = false;
};

} // namespace arvena::proceedings
