#pragma once
#include <QString>

namespace arvena {

// The default data key of the deployment ([Database] BinaryDataPassword when
// the file has none): a build setting, the same for every program and every
// installation that shares a database, since stored files are encrypted with it.
QString DefaultDataKey();

// The OCR service of the scan import: its base address, and the API key of
// the rules that give none (empty when the deployment sets none).
QString OcrServiceUrl();
QString DefaultOcrApiKey();

} // namespace arvena
