#pragma once
#include "documents/windows/documentpage.h"

namespace arvena::fw {
class DatasetTabs;
}

namespace arvena::documents {

// "Zbiory danych": a tab per data set shown in document windows that the
// user and the document's type are given, over the document's rows of it.
// A new document's rows go with its Cancel.
class DatasetsPage : public DocumentPage {
public:
    explicit DatasetsPage(TDokumentyNowyForm &window);

    PagePlace place() const override { return PagePlace::Datasets; }
    QWidget *widget() override { return Page; }
    QString caption() const override;
    void load(const DocumentState &state) override;
    void typeChanged(const DocumentState &state) override;
    void cancelled(const DocumentState &state) override;

    QWidget *Page;
    fw::DatasetTabs *Tabs;

private:
    void LoadDatasetTabs(const DocumentState &state);
    TDokumentyNowyForm &m_window;
};

} // namespace arvena::documents
