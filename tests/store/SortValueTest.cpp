// Values put in order outside the engine come out in the engine's own order.
#include "StoreFixture.h"
#include "store/BRSortValue.h"

#include <algorithm>
#include <random>

using namespace brontle;
using namespace brontle::test;

namespace {

using SortValueTest = StoreTest;

TEST_F(SortValueTest, OrdersValuesAsTheEngineDoes) {
    // A column without affinity keeps every value as it was given.
    Db().Execute("CREATE TEMP TABLE SortCase (Value)");
    Db().Execute("INSERT INTO SortCase (Value) VALUES (NULL), (1), (1.0), (0.5), (-0.0), (0), "
                 "(-1e308), (1e308), (9007199254740993), (9007199254740992.0), "
                 "(-9223372036854775808), (9223372036854775807), (9.2233720368547758e18), "
                 "(''), ('a'), ('A'), ('ab'), ('a' || char(0) || 'b'), ('é'), ('z'), ('10'), "
                 "('9'), (x''), (x'00'), (x'ff'), (x'0001'), (NULL), ('a')");
    struct Entry {
        TSortValue value;
        int rowid;
    };
    std::vector<Entry> entries;
    Statement all = Db().Prepare("SELECT Value, rowid FROM SortCase");
    while (all.Step())
        entries.push_back({TSortValue::FromColumn(all.Handle(), 0), static_cast<int>(all.Int(1))});
    // Shuffled, so that the order comes from the comparison and not from the insert.
    std::shuffle(entries.begin(), entries.end(), std::mt19937(7));

    for (bool ascending : {true, false}) {
        std::vector<int> engine;
        Statement q = Db().Prepare(std::string("SELECT rowid FROM SortCase ORDER BY Value") +
                                   (ascending ? " ASC, rowid ASC" : " DESC, rowid DESC"));
        while (q.Step())
            engine.push_back(static_cast<int>(q.Int(0)));
        std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
            auto order = a.value <=> b.value;
            if (order == 0)
                order = a.rowid <=> b.rowid;
            return ascending ? order < 0 : order > 0;
        });
        std::vector<int> ours;
        for (const auto& e : entries)
            ours.push_back(e.rowid);
        EXPECT_EQ(ours, engine) << (ascending ? "ascending" : "descending");
    }
    EXPECT_EQ(TSortValue::Integer(1), TSortValue::Real(1.0));
    EXPECT_EQ(TSortValue::Real(-0.0), TSortValue::Integer(0));
    EXPECT_LT(TSortValue::Real(9007199254740992.0), TSortValue::Integer(9007199254740993));
    EXPECT_LT(TSortValue(), TSortValue::Real(-1e308));
    EXPECT_LT(TSortValue::Real(1e308), TSortValue::Text(""));
    EXPECT_LT(TSortValue::Text("\xff"), TSortValue::Blob(""));
}

} // namespace
