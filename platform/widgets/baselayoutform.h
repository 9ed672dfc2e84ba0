#pragma once
#include <QDialog>

#include <functional>

class QTabWidget;
class QFrame;
class QPushButton;

namespace arvena {

// Base of the simple dialogs that are not record windows: a page control with
// optional wizard pages, Prev/Next/OK/Cancel, Enter as the next-control key,
// and closing only while Cancel is enabled.
class TBaseLayoutForm : public QDialog {
    Q_OBJECT
public:
    // Translates a window from the language file's section of that name; the
    // shell installs it (Translate form), nothing is translated without it.
    using FormTranslator = std::function<void(QWidget *window, const QString &section)>;
    static void setFormTranslator(FormTranslator translator);

    explicit TBaseLayoutForm(QWidget *parent = nullptr);

    QTabWidget *PC;
    QFrame *ButtonPanel;
    QPushButton *PrevButton;
    QPushButton *NextButton;
    QPushButton *OkButton;
    QPushButton *CancelButton;

    // The first page ("Dane podstawowe").
    QWidget *firstPage() const;

    // Runs the dialog modally through the dialog service.
    int showModal();

    // Whether the focused control takes Enter for itself (multi-line editors,
    // lists, or a widget with the property "wantsAllKeys").
    bool ActiveControlWantsKey() const;

    void PCChange();
    void NextButtonClick();
    void PrevButtonClick();

    void done(int result) override;

protected:
    // Translates with the base's section, then the window's own section; the
    // derived window calls it at the end of its constructor.
    void translateForm(const QString &section);
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Selects the next page whose tab is visible in direction `step` (+1/-1).
    void moveToPage(int step);
    // The button that Enter in a single-line editor presses when it is shown
    // and enabled; none: Enter moves to the next control there too.
    virtual QPushButton *enterButton() const { return nullptr; }
};

} // namespace arvena
