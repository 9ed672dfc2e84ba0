/*
 * Puts the password window through the shared tests for record windows and adds one of its own for
 * what gets stored. passwordSpec tells those tests how to create, fill and prepare the window for
 * the row of the signed-in user, and each slot passes it on. A test that opens the window itself
 * has to call prepare first, because the window works on that user's session.
 */
#include "shell/dialogs/zmienhasloform.h"
#include "shell/core/services/signin.h"
#include "tests/support/recordwindowcontract.h"

#include <QLineEdit>

using namespace arvena;
using namespace arvena::test;

namespace {
// The password window over the signed-in user's own row; the user has no
// password yet, so two new-password rows make a valid OK.
contract::RecordWindowSpec passwordSpec()
{
    contract::RecordWindowSpec spec;
    spec.table = QStringLiteral("uzytkownicy");
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TZmienHasloForm>(ctx, ctx.userId()); };
    spec.fill = [](fw::TFormClassForm *form) {
        // The cast holds because create above always builds this class.
        auto *window = static_cast<TZmienHasloForm *>(form);
        window->NewPass->setText(QStringLiteral("Nowe#12345"));
        window->NewPass2->setText(QStringLiteral("Nowe#12345"));
    };
    spec.existingRow = [](FrameworkFixture &f) { return f.session.userID(); };
    // The window works on the user's own session.
    spec.prepare = [](FrameworkFixture &f) { f.database.bindSession(f.db(), f.userId); };
    return spec;
}
} // namespace

class TestPasswordWindow : public QObject {
    Q_OBJECT
private slots:
    void closingPaths_data() { contract::closingPathRows(false, false); }
    void closingPaths() { contract::closingPath(passwordSpec()); }
    void liveLock_data() { contract::liveLockRows(); }
    void liveLock() { contract::liveLock(passwordSpec()); }
    void takenOverCannotSave() { contract::takenOverWindowCannotSave(passwordSpec()); }
    void staleLockAndSecondWindow() { contract::staleLockAndSecondWindow(passwordSpec()); }

    void savesTheDigestOfTheTrimmedPassword()
    {
        FrameworkFixture f;
        passwordSpec().prepare(f);
        auto form = contract::open(passwordSpec(), f, f.userId);
        QVERIFY(form);
        auto *window = static_cast<TZmienHasloForm *>(form.get());
        // Registered before showModal, which doesn't return until the window has been answered.
        f.answerer.answerWindow([&](QObject *) {
            contract::showAndActivate(window);
            // The spaces at both ends are the point of the test: signing in below without them
            // works only if they were trimmed before the digest was made.
            window->NewPass->setText(" Nowe#12345 ");
            window->NewPass2->setText(" Nowe#12345 ");
            window->OkButton->click();
            return window->result();
        });
        QCOMPARE(window->showModal(), int(QDialog::Accepted));
        // Saving a new password must also lift the demand to change it.
        QCOMPARE(f.value("select change_password_required from uzytkownicy where id = ?", {f.userId}).toString(),
                 QString("no"));
        QCOMPARE(f.database.signInAnew("anna", "Nowe#12345"), f.userId);
    }
};

QTEST_MAIN(TestPasswordWindow)
#include "tst_passwordwindow.moc"
