#pragma once
#include "framework/core/frameworkcontext.h"

class QWidget;

namespace arvena {

// Opens "Dane firmy" modally over the company data in force (a new row when
// there is none); true when confirmed. The caller checks the right.
bool OpenCompanyData(fw::FrameworkContext &ctx, QWidget *owner);
// Opens "Ustawienia programu" modally over the settings in force; true when
// confirmed (the caller then reads the settings again).
bool OpenProgramSettings(fw::FrameworkContext &ctx, QWidget *owner);

} // namespace arvena
