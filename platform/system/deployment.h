#pragma once
#include <QString>

namespace arvena {

// The default data key of the deployment ([Database] BinaryDataPassword when
// the file has none): a build setting, the same for every program and every
// installation that shares a database, since stored files are encrypted with it.
QString DefaultDataKey();

// The key of the datasheet register's workbooks: a build setting, the same
// for every workstation of one database (stored workbooks only open with the
// key they were written with).
QString DatasheetEncryptionKey();

// The OCR service of the scan import: its base address, and the API key of
// the rules that give none (empty when the deployment sets none).
QString OcrServiceUrl();
QString DefaultOcrApiKey();

} // namespace arvena
