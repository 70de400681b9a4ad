#include "Menu.h"
#include "Parameter.h"
#include "ValueText.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// The command line's reading of a value typed for a parameter. The first bytes make the parameter
// (digit-coded or decimal, signed, decimal places, limits); the rest is the text. The text is
// either refused or gives a raw value within the limits that prints back to a text giving the same
// raw value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 6)
        return 0;
    CMenu menu(0, QStringLiteral("F0"), QStringLiteral("Menu"));
    CParameter param(&menu);
    param.param = 5;
    param.hex_limit = data[0] & 1;
    param.is_signed = data[0] & 2;
    param.sz_unit = QStringLiteral("Hz");
    const int dp = (data[0] >> 2) & 3;
    const int low = std::int16_t(data[1] | data[2] << 8);
    const int high = std::int16_t(data[3] | data[4] << 8);
    param.minimum = param.hex_limit || !param.is_signed ? (low & 0xFFFF) : low;
    param.maximum = param.hex_limit || !param.is_signed ? (high & 0xFFFF) : high;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 5), int(size - 5));
    int raw = 0;
    try {
        raw = CValueText::parse(param, dp, text);
    } catch (const std::invalid_argument &) {
        return 0;
    }
    if (raw < param.minimum || raw > param.maximum)
        __builtin_trap();
    if (CValueText::parse(param, dp, CValueText::format(param, dp, raw)) != raw)
        __builtin_trap();
    return 0;
}
