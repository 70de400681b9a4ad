/*
 * Holds the value handling of a drive parameter: storing and reading back the drive's answers,
 * checking raw values, turning them into text and building the addresses that name the parameter.
 * Decimal places and write permission depend on the drive, reached through the parent menu, so
 * they can change while the record itself does not. The addressing methods come in pairs, where
 * the member passes its own menu and number to a static one that works without a record.
 */
#include "Parameter.h"

#include "Drive.h"
#include "Menu.h"

#include <stdexcept>
#include <thread>

namespace {

// Exact for any number of decimal places: the raw value is scaled by moving the point in its
// decimal digits, so no binary fraction ever shows up as 0.29999.
QString fixed_point(int value, int dp)
{
    // Widened to 64 bits before negating, because the smallest int has no positive counterpart in
    // 32 bits.
    const qint64 magnitude = value < 0 ? -static_cast<qint64>(value) : value;
    // Padding to dp + 1 digits leaves one digit before the point: 5 with 2 places becomes "005",
    // then "0.05". The sign goes on last, so -5 gives "-0.05" and the zeros do not land before the
    // minus.
    QString digits = QString::number(magnitude).rightJustified(dp + 1, QLatin1Char('0'));
    digits.insert(digits.size() - dp, QLatin1Char('.'));
    if (value < 0)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

QString two_digits(int param)
{
    return QStringLiteral("%1").arg(param, 2, 10, QLatin1Char('0'));
}

} // namespace

CParameter::CParameter(CMenu *parent)
    : parent(parent)
{
}

void CParameter::store_reading(int answer, std::chrono::steady_clock::time_point at)
{
    const std::uint32_t sequence = reading_sequence.load();
    // Before the first answer reading_value is just its initial 0, so the sequence is tested too;
    // otherwise a first answer of 0 would count as a repeat and get no change time.
    const bool same = sequence != 0 && reading_value.load() == answer;
    // Odd from here until the last store, which makes readers wait or retry. The fields must be
    // written between these two stores.
    reading_sequence.store(sequence + 1);
    reading_value.store(answer);
    reading_ticks.store(at.time_since_epoch().count());
    if (!same)
        reading_since_ticks.store(at.time_since_epoch().count());
    reading_sequence.store(sequence + 2);
}

std::optional<CParameter::Reading> CParameter::last_reading() const
{
    for (;;) {
        const std::uint32_t before = reading_sequence.load();
        if (before % 2 != 0) {
            // The writer was interrupted half-way: let it finish.
            std::this_thread::yield();
            continue;
        }
        const int answer = reading_value.load();
        const auto ticks = reading_ticks.load();
        const auto since_ticks = reading_since_ticks.load();
        // A changed sequence means an answer was stored during the loads, so the three values may
        // not belong together and are read again.
        if (reading_sequence.load() != before)
            continue;
        if (before == 0)
            return std::nullopt;
        using Clock = std::chrono::steady_clock;
        return Reading{answer, Clock::time_point(Clock::duration(ticks)), Clock::time_point(Clock::duration(since_ticks))};
    }
}

CDrive *CParameter::drive() const
{
    return parent ? parent->drive() : nullptr;
}

bool CParameter::writable() const
{
    const CDrive *owner = drive();
    if (!owner)
        return false;
    // Access 0 can be written in either state, 1 only while the drive is stopped, 2 and above not
    // at all.
    return owner->run_state ? access < 1 : access <= 1;
}

int CParameter::get_dp() const
{
    const CDrive *owner = drive();
    return owner ? dp_with(owner->dp_modifiers()) : dp;
}

int CParameter::dp_with(const DpModifiers &modifiers) const
{
    const CDrive *owner = drive();
    if (!owner)
        return dp;
    // The frequency flag is tested first and decides alone, even if accDecDp is set as well.
    if (freqDp)
        return modifiers.freq != 0 ? owner->modified_freq_dp : dp;
    if (accDecDp)
        return modifiers.accdec != 0 ? owner->modified_accdec_time_dp : dp;
    return dp;
}

bool CParameter::within_limits(int raw) const
{
    if (raw < minimum || raw > maximum)
        return false;
    if (!hex_limit)
        return true;
    // Compares the four hex digits one by one. With limits 0x0000 and 0x1212, raw 0x0300 passes
    // the plain range check but is refused here, because its digit 3 exceeds the 2 in the same
    // position.
    const auto digit = [](int value, int position) { return (value >> (4 * position)) & 0xF; };
    for (int i = 0; i < 4; ++i)
        if (digit(raw, i) < digit(minimum, i) || digit(raw, i) > digit(maximum, i))
            return false;
    return true;
}

bool CParameter::fits_register(int raw) const
{
    return is_signed ? raw >= -0x8000 && raw <= 0x7FFF : raw >= 0 && raw <= 0xFFFF;
}

QString CParameter::get_value_str() const
{
    return _get_value_str(get_dp(), value.load());
}

QString CParameter::get_default_value_str() const
{
    return _get_value_str(get_dp(), default_value);
}

QString CParameter::shown_value_str(int dp, int value) const
{
    return choices.text_of(value, _get_value_str(dp, value).trimmed());
}

QString CParameter::choice_name(int value) const
{
    const Choice *choice = choices.find(value);
    return choice ? choice->name : QString();
}

QString CParameter::_get_value_str(int dp, int value) const
{
    QString text;
    // Digit-coded values ignore the decimal places: 26 is shown as "0x001a".
    if (hex_limit)
        text = QString::asprintf("0x%04x", static_cast<unsigned>(value));
    else if (dp <= 0)
        text = QString::number(value);
    else
        text = fixed_point(value, dp);
    // The space is added even when the unit is empty, which is why shown_value_str trims the
    // result.
    return text + QLatin1Char(' ') + sz_unit;
}

QString CParameter::table_number() const
{
    if (!parent)
        throw std::runtime_error("parameter " + std::to_string(param) + " has no menu to number it by");
    return table_number_of(parent->sz_menu_index, param);
}

QString CParameter::table_number_of(const QString &menu_number, int param)
{
    return menu_number + QLatin1Char('.') + two_digits(param);
}

QString CParameter::log_label() const
{
    return log_label_of(menu, param);
}

QString CParameter::log_label_of(int menu_id, int param)
{
    QString menu_part;
    if (menu_id < 0)
        menu_part = QStringLiteral("S");
    else if (menu_id == 16)
        menu_part = QStringLiteral("P");
    else
        menu_part = QString::number(menu_id, 16).toUpper();
    return QLatin1Char('F') + menu_part + QLatin1Char('.') + two_digits(param);
}

int CParameter::wire_menu(bool store) const
{
    return wire_menu_of(menu, store);
}

int CParameter::wire_menu_of(int menu_id, bool store)
{
    // Menu ID 13 gives 0x0E, or 0x8E with the store flag.
    return (menu_id + 1) | (store ? STORE_FLAG : 0);
}

int CParameter::register_address(bool store) const
{
    return register_address_of(menu, param, store);
}

int CParameter::register_address_of(int menu_id, int param, bool store)
{
    // The parameter number must stay within 0 to 255, or it would spill into the menu byte. Menu
    // 13, parameter 9 with the store flag gives 0x8E09.
    return wire_menu_of(menu_id, store) << 8 | param;
}

int CParameter::menu_id_from_wire(int wire_menu)
{
    // The flag is removed before subtracting: 0x8E becomes 0x0E, then 13.
    return (wire_menu & ~STORE_FLAG) - 1;
}

QString CParameter::backup_index() const
{
    return backup_index_of(menu, param);
}

QString CParameter::backup_index_of(int menu_id, int param)
{
    // The menu part is the ID plus one in decimal and the parameter is not padded: ID 10,
    // parameter 5 gives "11.5".
    return QStringLiteral("%1.%2").arg(menu_id + 1).arg(param);
}
