/*
 * Turns result columns into values that order as the engine's BINARY collation does, so a list of
 * matches can be sorted with std::sort. Each value keeps a storage class plus either a long double
 * or a byte string. operator<=> compares the classes first, in enum order (Null, Number, Text,
 * Blob), and only then the payload.
 */
#include "store/BRSortValue.h"

#include <sqlite3.h>

#include <limits>

namespace brontle {

// digits counts mantissa bits, and 64 of them hold every 64-bit integer. So the integer
// 9007199254740993 stays greater than the real 9007199254740992.0 instead of rounding to it.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "integers and reals must compare exactly");

TSortValue TSortValue::FromColumn(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return Integer(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return Real(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return Text(
            std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        // sqlite3_column_blob gives a null pointer for a zero-length blob, so an empty string is
        // built instead of reading from that pointer.
        return Blob(size == 0 ? std::string() : std::string(bytes, size));
    }
    default:
        return {};
    }
}

TSortValue TSortValue::Integer(long long value) {
    TSortValue v;
    v.class_ = Class::Number;
    v.number_ = static_cast<long double>(value);
    return v;
}

TSortValue TSortValue::Real(double value) {
    TSortValue v;
    v.class_ = Class::Number;
    v.number_ = value;
    return v;
}

TSortValue TSortValue::Text(std::string value) {
    TSortValue v;
    v.class_ = Class::Text;
    v.bytes_ = std::move(value);
    return v;
}

TSortValue TSortValue::Blob(std::string bytes) {
    TSortValue v;
    v.class_ = Class::Blob;
    v.bytes_ = std::move(bytes);
    return v;
}

std::strong_ordering TSortValue::operator<=>(const TSortValue& other) const {
    // Values of different classes never look at their payloads: any number is less than any text,
    // and any text is less than any blob.
    if (class_ != other.class_)
        return class_ <=> other.class_;
    switch (class_) {
    case Class::Null:
        return std::strong_ordering::equal;
    case Class::Number:
        // No NaN is ever stored: the engine keeps NULL instead.
        return number_ < other.number_   ? std::strong_ordering::less
               : number_ > other.number_ ? std::strong_ordering::greater
                                         : std::strong_ordering::equal;
    case Class::Text:
    case Class::Blob:
        break;
    }
    // std::string compares its bytes as unsigned characters, as memcmp does.
    const int c = bytes_.compare(other.bytes_);
    return c < 0   ? std::strong_ordering::less
           : c > 0 ? std::strong_ordering::greater
                   : std::strong_ordering::equal;
}

} // namespace brontle
