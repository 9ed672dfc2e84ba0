#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace arvena {

namespace office {
struct TextSearch;
}

// "Znajdź" and "Zamień" of the text editor: a small window beside the text
// that stays open while the user goes on editing. A read-only text is only
// searched.
class FindReplaceDialog : public QDialog {
    Q_OBJECT
public:
    FindReplaceDialog(QTextEdit *edit, QWidget *parent);

    // Shows the window for finding only, or for replacing too.
    void showFind();
    void showReplace();

    void findNext();
    // Replaces the selected match, then selects the next one.
    void replace();
    void replaceAll();

    QLineEdit *FindEdit;
    QLineEdit *ReplaceEdit;
    QCheckBox *CaseCheck;
    QCheckBox *WholeWordsCheck;
    QPushButton *FindNextBtn;
    QPushButton *ReplaceBtn;
    QPushButton *ReplaceAllBtn;
    QPushButton *CloseBtn;
    QLabel *StatusLabel;

private:
    void open(bool replacing);
    void refreshButtons();
    office::TextSearch search() const;
    bool replacing() const;
    void tell(const QString &text);

    QTextEdit *m_edit;
    QLabel *m_replaceLabel;
    bool m_replacing = false;
};

} // namespace arvena
