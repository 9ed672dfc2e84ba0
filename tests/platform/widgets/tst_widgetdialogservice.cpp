// Message boxes show their caption whole: a window manager elides a caption
// wider than the box.
#include "platform/widgets/widgetdialogservice.h"

#include <QMessageBox>
#include <QTest>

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
};

QTEST_MAIN(TestWidgetDialogService)
#include "tst_widgetdialogservice.moc"
