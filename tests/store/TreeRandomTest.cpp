// Thousands of mixed tree operations against a plain in-memory model that follows the tree's
// rules step by step (make room, move, close the gap), checking after every operation that the
// table equals the model and still forms a nested set. Bulk additions of whole forests are mixed
// in, some inside a transaction of the caller's.
#include "StoreFixture.h"
#include "TreeCheck.h"

#include <random>

using namespace brontle;
using namespace brontle::test;

namespace {

struct ModelRow {
    TBRNodeType type = ntFeed;
    int left = 0, right = 0;
};

class TreeModel {
public:
    std::map<int, ModelRow> rows;

    std::optional<int> FirstOfType(TBRNodeType type) const {
        std::optional<int> found;
        for (const auto& [id, r] : rows)
            if (r.type == type && (!found || r.left < rows.at(*found).left))
                found = id;
        return found;
    }
    std::optional<int> Parent(int id) const {
        std::optional<int> parent;
        const ModelRow& n = rows.at(id);
        for (const auto& [pid, p] : rows)
            if (p.left < n.left && n.right < p.right && (!parent || p.left > rows.at(*parent).left))
                parent = pid;
        return parent;
    }
    int MaxRight() const {
        int m = 0;
        for (const auto& [id, r] : rows)
            m = std::max(m, r.right);
        return m;
    }

    // The move as a sequence of range updates over the whole table.
    void Move(int id, int target, int mode) {
        int L = rows[id].left, R = rows[id].right;
        int tL = rows[target].left, tR = rows[target].right;
        if ((L == tL && R == tR) || (L < tL && tR < R))
            return;
        int pos = mode == amBefore       ? tL
                  : mode == amAfter      ? tR + 1
                  : mode == amFirstChild ? tL + 1
                                         : tR;
        int w = R - L + 1, delta = pos - L;
        for (auto& [k, r] : rows) {
            if (r.left >= pos)
                r.left += w;
            if (r.right >= pos)
                r.right += w;
        }
        if (delta < 0) {
            L += w;
            R += w;
            delta = pos - L;
        }
        for (auto& [k, r] : rows)
            if (r.right <= R && r.left >= L) {
                r.left += delta;
                r.right += delta;
            }
        for (auto& [k, r] : rows)
            if (r.right >= R)
                r.right -= w;
        for (auto& [k, r] : rows)
            if (r.left >= L)
                r.left -= w;
    }

    // A forest added under a parent: room for all of it at the parent's right end, then the new
    // rows in document order with their ranges relative to that place.
    struct NewRow {
        int id;
        TBRNodeType type;
        int left, right;
    };
    void AddForest(int parent, const std::vector<NewRow>& added) {
        int pos = rows[parent].right, w = 2 * static_cast<int>(added.size());
        if (added.empty())
            return;
        for (auto& [k, r] : rows) {
            if (r.left >= pos)
                r.left += w;
            if (r.right >= pos)
                r.right += w;
        }
        for (const NewRow& n : added)
            rows[n.id] = {n.type, pos + n.left, pos + n.right};
    }

    void DeleteSubtree(int id) {
        int L = rows[id].left, R = rows[id].right, w = R - L + 1;
        for (auto it = rows.begin(); it != rows.end();)
            it = it->second.left >= L && it->second.right <= R ? rows.erase(it) : std::next(it);
        for (auto& [k, r] : rows) {
            if (r.left > R)
                r.left -= w;
            if (r.right > R)
                r.right -= w;
        }
    }

    void Empty(int id) {
        int L = rows[id].left, R = rows[id].right;
        for (auto it = rows.begin(); it != rows.end();)
            it = it->second.left > L && it->second.right < R ? rows.erase(it) : std::next(it);
        rows[id].right = L + 1;
    }

    std::set<int> DeletedIds() const {
        std::set<int> ids;
        auto d = FirstOfType(ntDeletedItems);
        if (!d)
            return ids;
        const ModelRow& D = rows.at(*d);
        for (const auto& [id, r] : rows)
            if (r.left > D.left && r.right < D.right)
                ids.insert(id);
        return ids;
    }
};

// The shape of a random forest: types and nesting only.
struct Sketch {
    TBRNodeType type = ntFeed;
    std::vector<Sketch> children;
};

// The forest of new nodes for a sketch, named after the step.
std::vector<TBRNewNode> NodesOf(const std::vector<Sketch>& sketch, const std::string& name) {
    std::vector<TBRNewNode> forest;
    for (const Sketch& s : sketch)
        forest.push_back(
            {MakeNewNode(name + "." + std::to_string(forest.size()), s.type, "", "", ""),
             NodesOf(s.children, name + "." + std::to_string(forest.size()))});
    return forest;
}

// Types and relative ranges of a sketch's nodes in document order, numbered from `counter`.
void Number(const std::vector<Sketch>& sketch, int& counter, std::vector<TreeModel::NewRow>& out) {
    for (const Sketch& s : sketch) {
        size_t self = out.size();
        out.push_back({-1, s.type, counter++, 0});
        Number(s.children, counter, out);
        out[self].right = counter++;
    }
}

class TreeRandomTest : public StoreTest {
protected:
    TreeModel LoadModel() {
        TreeModel m;
        Statement q = Db().Prepare("SELECT Id, Type, LI, RI FROM Feed");
        while (q.Step())
            m.rows[static_cast<int>(q.Int(0))] = {
                NodeTypeOfCode(q.Int(1)), static_cast<int>(q.Int(2)), static_cast<int>(q.Int(3))};
        return m;
    }
    std::set<int> FlaggedIds() {
        std::set<int> ids;
        Statement q = Db().Prepare("SELECT Id FROM Feed WHERE IsDeleted = True");
        while (q.Step())
            ids.insert(static_cast<int>(q.Int(0)));
        return ids;
    }
};

TEST_F(TreeRandomTest, MixedOperationsKeepTheNestedSetAndMatchTheModel) {
    std::mt19937 random(20050302);
    TreeModel model = LoadModel();
    auto pick = [&](const std::vector<int>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    };
    auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(1, 100)(random) <= percent;
    };
    auto ids = [&](auto keep) {
        std::vector<int> out;
        for (const auto& [id, r] : model.rows)
            if (keep(id, r))
                out.push_back(id);
        return out;
    };
    auto containers = [&] {
        return ids([](int, const ModelRow& r) {
            return r.type == ntFolder || r.type == ntFeeds || r.type == ntItems ||
                   r.type == ntDeletedItems || r.type == ntNewsbox;
        });
    };
    auto userNodes = [&] {
        return ids([](int, const ModelRow& r) { return r.type == ntFeed || r.type == ntFolder; });
    };

    // Up to four nodes per level, folders nesting up to three levels down; sometimes empty.
    auto sketch = [&](auto& self, int depth) -> std::vector<Sketch> {
        std::vector<Sketch> level(std::uniform_int_distribution<size_t>(0, 4)(random));
        for (Sketch& s : level) {
            s.type = chance(40) ? ntFolder : ntFeed;
            if (s.type == ntFolder && depth < 3 && chance(60))
                s.children = self(self, depth + 1);
        }
        return level;
    };

    int moves = 0, adds = 0, bulks = 0, deletes = 0, permanent = 0, empties = 0;
    const int kOperations = 3000;
    for (int step = 0; step < kOperations; ++step) {
        int op = std::uniform_int_distribution<int>(0, 99)(random);
        std::string what;
        if (op < 25 || userNodes().size() < 3) {
            // Add, mostly under a named parent, sometimes where a focused node puts it.
            TBRNodeType type = chance(30) ? ntFolder : ntFeed;
            TAddNodeOptions options;
            std::vector<int> all = ids([](int, const ModelRow&) { return true; });
            std::optional<TBRPlacement> placement;
            if (chance(70)) {
                options.targetNodeId = pick(containers());
                placement = TBRPlacement{options.targetNodeId, amLastChild};
            } else {
                options.focusedNodeId = pick(all);
                auto feeds = model.FirstOfType(ntFeeds);
                placement = PlaceNewNode(options.focusedNodeId,
                                         model.rows[options.focusedNodeId].type, feeds, type);
            }
            auto node = AddNode("node " + std::to_string(step), type, "", "", "", options);
            ASSERT_TRUE(node);
            int left = model.MaxRight() + 1;
            model.rows[node->id] = {type, left, left + 1};
            if (placement)
                model.Move(node->id, placement->targetId, placement->mode);
            what = "add";
            ++adds;
        } else if (op < 35) {
            // A forest under any container, Deleted Items and the root included.
            int parent = pick(containers());
            std::vector<Sketch> shape = sketch(sketch, 0);
            std::vector<TBRNewNode> forest = NodesOf(shape, "bulk " + std::to_string(step));
            std::vector<int> added;
            if (chance(50)) {
                Transaction outer(Db());
                added = AddSubtree(parent, forest);
                outer.Commit();
            } else {
                added = AddSubtree(parent, forest);
            }
            std::vector<TreeModel::NewRow> rows;
            int counter = 0;
            Number(shape, counter, rows);
            ASSERT_EQ(added.size(), rows.size()) << "step " << step;
            for (size_t k = 0; k < rows.size(); ++k)
                rows[k].id = added[k];
            model.AddForest(parent, rows);
            what = "bulk of " + std::to_string(rows.size()) + " under " + std::to_string(parent);
            ++bulks;
        } else if (op < 75) {
            // Moves of feeds and folders, now and then of any node, to any place.
            std::vector<int> all = ids([](int, const ModelRow&) { return true; });
            int node = chance(95) ? pick(userNodes()) : pick(all);
            int target = pick(all);
            int mode = std::uniform_int_distribution<int>(1, 4)(random);
            MoveNode(node, target, mode);
            model.Move(node, target, mode);
            UpdateDeletedFlags();
            what = "move " + std::to_string(node) + " to " + std::to_string(target) + " mode " +
                   std::to_string(mode);
            ++moves;
        } else if (op < 93) {
            // Delete one or two nodes, answering the question at random.
            std::vector<int> chosen{pick(userNodes())};
            if (chance(30))
                chosen.push_back(pick(userNodes()));
            bool yes = chance(50);
            DeleteNodes(chosen, [&](const std::string&) { return yes; });
            auto d = model.FirstOfType(ntDeletedItems);
            for (int id : chosen) {
                if (!d || !model.rows.count(id) || IsSpecialNode(model.rows[id].type))
                    continue;
                auto parent = model.Parent(id);
                if (parent && *parent == *d) {
                    if (yes) {
                        model.DeleteSubtree(id);
                        ++permanent;
                    }
                } else {
                    model.Move(id, *d, amFirstChild);
                }
            }
            what = "delete";
            ++deletes;
        } else if (op < 97) {
            int node = pick(userNodes());
            DeleteSubtree(node);
            model.DeleteSubtree(node);
            what = "delete subtree";
            ++permanent;
        } else {
            if (auto d = model.FirstOfType(ntDeletedItems)) {
                EmptyFolder(*d);
                model.Empty(*d);
            }
            what = "empty";
            ++empties;
        }

        TreeModel stored = LoadModel();
        std::map<int, std::pair<int, int>> storedRanges, modelRanges;
        std::map<int, TBRNodeType> storedTypes, modelTypes;
        for (const auto& [id, r] : stored.rows) {
            storedRanges[id] = {r.left, r.right};
            storedTypes[id] = r.type;
        }
        for (const auto& [id, r] : model.rows) {
            modelRanges[id] = {r.left, r.right};
            modelTypes[id] = r.type;
        }
        ASSERT_EQ(storedRanges, modelRanges) << "step " << step << ": " << what;
        ASSERT_EQ(storedTypes, modelTypes) << "step " << step << ": " << what;
        std::string fault = NestedSetFault(storedRanges);
        ASSERT_TRUE(fault.empty()) << "step " << step << ": " << what << ": " << fault;
        ASSERT_EQ(FlaggedIds(), model.DeletedIds()) << "step " << step << ": " << what;
    }
    // The mix really exercised every operation.
    EXPECT_GT(moves, 1000);
    EXPECT_GT(adds, 500);
    EXPECT_GT(bulks, 200);
    EXPECT_GT(deletes, 300);
    EXPECT_GT(permanent, 100);
    EXPECT_GT(empties, 20);
}

} // namespace
