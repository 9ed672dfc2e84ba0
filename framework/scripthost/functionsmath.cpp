// Math functions of scripts.
#include "framework/scripthost/functions.h"

#include <cmath>

namespace arvena::scripthost {

namespace {

using script::Value;

// Integer power in extended precision, by repeated squaring.
long double intPower(long double x, qint64 n)
{
    long double result = 1;
    long double base = x;
    for (qint64 e = n < 0 ? -n : n; e > 0; e >>= 1) {
        if (e & 1)
            result *= base;
        base *= base;
    }
    return n < 0 ? 1 / result : result;
}

Value currencyRound(HostCall &call)
{
    // Divided by 10^-digits, not multiplied by 10^digits: the two differ in
    // the last bit for some values, and stored amounts were rounded this way.
    const long double p = intPower(10, -call.integer(1));
    const long double value = call.number(0);
    long double q = value / p;
    q += value >= 0 ? 0.5L : -0.5L;
    return Value(double(static_cast<long double>(static_cast<qint64>(q)) * p));
}

Value intPowerOf(HostCall &call)
{
    return Value(double(intPower(call.number(0), call.integer(1))));
}

const HostFunction kFunctions[] = {
    {"function CurrencyRound(AValue: Extended; ADigit: Integer): Extended", currencyRound},
    {"function IntPower(X: Extended; I: Integer): Extended", intPowerOf},
};

} // namespace

bool registerMathFunctions(script::Engine &engine, ScriptHostContext &host)
{
    return addHostFunctions(engine, host, kFunctions);
}

} // namespace arvena::scripthost
