#pragma once
#include "documents/windows/documentpage.h"

class QPushButton;

namespace arvena::documents {

// The four group buttons of the window's left panel: join the document
// focused in the open document register, join one picked from the
// documents, detach, and list the group. Changes are written at once.
class GroupPage : public DocumentPage {
public:
    explicit GroupPage(TDokumentyNowyForm &window);

    PagePlace place() const override { return PagePlace::None; }
    void refresh(const DocumentState &state) override;

    void GrupujZZaznaczonymBtnClick();
    void GrupujZDowolnymBtnClick();
    void OdlaczOdGrupyBtnClick();
    void PodgladGrupyBtnClick();
    void UpdateGroupButtons();

    QPushButton *GrupujZZaznaczonymBtn;
    QPushButton *GrupujZDowolnymBtn;
    QPushButton *OdlaczOdGrupyBtn;
    QPushButton *PodgladGrupyBtn;
    // Picks a document from the register (0: none picked); the register
    // window by default.
    std::function<int()> PickDocument;

private:
    void join(int partnerId);
    bool confirmed(const QString &question) const;

    TDokumentyNowyForm &m_window;
};

} // namespace arvena::documents
