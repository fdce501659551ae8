#pragma once
// Rules compiled for a run over many items: each regular expression and search pattern is made
// once, when the set is built, and the set is then shared read-only by every thread of a
// refresh. Judging an item never raises and never hangs: a regular expression that exceeds the
// match limits of the regex layer on some text counts as not matching that text.
#include "common/PCRE.h"
#include "rules/BRRule.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

// The parts of an item the conditions look at. Every view must outlive the subject made from it.
struct TRuleItemFields {
    std::string_view title;
    std::string_view description; // as the feed sent it (HTML)
    std::string_view author;
    std::string_view category;
    std::string_view link;
    std::string_view feedTitle;
    std::string_view enclosureTypes; // one media type a line
    double publishedDate = 0;        // day count; 0 when unknown
    // Works out the published date when it is 0 and a condition asks for the age: reading a date
    // text costs more than most conditions, and the conditions before may already have decided.
    const std::function<double()>* readPublishedDate = nullptr;
};

// Room for the longest text of an item, kept from one item to the next by a caller that judges
// many: the description's text is then made without asking the allocator each time.
struct TRuleScratch {
    std::string description;
};

class TRuleNeedles;

// One item under judgement: the texts the conditions need, worked out once each (the
// description's text, the link's host, their folded forms) and only when a condition asks.
class TRuleSubject {
public:
    TRuleSubject(const TRuleItemFields& fields, double now, TRuleScratch* scratch = nullptr)
        : fields_(fields), now_(now), scratch_(scratch) {}

    // The field's text as the conditions see it (description without markup, host of the link).
    std::string_view Text(TRuleField field);
    // The same folded for comparisons that ignore case.
    std::string_view Folded(TRuleField field);
    // Whole days since publication; 0 for an unknown date or one in the future.
    long long AgeDays();
    // Whether phrase `index` of `needles` occurs in the folded description; every phrase of the
    // set is looked for in the same pass, the first time one is asked for.
    bool DescriptionHas(const TRuleNeedles& needles, std::size_t index);

private:
    // The description's text in the buffer, as far as it has been worked out.
    enum class TDescriptionState { None, Stripped, Folded };
    std::string& DescriptionBuffer() { return scratch_ ? scratch_->description : ownDescription_; }
    // A text of the description that folding and collapsing turns into its folded text.
    std::string_view DescriptionToFold();

    static constexpr std::size_t kFields = 9;
    TRuleItemFields fields_;
    double now_;
    TRuleScratch* scratch_;
    std::string ownDescription_; // the buffer when the caller gives none
    TDescriptionState descriptionState_ = TDescriptionState::None;
    std::array<std::optional<std::string>, kFields> derived_;
    std::array<std::optional<std::string>, kFields> folded_;
    const TRuleNeedles* foundFor_ = nullptr;
    std::vector<char> found_;
};

// What the rules leave of an item: its state after every rule that matched.
struct TRuleItemState {
    bool read = false;
    bool flagged = false;
    bool deleted = false;
    friend bool operator==(const TRuleItemState&, const TRuleItemState&) = default;
};

struct TRuleJudgement {
    TRuleItemState state;
    bool alert = false;
    // For each rule of the set (in its order): whether it changed the item's state.
    std::vector<char> changedBy;
};

class TCompiledCondition;

class TRuleSet {
public:
    // The enabled rules among `rules`, in their order. A rule that does not pass RuleFault is
    // left out.
    explicit TRuleSet(const std::vector<TRule>& rules);
    ~TRuleSet();
    TRuleSet(TRuleSet&&) noexcept;
    TRuleSet& operator=(TRuleSet&&) noexcept;

    bool Empty() const { return rules_.empty(); }
    std::size_t Size() const { return rules_.size(); }
    const TRule& Rule(std::size_t index) const { return rules_[index].rule; }
    // Whether any rule is limited to part of the tree: only then must the caller find the
    // item's place in the tree.
    bool HasScopes() const { return hasScopes_; }
    // Whether any condition looks at the field: a caller can leave out what nobody reads.
    bool NeedsField(TRuleField field) const;
    // Every node some rule is limited to, each once: whether an item lies under them is all
    // that the scopes ask of its place in the tree.
    const std::vector<int>& ScopeNodes() const { return scopeNodes_; }

    // Runs the rules in order over an item that starts in `start`, whose node (feed or folder)
    // and every node above it are `ancestors` (read by scoped rules only; the scope nodes among
    // them are enough).
    TRuleJudgement Judge(TRuleSubject& subject, std::span<const int> ancestors,
                         TRuleItemState start) const;
    // Whether rule `index` is in scope and its conditions hold, whatever it would do.
    bool Matches(std::size_t index, TRuleSubject& subject, std::span<const int> ancestors) const;

private:
    struct TCompiledRule {
        TRule rule;
        std::vector<std::unique_ptr<TCompiledCondition>> conditions;
    };
    bool InScope(const TCompiledRule& rule, std::span<const int> ancestors) const;

    std::vector<TCompiledRule> rules_;
    bool hasScopes_ = false;
    std::vector<TRuleField> fields_;
    std::vector<int> scopeNodes_;
    // The phrases of every "contains" and "does not contain" on the description that ignores
    // case, looked for together.
    std::unique_ptr<TRuleNeedles> descriptionNeedles_;
};

} // namespace brontle
