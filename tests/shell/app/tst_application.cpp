/*
 * Checks that an exception escaping an event handler reaches the installed handler without
 * stopping event processing, and that standard message box buttons follow the chosen language.
 * Both need the program's own application class, so main() creates it instead of leaving that to a
 * Qt Test macro.
 */
#include "shell/app/application.h"
#include "shell/core/services/apperror.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace arvena;

namespace {
// An object whose event handling fails, as a window's handler may.
class Failing : public QObject {
protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw AppError("relation \"x\" does not exist", "Wystąpił błąd podczas logowania.");
        return QObject::event(e);
    }
};
} // namespace

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void unhandledErrorReachesHandlerAndProgramGoesOn()
    {
        auto *app = static_cast<ArvenaApplication *>(QCoreApplication::instance());
        QStringList seen;
        // The cast to AppError holds because Failing is the only source of exceptions here.
        app->setExceptionHandler(
            [&](const std::exception &e) { seen << static_cast<const AppError &>(e).InfoMessage(); });
        Failing failing;
        // Two events are posted so that the second shows delivery continuing after the first has
        // thrown. The queue owns them and deletes them.
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        QCOMPARE(seen, QStringList({"Wystąpił błąd podczas logowania.", "Wystąpił błąd podczas logowania."}));
        // The handler refers to the local list, so it must be removed before that goes out of
        // scope.
        app->setExceptionHandler(nullptr);
    }

    void qtButtonsSpeakTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("yes");
        QTest::addColumn<QString>("no");
        QTest::newRow("Polish") << "pl"
                                << "&Tak"
                                << "&Nie";
        QTest::newRow("English") << "en"
                                 << "&Yes"
                                 << "&No";
    }
    void qtButtonsSpeakTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, yes);
        QFETCH(QString, no);
        QTranslator translator;
        // Qt's built-in texts are already English, so "en" is expected to install nothing and
        // return false.
        QCOMPARE(installQtTranslation(translator, language), language != "en");
        QMessageBox box(QMessageBox::Question, "Potwierdź", "?", QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), yes);
        QCOMPARE(box.button(QMessageBox::No)->text(), no);
        // Keeps one row's language from leaking into the next.
        QCoreApplication::removeTranslator(&translator);
    }
};

int main(int argc, char **argv)
{
    ArvenaApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_application.moc"
