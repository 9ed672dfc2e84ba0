#pragma once
#include "platform/net/httpexchange.h"

namespace arvena::loader {

using net::FormFields;
using net::HttpExchange;
using net::HttpResult;

} // namespace arvena::loader
