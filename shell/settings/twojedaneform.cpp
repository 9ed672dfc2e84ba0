/*
 * Edits the company record on two tabs and keeps the logo beside the text editors as the raw bytes
 * of a picture file. The constructor builds the pages, SetFields loads the logo, and the menu
 * actions replace it through setLogo, which redraws the preview and marks a change. SaveFields
 * passes the bytes back only when that mark is set. File dialogs sit behind a replaceable
 * function, so loading and saving a logo can run without showing one.
 */
#include "shell/settings/twojedaneform.h"

#include "shell/core/translation/translation.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>

namespace arvena {

namespace {
const QString kEmailMask = QStringLiteral("[A-Za-z0-9._%-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}");
const QSize kLogoSize(220, 120);

// The chooser used until setFileChooser replaces it. Both dialogs return an empty string when
// cancelled, which the callers take as nothing to do.
QString defaultChooser(QWidget *parent, const QString &title, const QString &filter, bool save)
{
    return save ? QFileDialog::getSaveFileName(parent, title, QString(), filter)
                : QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QString imageFilter()
{
    return TranslateText(QStringLiteral("Obrazy")) + QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.gif)");
}

// A column of the page: its own form, so that the page holds two side by side.
QWidget *column(QWidget *page)
{
    auto *w = new QWidget(page);
    auto *form = new QFormLayout(w);
    // The page's own layout already has margins; a second set would push the columns inwards.
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The page must already have a layout, so companyPage installs its QHBoxLayout before asking
    // for a column.
    page->layout()->addWidget(w);
    return w;
}
} // namespace

TTwojeDaneForm::TTwojeDaneForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TFormClassForm(ctx, owner), m_chooseFile(defaultChooser)
{
    setObjectName(QStringLiteral("TwojeDaneForm"));
    setWindowTitle(QStringLiteral("Dane firmy"));
    companyPage();
    representativesPage();
    resize(900, 520);
    // Comes after both pages are built, so that their captions exist when the form is translated.
    translateForm(QStringLiteral("TwojeDaneForm"));
}

QWidget *TTwojeDaneForm::companyPage()
{
    QWidget *page = firstPage();
    PC->setTabText(0, QStringLiteral("Firma"));
    auto *columns = new QHBoxLayout(page);
    columns->setSpacing(24);
    QWidget *left = column(page);
    auto f = fields(left);
    f.section(QStringLiteral("FirmaSectLabel"), QStringLiteral("Firma"));
    f.text(QStringLiteral("DBnazwa"), QStringLiteral("Nazwa firmy"), fw::RecordTitle);
    f.text(QStringLiteral("DBurzedowy_nr_ewid"), QStringLiteral("KRS / EDG"))
        ->setToolTip(QStringLiteral("KRS / EDG / PESEL"));
    f.text(QStringLiteral("DBsad_gospodarczy"), QStringLiteral("Rejestrator"))
        ->setToolTip(QStringLiteral("Wydział Sądu Gospodarczego"));
    f.section(QStringLiteral("AdresSectLabel"), QStringLiteral("Adres"));
    f.text(QStringLiteral("DBulica"), QStringLiteral("Ulica i numer"));
    f.text(QStringLiteral("DBkod"), QStringLiteral("Kod pocztowy"));
    f.text(QStringLiteral("DBmiasto"), QStringLiteral("Miejscowość"));
    f.section(QStringLiteral("NumerySectLabel"), QStringLiteral("Numery identyfikacyjne"));
    // The star lets both numbers stay empty. The patterns limit characters only: neither length
    // nor check digit is tested.
    f.masked(QStringLiteral("DBnip"), QStringLiteral("NIP"), QStringLiteral("[A-Za-z0-9-]*"));
    f.masked(QStringLiteral("DBregon"), QStringLiteral("REGON"), QStringLiteral("[0-9]*"));

    QWidget *right = column(page);
    auto g = fields(right);
    g.section(QStringLiteral("KontaktSectLabel"), QStringLiteral("Kontakt"));
    g.text(QStringLiteral("DBtelefon"), QStringLiteral("Telefon"));
    g.text(QStringLiteral("DBtelefon2"), QStringLiteral("Telefon (2)"));
    g.text(QStringLiteral("DBfax"), QStringLiteral("Fax"));
    g.masked(QStringLiteral("DBemail"), QStringLiteral("Adres e-mail"), kEmailMask);
    g.text(QStringLiteral("DBwww"), QStringLiteral("Adres WWW"));
    g.section(QStringLiteral("BankSectLabel"), QStringLiteral("Bank"));
    g.text(QStringLiteral("DBbank_nazwa"), QStringLiteral("Nazwa banku"));
    g.text(QStringLiteral("DBbank_numer"), QStringLiteral("Numer konta"));
    g.text(QStringLiteral("DBbank_swift"), QStringLiteral("SWIFT"));
    g.section(QStringLiteral("LogoSectLabel"), QStringLiteral("Logo"));
    // The cast holds because column() gives each column a QFormLayout.
    static_cast<QFormLayout *>(right->layout())->addRow(logoBox(right));
    return page;
}

QWidget *TTwojeDaneForm::representativesPage()
{
    auto *page = new QWidget(PC);
    page->setObjectName(QStringLiteral("ReprezentanciPage"));
    PC->addTab(page, QStringLiteral("Reprezentanci"));
    auto f = fields(page);
    const struct {
        const char *prefix;
        const char *caption;
    } persons[] = {{"R1", "Pierwsza osoba upoważniona do reprezentacji"},
                   {"R2", "Druga osoba upoważniona do reprezentacji"}};
    for (const auto &p : persons) {
        // The prefix becomes part of the editor names: R1 gives DBR1_imie_nazwisko, DBR1_email and
        // so on, and R2 the same set for the second person.
        const QString db = QStringLiteral("DB") + QLatin1String(p.prefix);
        f.section(QLatin1String(p.prefix) + QStringLiteral("SectLabel"), QString::fromUtf8(p.caption));
        f.text(db + QStringLiteral("_imie_nazwisko"), QStringLiteral("Imię i nazwisko"));
        f.text(db + QStringLiteral("_stanowisko"), QStringLiteral("Stanowisko"));
        f.text(db + QStringLiteral("_telefon"), QStringLiteral("Telefon"));
        f.masked(db + QStringLiteral("_email"), QStringLiteral("Adres e-mail"), kEmailMask);
    }
    return page;
}

QWidget *TTwojeDaneForm::logoBox(QWidget *parent)
{
    LogoImage = new QLabel(parent);
    LogoImage->setObjectName(QStringLiteral("LogoImage"));
    LogoImage->setFixedSize(kLogoSize);
    LogoImage->setFrameShape(QFrame::StyledPanel);
    LogoImage->setAlignment(Qt::AlignCenter);
    LogoImage->setContextMenuPolicy(Qt::CustomContextMenu);
    LogoPopup = new QMenu(this);
    LogoPopup->setObjectName(QStringLiteral("LogoPopup"));
    // Adds an action to the popup, which owns it, and returns it so that updateLogoMenu can switch
    // it on and off later.
    auto item = [this](const char *name, const QString &text, void (TTwojeDaneForm::*handler)()) {
        QAction *a = LogoPopup->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    TBXItem4 = item("TBXItem4", QStringLiteral("Wytnij"), &TTwojeDaneForm::TBXItem4Click);
    TBXItem5 = item("TBXItem5", QStringLiteral("Kopiuj"), &TTwojeDaneForm::TBXItem5Click);
    TBXItem6 = item("TBXItem6", QStringLiteral("Wklej"), &TTwojeDaneForm::TBXItem6Click);
    TBXItem7 = item("TBXItem7", QStringLiteral("Wyczyść"), &TTwojeDaneForm::TBXItem7Click);
    LogoPopup->addSeparator();
    TBXItem8 = item("TBXItem8", QStringLiteral("Załaduj z dysku..."), &TTwojeDaneForm::TBXItem8Click);
    TBXItem9 = item("TBXItem9", QStringLiteral("Zapisz jako..."), &TTwojeDaneForm::TBXItem9Click);
    // The states are worked out at each opening, since the clipboard and the logo may have changed
    // since the last one.
    connect(LogoPopup, &QMenu::aboutToShow, this, &TTwojeDaneForm::updateLogoMenu);
    // The signal gives a point within the label, while popup() expects screen coordinates.
    connect(LogoImage, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { LogoPopup->popup(LogoImage->mapToGlobal(at)); });
    return LogoImage;
}

void TTwojeDaneForm::updateLogoMenu()
{
    // Actions that change the logo need an editable form; copying and saving to disk need only a
    // logo, so they also work in a read-only window.
    const bool editable = FormEditable();
    const bool hasLogo = !m_logo.isEmpty();
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    TBXItem4->setEnabled(editable && hasLogo);
    TBXItem5->setEnabled(hasLogo);
    TBXItem6->setEnabled(editable && clip && clip->hasImage());
    TBXItem7->setEnabled(editable && hasLogo);
    TBXItem8->setEnabled(editable);
    TBXItem9->setEnabled(hasLogo);
}

void TTwojeDaneForm::SetFields()
{
    // The base class goes first, then the logo is taken from the record, as no text editor shows
    // it.
    TFormClassForm::SetFields();
    setLogo(fieldValue(QStringLiteral("logo")).toByteArray());
    // setLogo has just marked a change. Resetting the mark after it keeps a freshly loaded logo
    // from being written back as an edit.
    m_logoChanged = false;
}

void TTwojeDaneForm::setLogo(const QByteArray &bytes)
{
    // The bytes are kept even when they cannot be decoded; in that case only the preview is empty.
    m_logo = bytes;
    m_logoChanged = true;
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        LogoImage->clear();
        return;
    }
    // The frame takes part of the fixed size, so the picture is measured against what is left
    // inside it.
    const QSize room = LogoImage->contentsRect().size();
    // Only shrinks. In a room of 200 by 100, a 400 by 100 picture is drawn as 200 by 50, while a
    // 100 by 50 one keeps its size. The scaled copy is for display; m_logo stays as it was.
    LogoImage->setPixmap(QPixmap::fromImage(image.size().boundedTo(room) == image.size()
                                                ? image
                                                : image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TTwojeDaneForm::TBXItem4Click()
{
    // Copying has to come first, because clearing empties the bytes that the copy is made from.
    TBXItem5Click();
    TBXItem7Click();
}

void TTwojeDaneForm::TBXItem5Click()
{
    // The clipboard receives the decoded picture, not the file's bytes, so pasting it back stores
    // it as PNG whatever its format was.
    const QImage image = QImage::fromData(m_logo);
    if (!image.isNull())
        QApplication::clipboard()->setImage(image);
}

void TTwojeDaneForm::TBXItem6Click()
{
    const QImage image = QApplication::clipboard()->image();
    // The menu already disables this action, but the handler is public and can be called without
    // the menu, so it checks again.
    if (image.isNull() || !FormEditable())
        return;
    // A pasted picture is kept as PNG, which loses nothing of it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    setLogo(bytes);
}

void TTwojeDaneForm::TBXItem7Click()
{
    // Empty bytes stand for no logo, and SaveFields turns them into a null field.
    if (FormEditable())
        setLogo(QByteArray());
}

void TTwojeDaneForm::TBXItem8Click()
{
    if (!FormEditable())
        return;
    const QString path = m_chooseFile(this, TranslateText(QStringLiteral("Załaduj z dysku...")), imageFilter(), false);
    if (path.isEmpty())
        return;
    QFile file(path);
    // A file that cannot be opened gives empty bytes, which decode to no image. Both failures thus
    // end in the same warning, and the current logo stays.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (QImage::fromData(bytes).isNull()) {
        warning(TranslateFormat(QStringLiteral("Nie można odczytać obrazu z pliku \"%s\"."), {path}));
        return;
    }
    // The file's bytes are stored unchanged, so a JPEG remains a JPEG and loses no quality.
    setLogo(bytes);
}

void TTwojeDaneForm::TBXItem9Click()
{
    if (m_logo.isEmpty())
        return;
    QString path = m_chooseFile(this, TranslateText(QStringLiteral("Zapisz jako...")), imageFilter(), true);
    if (path.isEmpty())
        return;
    // A name typed without an extension gets one from the format found in the bytes: "logo"
    // holding PNG data becomes "logo.png". An unrecognised format leaves the name as typed.
    if (QFileInfo(path).suffix().isEmpty()) {
        QBuffer buffer(&m_logo);
        buffer.open(QIODevice::ReadOnly);
        const QByteArray format = QImageReader::imageFormat(&buffer);
        if (!format.isEmpty())
            path += QLatin1Char('.') + QString::fromLatin1(format);
    }
    QFile file(path);
    // A write that stores fewer bytes than the logo has counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(m_logo) != m_logo.size())
        warning(TranslateFormat(QStringLiteral("Nie można zapisać pliku \"%s\"."), {path}));
}

bool TTwojeDaneForm::CheckField(fw::EditorBinding &binding)
{
    // A masked editor takes partial input while typing; only a whole match is saved.
    const auto *edit = qobject_cast<const QLineEdit *>(binding.widget());
    // Editors without a validator and empty ones pass, so no field is made mandatory here. An
    // e-mail left as "jan@" is refused.
    if (!edit || !edit->validator() || edit->text().isEmpty() || edit->hasAcceptableInput())
        return true;
    warning(TranslateFormat(QStringLiteral("Nieprawidłowa wartość: \"%s\"."), {edit->text()}));
    return false;
}

bool TTwojeDaneForm::SaveFields()
{
    // An untouched logo is left out of the save. A removed one is set as a null of byte array
    // type, not as an empty array.
    if (m_logoChanged)
        setFieldValue(QStringLiteral("logo"),
                      m_logo.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(m_logo));
    return true;
}

} // namespace arvena
