#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

namespace arvena::loader {

// Starts programs for the loader; tests record the starts instead.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts `program` detached, each argument passed as one argument (never
    // through a shell); returns an empty text, or the system's message.
    virtual QString start(const QString &program, const QStringList &arguments) = 0;
};

class DetachedProcessLauncher : public ProcessLauncher {
public:
    QString start(const QString &program, const QStringList &arguments) override;
};

// The date of the anti-cache tail and the waits for the monitor.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDate today() const = 0;
    // Waits; the real clock keeps processing events meanwhile.
    virtual void sleep(int milliseconds) = 0;
};

class SystemClock : public Clock {
public:
    QDate today() const override;
    void sleep(int milliseconds) override;
};

} // namespace arvena::loader
