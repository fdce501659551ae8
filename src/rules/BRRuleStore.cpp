/*
 * Keeps the rules in table Rule, one row each with a position, a revision, a name, an enabled flag
 * and a JSON definition. Reads turn rows into TRule through ReadRuleDefinition and RuleFault and
 * drop any row that fails either one. Writes check RuleFault before touching the table, run in a
 * transaction each, and give every row they change kNextRevision. That is what lets
 * ReadRuleSetRevision notice the change. Positions count from 1, and a new rule takes the place
 * after the highest one.
 */
#include "rules/BRRuleStore.h"

#include "rules/BRRuleJson.h"

#include <algorithm>

namespace brontle {

namespace {

// Each change takes a revision above every one in the table: a rule's revision only ever rises.
constexpr const char* kNextRevision = "(SELECT COALESCE(MAX(Revision), 0) + 1 FROM Rule)";

// The row's columns must come in the order Id, Name, Enabled, Definition, as both SELECTs below
// write them. A definition that throws or fails RuleFault gives nullopt, so LoadRules skips the
// row and LoadRule answers as it would for a missing id.
std::optional<TRule> RuleFromRow(const Statement& row) {
    TRule rule;
    rule.id = static_cast<int>(row.Int(0));
    rule.name = row.Text(1);
    rule.enabled = row.Bool(2);
    try {
        ReadRuleDefinition(row.Text(3), rule);
    } catch (const ERuleFileError&) {
        return std::nullopt;
    }
    if (RuleFault(rule))
        return std::nullopt;
    return rule;
}

// place counts from 1. The third rule, named X, with a fault in its scope field gives "rule 3
// ("X"), scope: message".
void ThrowIfFaulty(const TRule& rule, std::size_t place) {
    if (auto fault = RuleFault(rule))
        throw ERuleFileError("rule " + std::to_string(place) + " (\"" + rule.name + "\"), " +
                             fault->field + ": " + fault->message);
}

// Position and revision are both worked out inside the INSERT as the highest value plus one, so on
// an empty table both become 1.
int InsertRule(const TRule& rule, Connection& connection) {
    connection
        .Cached(std::string("INSERT INTO Rule (Position, Revision, Name, Enabled, Definition) "
                            "VALUES ((SELECT COALESCE(MAX(Position), 0) + 1 FROM Rule), ") +
                kNextRevision + ", :Name, :Enabled, :Definition)")
        .Bind("Name", rule.name)
        .Bind("Enabled", rule.enabled ? 1 : 0)
        .Bind("Definition", RuleDefinitionJson(rule))
        .Execute();
    return static_cast<int>(connection.LastInsertId());
}

} // namespace

std::vector<TRule> LoadRules(Connection& connection) {
    std::vector<TRule> rules;
    Statement q =
        connection.Cached("SELECT Id, Name, Enabled, Definition FROM Rule ORDER BY Position, Id");
    while (q.Step())
        if (auto rule = RuleFromRow(q))
            rules.push_back(std::move(*rule));
    return rules;
}

std::optional<TRule> LoadRule(int id, Connection& connection) {
    Statement q =
        connection.Cached("SELECT Id, Name, Enabled, Definition FROM Rule WHERE Id = :Id");
    q.Bind("Id", id);
    if (!q.Step())
        return std::nullopt;
    return RuleFromRow(q);
}

void AddRules(std::vector<TRule>& rules, Connection& connection) {
    // Every rule is checked before the transaction opens. A faulty rule anywhere in the list
    // therefore inserts nothing and sets no id.
    for (std::size_t i = 0; i < rules.size(); ++i)
        ThrowIfFaulty(rules[i], i + 1);
    Transaction transaction(connection);
    // Each insert takes the next position, so the rules keep their order in the vector, and their
    // ids are written back into the caller's vector.
    for (auto& rule : rules)
        rule.id = InsertRule(rule, connection);
    transaction.Commit();
}

int AddRule(TRule rule, Connection& connection) {
    std::vector<TRule> one{std::move(rule)};
    AddRules(one, connection);
    return one.front().id;
}

bool UpdateRule(const TRule& rule, Connection& connection) {
    // The revision rises even when the name, flag and definition are unchanged. An id with no row
    // changes 0 rows and the call returns false.
    ThrowIfFaulty(rule, 1);
    Transaction transaction(connection);
    const int changed =
        connection
            .Cached(std::string("UPDATE Rule SET Name = :Name, Enabled = :Enabled, Definition = "
                                ":Definition, Revision = ") +
                    kNextRevision + " WHERE Id = :Id")
            .Bind("Name", rule.name)
            .Bind("Enabled", rule.enabled ? 1 : 0)
            .Bind("Definition", RuleDefinitionJson(rule))
            .Bind("Id", rule.id)
            .Execute();
    transaction.Commit();
    return changed == 1;
}

bool SetRuleEnabled(int id, bool enabled, Connection& connection) {
    Transaction transaction(connection);
    const int changed = connection
                            .Cached(std::string("UPDATE Rule SET Enabled = :Enabled, Revision = ") +
                                    kNextRevision + " WHERE Id = :Id")
                            .Bind("Enabled", enabled ? 1 : 0)
                            .Bind("Id", id)
                            .Execute();
    transaction.Commit();
    return changed == 1;
}

bool RemoveRule(int id, Connection& connection) {
    Transaction transaction(connection);
    const int changed =
        connection.Cached("DELETE FROM Rule WHERE Id = :Id").Bind("Id", id).Execute();
    transaction.Commit();
    return changed == 1;
}

void SetRuleOrder(const std::vector<int>& ids, Connection& connection) {
    Transaction transaction(connection);
    // The listed ids come first, then every other rule in its current order. With rules 1, 2 and 5
    // at positions 1 to 3, the list {5, 2} gives 5, 2, 1 at positions 1, 2, 3. A listed id with no
    // row still uses up a position number, but its UPDATE changes nothing.
    std::vector<int> order = ids;
    {
        Statement rest = connection.Cached("SELECT Id FROM Rule ORDER BY Position, Id");
        while (rest.Step()) {
            const int id = static_cast<int>(rest.Int(0));
            if (std::find(order.begin(), order.end(), id) == order.end())
                order.push_back(id);
        }
    }
    // The Position <> :Position test leaves rules already in place alone, so only moved rules get
    // a new revision. A reorder that moves nothing leaves ReadRuleSetRevision as it was.
    for (std::size_t i = 0; i < order.size(); ++i)
        connection
            .Cached(std::string("UPDATE Rule SET Position = :Position, Revision = ") +
                    kNextRevision + " WHERE Id = :Id AND Position <> :Position")
            .Bind("Position", static_cast<std::int64_t>(i + 1))
            .Bind("Id", order[i])
            .Execute();
    transaction.Commit();
}

std::string ReadRuleSetRevision(Connection& connection) {
    // Read before every refreshed document, so three numbers rather than a list of every rule.
    Statement q = connection.Cached(
        "SELECT COUNT(*) || ':' || COALESCE(MAX(Id), 0) || ':' || COALESCE(MAX(Revision), 0) "
        "FROM Rule");
    // Three rules with highest id 7 and highest revision 12 give "3:7:12". An empty table gives
    // "0:0:0".
    std::string revision = q.Step() ? q.Text(0) : std::string();
    q.Reset();
    return revision;
}

} // namespace brontle
