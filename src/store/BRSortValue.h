#pragma once
// A column value as the engine orders it, for lists put into order outside the engine (a search's
// matches, which come from the full-text index in id order and would cost the engine's sorter
// several times what std::sort takes).
//
// The order is the engine's for the BINARY collation: NULL first, then numbers (integers and
// reals compared by value), then texts (bytes compared unsigned, a prefix before the longer
// text), then blobs (the same).
#include <compare>
#include <string>

struct sqlite3_stmt;

namespace brontle {

class TSortValue {
public:
    TSortValue() = default;
    // The value of a result column of a stepped statement.
    static TSortValue FromColumn(sqlite3_stmt* statement, int column);
    static TSortValue Integer(long long value);
    static TSortValue Real(double value);
    static TSortValue Text(std::string value);
    static TSortValue Blob(std::string bytes);

    std::strong_ordering operator<=>(const TSortValue& other) const;
    bool operator==(const TSortValue& other) const { return (*this <=> other) == 0; }

private:
    enum class Class : unsigned char { Null, Number, Text, Blob };
    Class class_ = Class::Null;
    // Wide enough to hold every 64-bit integer and every double exactly, so that an integer and
    // a real compare as the engine compares them.
    long double number_ = 0;
    std::string bytes_;
};

} // namespace brontle
