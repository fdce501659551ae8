#pragma once
// One XML-RPC value: a scalar (int, boolean, double, string, dateTime.iso8601, base64) or a
// struct or array of values. Weblog servers are loose about types (an id comes back as an int
// from one method and as a string from the next), so the readers here convert where the meaning
// is plain and raise EXmlRpcError where it is not.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brontle {

// A request that cannot be encoded, or an answer that is not the XML-RPC the caller expects
// (malformed, a missing member, a wrong type).
class EXmlRpcError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TXmlRpcType { Nil, Int, Boolean, Double, String, DateTime, Base64, Struct, Array };

// A dateTime.iso8601 value as written: the calendar fields, and the zone when the text had one
// ("Z" or "+hh:mm"); without a zone the server's local time is meant.
struct TXmlRpcDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::optional<int> zoneMinutes; // offset east of UTC

    // Reads the compact form "19980717T14:08:55" and the extended "1998-07-17T14:08:55", each
    // with an optional fraction and zone ("Z", "+02:00", "-0500"). Nothing for any other text or
    // a date or time that does not exist.
    static std::optional<TXmlRpcDateTime> Parse(std::string_view text);
    // The compact form, with "Z" or "+hh:mm" when a zone is set.
    std::string ToText() const;

    // The instant as a local day count since 30 December 1899; a value without a zone is taken
    // as local time already.
    double ToLocalDayCount() const;
    // The UTC instant of a local day count, with zone 0 (written with "Z").
    static TXmlRpcDateTime UtcFromLocalDayCount(double dayCount);
};

class TXmlRpcValue;
using TXmlRpcMember = std::pair<std::string, TXmlRpcValue>;

class TXmlRpcValue {
public:
    TXmlRpcValue() = default; // nil
    static TXmlRpcValue Int(std::int64_t value);
    static TXmlRpcValue Boolean(bool value);
    static TXmlRpcValue Double(double value);
    static TXmlRpcValue String(std::string text);
    static TXmlRpcValue DateTime(TXmlRpcDateTime value);
    static TXmlRpcValue Base64(std::string bytes);
    static TXmlRpcValue Struct(std::vector<TXmlRpcMember> members = {});
    static TXmlRpcValue Array(std::vector<TXmlRpcValue> items = {});

    TXmlRpcType type() const { return static_cast<TXmlRpcType>(data_.index()); }
    bool Is(TXmlRpcType type) const { return this->type() == type; }

    // --- Typed reads
    // ------------------------------------------------------------------------------ A string as it
    // is; an int in decimal; a boolean as "1" or "0"; a double in plain notation. Raises
    // EXmlRpcError for the other types.
    std::string AsText() const;
    // An int, or a string that holds a whole number. Raises EXmlRpcError otherwise.
    std::int64_t AsInt() const;
    // A boolean, or an int (non-zero is true). Raises EXmlRpcError otherwise.
    bool AsBoolean() const;
    // A dateTime as a local day count (see TXmlRpcDateTime::ToLocalDayCount), a string in one of
    // the date forms, or a double holding a day count. Raises EXmlRpcError otherwise.
    double AsLocalDayCount() const;
    // The bytes of a base64 value or the text of a string.
    const std::string& Bytes() const;
    // The number of a double (0 for other types) and the fields of a dateTime (zero for others).
    double DoubleValue() const;
    const TXmlRpcDateTime& DateTimeValue() const;

    // --- Structs
    // ----------------------------------------------------------------------------------
    // Empty for a value that is no struct.
    const std::vector<TXmlRpcMember>& Members() const;
    // The member of that name (case-sensitive, first of repeated names), or nullptr; nullptr also
    // for a value that is no struct.
    const TXmlRpcValue* Find(std::string_view name) const;
    // The member, which must be there: raises EXmlRpcError naming it otherwise.
    const TXmlRpcValue& Member(std::string_view name) const;
    TXmlRpcValue& Add(std::string name, TXmlRpcValue value);

    // --- Arrays
    // -----------------------------------------------------------------------------------
    // Empty for a value that is no array.
    const std::vector<TXmlRpcValue>& Items() const;
    TXmlRpcValue& Append(TXmlRpcValue value);

private:
    // The bytes of a base64 value, apart from a string's text only by type.
    struct TBytes {
        std::string bytes;
    };
    // One alternative per type, in the order of TXmlRpcType: an answer can hold hundreds of
    // thousands of values, so a value is no bigger than its largest alternative.
    using TData =
        std::variant<std::monostate, std::int64_t, bool, double, std::string, TXmlRpcDateTime,
                     TBytes, std::vector<TXmlRpcMember>, std::vector<TXmlRpcValue>>;
    TData data_;
};

// The type's name as the wire writes it ("int", "string", "struct", ...), for messages.
std::string_view XmlRpcTypeName(TXmlRpcType type);

// A double in the notation the protocol allows: fixed point, no exponent, trailing zeros dropped;
// "0" for values that are not finite.
std::string XmlRpcDoubleText(double value);

} // namespace brontle
