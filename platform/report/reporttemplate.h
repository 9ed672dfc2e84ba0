#pragma once
#include "platform/report/reportmodel.h"

class QIODevice;

namespace arvena::report {

// Report templates in our own XML format:
//   <report title="" orientation="portrait|landscape" paper="A4" margins="l,t,r,b">
//     <band type="ReportTitle|PageHeader|Header|MasterData|Footer|ReportSummary|PageFooter"
//           height="20" stretch="true" dataset="Name" reprint="true" first-page="true" last-page="true">
//       <memo name="" left="0" top="0" width="100|*" height="20" font="Arial" size="10" bold="true"
//             italic="true" align="left|center|right" valign="top|center|bottom"
//             background="#F2F2F2" frame="true" wordwrap="true" stretch="true"
//             expressions="true|false">text [DataSet."field"]</memo>
//     </band>
//   </report>
// Sizes are report units (1/96 inch), margins millimetres; a width "*" reaches
// the right margin.

// Loads the template at `path` into the report, replacing its bands. A missing
// file is not an error: the report is left empty and false returned. A broken
// template raises ReportError naming the line and column.
bool loadTemplate(Report &report, const QString &path);
void readTemplate(Report &report, QIODevice &device);

// The path of a template: <folder>/<name><LANG>.xml, the language code in upper case.
QString templatePath(const QString &folder, const QString &name, const QString &languageCode);

} // namespace arvena::report
