#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace arvena {
class TMainForm;
namespace fw {
class TFormListingForm;
}
} // namespace arvena

namespace arvena::test {

class ClientFixture;

// The rows a signed-in administrator finds in the office, so that windows
// opened from inside others have something to open.
struct Office {
    int documentType = 0;
    int document = 0;
    int documentFile = 0;
    int contractor = 0;
    int contractorFile = 0;
    int proceedingTemplate = 0;
    int templateFile = 0;
    int templateStage = 0; // a stage of the template's path
    int datasheet = 0;
    int proceeding = 0; // a document whose proceeding runs, the user handling its stage
};
// Adds them, before the administrator `userId` signs in.
Office furnishOffice(ClientFixture &f, int userId);

// Opens windows as the user does, from the main window down; `look` sees
// each window while it is open (a modal one inside its run).
class NestedRun {
public:
    using Look = std::function<void(QWidget *window)>;
    NestedRun(ClientFixture &f, TMainForm &m, const Office &office) : m_f(f), m_m(m), m_office(office) {}

    const Office &office() const { return m_office; }
    TMainForm &main() { return m_m; }
    // The register a ribbon button docks, with its rows read.
    fw::TFormListingForm *module(const QString &button, const QString &key);
    // `inside` sees the next modal window, shown, and the run then ends it.
    void whenOpened(Look inside);
    // Presses a named button (or triggers a named action) of `window`.
    void press(QWidget *window, const QString &name);
    // Row `id` of a register opened in its record window, as its edit button does.
    void edit(fw::TFormListingForm *list, int id, Look inside);
    // Row `id` of the register a ribbon button shows in a window of its own,
    // opened in its record window.
    void editInCommand(const QString &button, int id, Look inside);
    // The register of class `className` nested in `window`.
    fw::TFormListingForm *nestedList(QWidget *window, const char *className);

private:
    ClientFixture &m_f;
    TMainForm &m_m;
    const Office &m_office;
};

// A window that only opens from inside another, and how the user opens it.
struct NestedWindow {
    QString name;
    std::function<void(NestedRun &run, const NestedRun::Look &look)> open;
};
const QList<NestedWindow> &nestedWindows();

// The texts a user sees in a window (its caption, labels, buttons, tabs,
// column headers, menu items, hints) that still show a missing-text marker
// or a Polish letter, each as "object: text".
QStringList untranslatedTexts(QWidget *window);

} // namespace arvena::test
