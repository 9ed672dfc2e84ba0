#pragma once
#include "platform/system/dialogservice.h"

#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QUrl>

#include <functional>

namespace arvena::test {

// A dialog service for tests: records every box and answers from a queue
// (the first offered button when the queue is empty). Installs itself for its
// lifetime.
class DialogAnswerer : public DialogService {
public:
    struct Box {
        QString text;
        QString caption;
        Icon icon;
        int buttons;
    };
    // Plays the user of a modal window (the window is shown, not in a modal
    // loop) and returns the window's result.
    using WindowHandler = std::function<int(QObject *window)>;

    DialogAnswerer() { DialogService::install(this); }
    ~DialogAnswerer() override { DialogService::install(nullptr); }

    void answer(Button b) { m_answers.enqueue(b); }
    // Queues the handler of the next modal window; with none queued a modal
    // window is closed as rejected (result 0).
    void answerWindow(WindowHandler h) { m_windowHandlers.enqueue(std::move(h)); }
    const QList<Box> &boxes() const { return m_boxes; }
    // Object names (class names where empty) of the modal windows run.
    const QStringList &windows() const { return m_windows; }
    const QList<QUrl> &openedUrls() const { return m_urls; }
    void clear()
    {
        m_boxes.clear();
        m_answers.clear();
        m_windows.clear();
        m_windowHandlers.clear();
        m_urls.clear();
    }

    Button messageBox(const QString &text, const QString &caption, Icon icon, int buttons) override
    {
        m_boxes.append({text, caption, icon, buttons});
        if (!m_answers.isEmpty())
            return m_answers.dequeue();
        return firstButton(buttons);
    }

    int execModal(QObject *window, const std::function<int()> &) override
    {
        const QString name = window->objectName();
        m_windows.append(name.isEmpty() ? QString::fromLatin1(window->metaObject()->className()) : name);
        if (m_windowHandlers.isEmpty())
            return 0;
        return m_windowHandlers.dequeue()(window);
    }

    // What the desktop answers to the links and files handed to it.
    void setOpenResult(bool accepted) { m_openResult = accepted; }
    bool openUrl(const QUrl &url) override
    {
        m_urls.append(url);
        return m_openResult;
    }
    bool openFile(const QString &path) override
    {
        m_urls.append(QUrl::fromLocalFile(path));
        return m_openResult;
    }

private:
    QList<Box> m_boxes;
    QQueue<Button> m_answers;
    QStringList m_windows;
    QQueue<WindowHandler> m_windowHandlers;
    QList<QUrl> m_urls;
    bool m_openResult = true;
};

} // namespace arvena::test
