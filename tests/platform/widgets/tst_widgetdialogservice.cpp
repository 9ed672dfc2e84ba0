// Message boxes show their caption whole: a window manager elides a caption
// wider than the box.
#include "platform/widgets/widgetdialogservice.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

class TestWidgetDialogService : public QObject {
    Q_OBJECT
private slots:
    void boxIsWideEnoughForItsCaption()
    {
        QMessageBox box(QMessageBox::Warning, "Logowanie do usługi w trakcie zakładania konta", "Krótko.",
                        QMessageBox::Ok);
        arvena::fitCaption(box);
        QFont titleFont = box.font();
        titleFont.setBold(true);
        QVERIFY(box.sizeHint().width() > QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()));
    }

    // The program's translation reaches every box in one place: the text and
    // the caption of a box and of a question pass through it.
    void boxesShowTranslatedTexts_data()
    {
        QTest::addColumn<bool>("question");
        QTest::newRow("message") << false;
        QTest::newRow("question") << true;
    }
    void boxesShowTranslatedTexts()
    {
        QFETCH(bool, question);
        arvena::WidgetDialogService service([](const QString &text) { return QStringLiteral("EN:") + text; });
        QString shown;
        QTimer::singleShot(0, this, [&shown] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                    shown = box->windowTitle() + u'|' + box->text();
                    box->accept();
                }
        });
        if (question)
            service.question("Usunąć?", "Potwierdź", arvena::DialogService::Yes | arvena::DialogService::No,
                             arvena::DialogService::No);
        else
            service.messageBox("Zapisano.", "Informacja", arvena::DialogService::Information, arvena::DialogService::Ok);
        QCOMPARE(shown, question ? QString("EN:Potwierdź|EN:Usunąć?") : QString("EN:Informacja|EN:Zapisano."));
    }
};

QTEST_MAIN(TestWidgetDialogService)
#include "tst_widgetdialogservice.moc"
