#pragma once

#include "ChoiceList.h"
#include "ParamList.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

class CMenu;
class CDrive;

// The values of a drive's two decimal-place modifiers (frequency, acc/dec time): 0 keeps a
// parameter's own decimal places, anything else gives the modified ones.
struct DpModifiers
{
    int freq = 0;
    int accdec = 0;

    friend bool operator==(const DpModifiers &a, const DpModifiers &b) { return a.freq == b.freq && a.accdec == b.accdec; }
    friend bool operator!=(const DpModifiers &a, const DpModifiers &b) { return !(a == b); }
};

// One drive parameter. Filled once by its creator (database reader or drive item) before it is
// shared; afterwards only `value` and `access_status` change, and those are written by the
// communication thread while the GUI thread reads them, hence atomic. Everything else, `parent`
// included, belongs to the GUI thread.
class CParameter
{
public:
    explicit CParameter(CMenu *parent);
    CParameter(const CParameter &) = delete;
    CParameter &operator=(const CParameter &) = delete;

    // Not owned. Cleared by the menu when it goes, because a record may outlive its menu in the
    // communication server's poll list.
    CMenu *parent;
    int size = 1;
    int menu = 0;
    int param = 0;
    std::atomic<int> value{0};
    int minimum = 0;
    int maximum = 0;
    int default_value = 0;
    int dp = 0;
    bool freqDp = false;
    bool accDecDp = false;
    bool is_signed = false;
    bool hex_limit = false;
    QString name;
    int access = 0;
    int unit = 0;
    std::atomic<int> access_status{0};
    // access_status from the start of a connection until the record's first exchange in it.
    static constexpr int NOT_READ_YET = -1;
    QString sz_unit;
    QString description;
    // Named values; empty when the value is a plain number.
    CChoiceList choices;

    // The register's own answer and when it came, apart from `value`, which the GUI thread also
    // sets (an edit, a compare taken into the project): whoever must know that a number is fresh
    // from the drive (the trend) reads this. The communication thread is the one writer; readers
    // on any thread get a value and time that belong together.
    struct Reading
    {
        int value = 0;
        std::chrono::steady_clock::time_point at;
        // The first of the answers in a row that gave this value: when it changed to it.
        std::chrono::steady_clock::time_point since;
    };
    void store_reading(int answer, std::chrono::steady_clock::time_point at);
    // Empty before the first answer.
    std::optional<Reading> last_reading() const;

    // Without a drive (menu not attached, or gone) the drive counts as stopped with both
    // decimal-place modifiers at 0, and nothing is writable.
    bool writable() const;
    // Never written, whatever the drive's state: what a backup leaves out.
    bool read_only() const { return access > 1; }
    // With the drive's own modifier values now (polled while connected, the project's offline).
    int get_dp() const;
    // With the modifier values of some other source (a backup file, a drive read).
    int dp_with(const DpModifiers &modifiers) const;
    // Whether the decimal places follow one of the modifiers.
    bool follows_modifier() const { return freqDp || accDecDp; }
    // Within the minimum and maximum, and for a digit-coded parameter every digit within the
    // limits' digits (what the digit editor can compose).
    bool within_limits(int raw) const;
    // Whether the register can carry it: -32768..32767 signed, 0..65535 otherwise.
    bool fits_register(int raw) const;
    QString get_value_str() const;
    QString get_default_value_str() const;
    QString _get_value_str(int dp, int value) const;
    // What a person reads: a named value as "2: AI1", a choice parameter's value without a name as
    // "5 (no name)", anything else as _get_value_str, trimmed. Files and the wire keep the number
    // (_get_value_str).
    QString shown_value_str(int dp, int value) const;
    // The name of `value`, empty when it has none.
    QString choice_name(int value) const;
    // A choice parameter holding a value that has no name (within the limits, outside the list).
    bool unnamed_choice(int value) const { return !choices.empty() && !choices.find(value); }

    CDrive *drive() const;

    // Addressing forms of a menu/parameter pair; each is built here and nowhere else.
    // Table number, e.g. "F3.05": needs the record's menu (throws std::runtime_error without one).
    QString table_number() const;
    // The same for parameter `param` of the menu numbered `menu_number` ("F3").
    static QString table_number_of(const QString &menu_number, int param);
    // Log label, e.g. "FA.05", "FS.32", "FP.07": built from the database ID alone.
    QString log_label() const;
    static QString log_label_of(int menu_id, int param);
    // Menu byte on the wire: ID + 1, with the store flag (bit 7) in a write the drive keeps.
    int wire_menu(bool store = false) const;
    static int wire_menu_of(int menu_id, bool store = false);
    // Modbus register: wire menu byte high, parameter number low.
    int register_address(bool store = false) const;
    static int register_address_of(int menu_id, int param, bool store = false);
    // Database ID named by a wire menu byte (store flag ignored); the status menu's 0 gives -1.
    static int menu_id_from_wire(int wire_menu);
    // Index in a parameter backup file, e.g. "11.5".
    QString backup_index() const;
    static QString backup_index_of(int menu_id, int param);

    static constexpr int STORE_FLAG = 0x80;

private:
    // A sequence lock of atomics: odd while a reading is being stored, so that a reader never
    // pairs one answer's value with another's time. ThreadSanitizer sees every access.
    std::atomic<std::uint32_t> reading_sequence{0};
    std::atomic<int> reading_value{0};
    std::atomic<std::chrono::steady_clock::rep> reading_ticks{0};
    std::atomic<std::chrono::steady_clock::rep> reading_since_ticks{0};
};
