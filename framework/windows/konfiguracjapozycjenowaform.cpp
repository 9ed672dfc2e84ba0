/*
 * Builds the window of one dictionary entry with a single required text editor on the first tab,
 * whose text is also the record's title; the remaining work is left to TFormClassForm.
 */
#include "framework/windows/konfiguracjapozycjenowaform.h"

#include <QLineEdit>
#include <QTabWidget>

namespace arvena::fw {

TKonfiguracjaPozycjeNowaForm::TKonfiguracjaPozycjeNowaForm(FrameworkContext &ctx, QWidget *owner)
    : TFormClassForm(ctx, owner)
{
    setObjectName(QStringLiteral("KonfiguracjaPozycjeNowaForm"));
    setWindowTitle(QStringLiteral("*")); // the module's caption replaces it
    PC->setTabText(0, QStringLiteral("Nazwa"));
    DBNazwa = fields(firstPage()).text(QStringLiteral("DBNazwa"), QStringLiteral("Nazwa"), Required | RecordTitle);
    resize(460, 200);
    translateForm(QStringLiteral("KonfiguracjaPozycjeNowa"));
}

} // namespace arvena::fw
