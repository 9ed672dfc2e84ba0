#pragma once
#include "platform/system/dialogservice.h"

#include <QList>
#include <QQueue>
#include <QString>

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

    DialogAnswerer() { DialogService::install(this); }
    ~DialogAnswerer() override { DialogService::install(nullptr); }

    void answer(Button b) { m_answers.enqueue(b); }
    const QList<Box> &boxes() const { return m_boxes; }
    void clear() { m_boxes.clear(); m_answers.clear(); }

    Button messageBox(const QString &text, const QString &caption, Icon icon, int buttons) override
    {
        m_boxes.append({text, caption, icon, buttons});
        if (!m_answers.isEmpty())
            return m_answers.dequeue();
        for (int b = Ok; b <= Ignore; b <<= 1)
            if (buttons & b)
                return Button(b);
        return Ok;
    }

private:
    QList<Box> m_boxes;
    QQueue<Button> m_answers;
};

} // namespace arvena::test
