#pragma once
#include <QApplication>
#include <QTranslator>

#include <exception>
#include <functional>

namespace arvena {

// The client's application object: an exception that no window handles
// reaches the installed handler (the main window's error dialog) instead of
// ending the program.
class ArvenaApplication : public QApplication {
public:
    using ExceptionHandler = std::function<void(const std::exception &)>;

    ArvenaApplication(int &argc, char **argv);
    void setExceptionHandler(ExceptionHandler handler) { m_handler = std::move(handler); }
    bool notify(QObject *receiver, QEvent *event) override;

private:
    ExceptionHandler m_handler;
};

// Qt's own texts (standard buttons, file and print dialogs) in Polish unless
// the language is English: loads Qt's Polish translation into `translator` and
// installs it. False when it is not wanted or Qt's file is missing.
bool installQtTranslation(QTranslator &translator, const QString &languageCode);

// The client's program entry: language, instance mutex, main window,
// configuration, splash, connection, rights' translations, message loop.
int runClient(int argc, char **argv);

} // namespace arvena
