/*
 * Searches the text of a borrowed QTextEdit and, when it may be changed, replaces matches in it.
 * One set of widgets serves both modes: open() stores the mode and shows or hides the replacing
 * half, while replacing() combines that mode with the editor's read-only state. Each press of a
 * button builds a new query from the fields through search(). The position lives in the editor's
 * own cursor, so findNext() and replace() go on from wherever the user or the last match left it.
 */
#include "documents/windows/findreplacedialog.h"

#include "platform/office/textsearch.h"
#include "shell/core/translation/translation.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace arvena {

namespace {
QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(TranslateText(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    // A QDialog makes its push buttons auto-default, so Enter would press whichever had the focus;
    // with this off, Enter in a field goes to the default button.
    button->setAutoDefault(false);
    return button;
}
} // namespace

// The editor is not owned, and its pointer is used unchecked, so it must outlive the use of this
// window.
FindReplaceDialog::FindReplaceDialog(QTextEdit *edit, QWidget *parent) : QDialog(parent), m_edit(edit)
{
    setObjectName(QStringLiteral("FindReplaceDialog"));
    auto *grid = new QGridLayout(this);
    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    ReplaceEdit = new QLineEdit(this);
    ReplaceEdit->setObjectName(QStringLiteral("ReplaceEdit"));
    auto *findLabel = new QLabel(TranslateText(QStringLiteral("Znajdź:")), this);
    findLabel->setBuddy(FindEdit);
    m_replaceLabel = new QLabel(TranslateText(QStringLiteral("Zamień na:")), this);
    m_replaceLabel->setBuddy(ReplaceEdit);
    CaseCheck = new QCheckBox(TranslateText(QStringLiteral("Uwzględniaj wielkość liter")), this);
    CaseCheck->setObjectName(QStringLiteral("CaseCheck"));
    WholeWordsCheck = new QCheckBox(TranslateText(QStringLiteral("Tylko całe wyrazy")), this);
    WholeWordsCheck->setObjectName(QStringLiteral("WholeWordsCheck"));
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    FindNextBtn = makeButton(this, "FindNextBtn", QStringLiteral("Znajdź następny"));
    FindNextBtn->setDefault(true);
    ReplaceBtn = makeButton(this, "ReplaceBtn", QStringLiteral("Zamień"));
    ReplaceAllBtn = makeButton(this, "ReplaceAllBtn", QStringLiteral("Zamień wszystko"));
    CloseBtn = makeButton(this, "CloseBtn", QStringLiteral("Zamknij"));
    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {FindNextBtn, ReplaceBtn, ReplaceAllBtn, CloseBtn})
        buttons->addWidget(button);
    buttons->addStretch();
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(FindEdit, 0, 1);
    grid->addWidget(m_replaceLabel, 1, 0);
    grid->addWidget(ReplaceEdit, 1, 1);
    grid->addWidget(CaseCheck, 2, 1);
    grid->addWidget(WholeWordsCheck, 3, 1);
    grid->addWidget(StatusLabel, 4, 0, 1, 2);
    // The buttons span all six rows; row 5 holds no field and takes the stretch, which keeps the
    // fields packed at the top.
    grid->addLayout(buttons, 0, 2, 6, 1);
    grid->setRowStretch(5, 1);
    grid->setColumnMinimumWidth(1, 240);
    connect(FindNextBtn, &QPushButton::clicked, this, &FindReplaceDialog::findNext);
    connect(ReplaceBtn, &QPushButton::clicked, this, &FindReplaceDialog::replace);
    connect(ReplaceAllBtn, &QPushButton::clicked, this, &FindReplaceDialog::replaceAll);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
    // What was said of the last search no longer holds for a new one.
    for (QLineEdit *line : {FindEdit, ReplaceEdit})
        connect(line, &QLineEdit::textEdited, StatusLabel, &QLabel::clear);
    // Unlike textEdited above, textChanged also fires when open() fills the field from the
    // selection.
    connect(FindEdit, &QLineEdit::textChanged, this, &FindReplaceDialog::refreshButtons);
    refreshButtons();
}

// The read-only state is sampled only when this runs, so replace() and replaceAll() test it again
// for themselves.
void FindReplaceDialog::refreshButtons()
{
    const bool any = !FindEdit->text().isEmpty();
    FindNextBtn->setEnabled(any);
    ReplaceBtn->setEnabled(any && replacing());
    ReplaceAllBtn->setEnabled(any && replacing());
}

void FindReplaceDialog::showFind()
{
    open(false);
}

void FindReplaceDialog::showReplace()
{
    open(true);
}

void FindReplaceDialog::open(bool replacing)
{
    m_replacing = replacing;
    // Asking for replacement in a read-only text falls back to finding: the title and the visible
    // parts follow this result, not the argument.
    const bool shown = this->replacing();
    setWindowTitle(TranslateText(shown ? QStringLiteral("Zamień") : QStringLiteral("Znajdź")));
    for (QWidget *part : {static_cast<QWidget *>(m_replaceLabel), static_cast<QWidget *>(ReplaceEdit),
                          static_cast<QWidget *>(ReplaceBtn), static_cast<QWidget *>(ReplaceAllBtn)})
        part->setVisible(shown);
    // A selection within one line is what the user means to look for.
    const QString selected = m_edit->textCursor().selectedText();
    // selectedText() gives paragraph breaks as U+2029, not as a newline. A selection with such a
    // break or an embedded object leaves the previous search text in place.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)
        && !selected.contains(QChar::ObjectReplacementCharacter))
        FindEdit->setText(selected);
    // Needed even after setText(), which emits nothing when the text is unchanged, while the mode
    // may have switched.
    refreshButtons();
    StatusLabel->clear();
    adjustSize();
    show();
    raise();
    activateWindow();
    FindEdit->setFocus();
    FindEdit->selectAll();
}

bool FindReplaceDialog::replacing() const
{
    return m_replacing && !m_edit->isReadOnly();
}

office::TextSearch FindReplaceDialog::search() const
{
    QTextDocument::FindFlags flags;
    if (CaseCheck->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    if (WholeWordsCheck->isChecked())
        flags |= QTextDocument::FindWholeWords;
    return {FindEdit->text(), flags};
}

void FindReplaceDialog::tell(const QString &text)
{
    StatusLabel->setText(text);
}

// Making the match the editor's cursor both selects it and sets the start of the next search. When
// nothing is found the cursor is left alone, so the user's selection survives.
void FindReplaceDialog::findNext()
{
    const QTextCursor found = office::findText(m_edit->document(), search(), m_edit->textCursor());
    if (found.isNull()) {
        tell(TranslateText(QStringLiteral("Nie znaleziono szukanego tekstu.")));
        return;
    }
    tell(QString());
    m_edit->setTextCursor(found);
    m_edit->ensureCursorVisible();
}

// Replaces only a selection that matches the query now, then searches on. With "kot" to become
// "pies" and the cursor just before "kot", the first press only selects it and the second replaces
// it.
void FindReplaceDialog::replace()
{
    if (!replacing())
        return;
    QTextCursor selected = m_edit->textCursor();
    if (office::isMatch(selected, search())) {
        office::replaceMatch(selected, ReplaceEdit->text());
        // textCursor() returned a copy, so it is handed back for findNext() to start from its
        // position after the replacement.
        m_edit->setTextCursor(selected);
    }
    findNext();
}

void FindReplaceDialog::replaceAll()
{
    if (!replacing())
        return;
    // The editor's cursor is not passed, so the replacement does not depend on where the user
    // stands.
    const int count = office::replaceAll(m_edit->document(), search(), ReplaceEdit->text());
    tell(count == 0 ? TranslateText(QStringLiteral("Nie znaleziono szukanego tekstu."))
                    : TranslateText(QStringLiteral("Liczba zamian: %1.")).arg(count));
}

} // namespace arvena
