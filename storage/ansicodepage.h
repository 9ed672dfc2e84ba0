#pragma once
#include <QByteArray>
#include <QString>

namespace arvena {

// The Windows ANSI code page of the Polish systems the stored data is written
// on (Windows-1250): the bytes of container passwords and of INI text.

// Text to code-page bytes as the platform converts it: a character the code
// page lacks becomes its best fit, or "?".
QByteArray toAnsi(const QString &text);

// Code-page bytes to text.
QString fromAnsi(const QByteArray &bytes);

} // namespace arvena
