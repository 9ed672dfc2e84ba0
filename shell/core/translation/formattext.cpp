#include "shell/core/translation/formattext.h"

#include "platform/script/formatting.h"
#include "platform/script/types.h"
#include "platform/system/exception.h"

#include <vector>

namespace arvena {

QString FormatText(const QString &format, const QVariantList &args)
{
    // The scripts' Format is the one implementation; the program's own texts
    // keep their stricter rules and their error family.
    std::vector<script::Value> values;
    values.reserve(std::size_t(args.size()));
    for (const QVariant &v : args)
        values.push_back(script::Value::fromQVariant(v));
    try {
        return script::fmt::format(format, values.data(), int(values.size()),
                                   {.wholeFormatInErrors = true, .integerAsFloat = false});
    } catch (const script::ScriptError &e) {
        throw Exception(e.message());
    }
}

} // namespace arvena
