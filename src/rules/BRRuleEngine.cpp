/*
 * Runs compiled rules over items. TCompiledCondition prepares one condition (folded value,
 * compiled pattern or day count) and tests it against a TRuleSubject. TRuleSubject works out each
 * field's text lazily and caches it, sharing one description buffer between the stripped and
 * folded forms. TRuleSet keeps the enabled, sound rules and records which fields and scope nodes
 * they use. It gathers every case-ignoring "contains"/"notContains" on the description into one
 * TRuleNeedles searched in a single pass, and Judge applies the actions of matching rules in order
 * until a stop. A subject's caches assume its item's fields stay as they were for the whole
 * judgement.
 */
#include "rules/BRRuleEngine.h"

#include "rules/BRRuleNeedles.h"
#include "rules/BRRuleText.h"
#include "store/BRFullText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace brontle {

// One condition ready to run: the value folded when case is ignored, the regular expression
// compiled once.
class TCompiledCondition {
public:
    // The value is folded here so that each test compares against an already folded text. The
    // regular expression, by contrast, is compiled from the value as written, with Caseless added
    // when case is ignored.
    explicit TCompiledCondition(const TRuleCondition& condition)
        : field_(condition.field), op_(condition.op), caseSensitive_(condition.caseSensitive),
          value_(std::make_unique<std::string>(
              condition.caseSensitive ? condition.value : RuleFold(condition.value))) {
        if (field_ == TRuleField::AgeDays) {
            // Parse errors are not checked, because RuleFault has already required a whole number
            // before a rule is compiled.
            std::from_chars(value_->data(), value_->data() + value_->size(), days_);
        } else if (op_ == TRuleOperator::Matches) {
            TRegexOptions options{TRegexOption::Utf8};
            if (!caseSensitive_)
                options.Include(TRegexOption::Caseless);
            regex_ = RegexCreate(condition.value, options);
        }
    }

    // A condition the rule set's phrase search answers: the description contains (or does not
    // contain) the value whatever its case.
    bool SearchesDescriptionPhrase() const {
        // These conditions are answered by the rule set's shared phrase search once
        // UsePhraseSearch is called. All other conditions search the text themselves.
        return field_ == TRuleField::Description && !caseSensitive_ &&
               (op_ == TRuleOperator::Contains || op_ == TRuleOperator::NotContains);
    }
    const std::string& Value() const { return *value_; }
    // `index` is the phrase's position in the needles that the set built, which matches this
    // condition's position among all searching conditions.
    void UsePhraseSearch(const TRuleNeedles* needles, std::size_t index) {
        needles_ = needles;
        needleIndex_ = index;
    }

    bool Holds(TRuleSubject& subject) const {
        // The phrase search, once set up, replaces the text search entirely for this condition.
        if (needles_) {
            const bool found = subject.DescriptionHas(*needles_, needleIndex_);
            return op_ == TRuleOperator::NotContains ? !found : found;
        }
        if (field_ == TRuleField::AgeDays) {
            const long long age = subject.AgeDays();
            switch (op_) {
            case TRuleOperator::GreaterThan:
                return age > days_;
            case TRuleOperator::LessThan:
                return age < days_;
            default:
                // Equals is the only other operator RuleFieldTakesOperator allows for the age.
                return age == days_;
            }
        }
        // Regular expressions always see the unfolded text, since Caseless handles case for them.
        // Other operators see the folded text unless case matters.
        std::string_view text = op_ == TRuleOperator::Matches || caseSensitive_
                                    ? subject.Text(field_)
                                    : subject.Folded(field_);
        if (field_ != TRuleField::EnclosureType)
            return HoldsFor(text);
        // Each enclosure's type on its own: "contains" holds when one of them contains the value,
        // "does not contain" when none does.
        const bool negative = op_ == TRuleOperator::NotContains;
        bool any = false;
        std::size_t start = 0;
        // For example, with "audio/mpeg\nvideo/mp4", "contains video" fails on the first line and
        // holds on the second. A trailing newline yields one empty last line, and an empty text
        // tests no line at all.
        while (start <= text.size() && !text.empty()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            if (HoldsPositive(text.substr(start, end - start))) {
                any = true;
                break;
            }
            start = end + 1;
        }
        return negative ? !any : any;
    }

private:
    // Only "does not contain" is negated here; the other operators have no negative form.
    bool HoldsFor(std::string_view text) const {
        return op_ == TRuleOperator::NotContains ? !HoldsPositive(text) : HoldsPositive(text);
    }

    // The operator without its negation ("does not contain" asks "contains").
    bool HoldsPositive(std::string_view text) const {
        switch (op_) {
        case TRuleOperator::Contains:
        case TRuleOperator::NotContains:
            // The C library's search is linear in the worst case and vectorised.
            return memmem(text.data(), text.size(), value_->data(), value_->size()) != nullptr;
        case TRuleOperator::Equals:
            return text == *value_;
        case TRuleOperator::StartsWith:
            return text.starts_with(*value_);
        case TRuleOperator::Matches:
            try {
                return regex_->IsMatch(text);
            } catch (const ERegexException&) {
                // Past the match limits: this text is not taken as a match.
                return false;
            }
        default:
            return false;
        }
    }

    TRuleField field_;
    TRuleOperator op_;
    bool caseSensitive_;
    // Not repeated here: Value() hands out this string to the needles constructor.
    std::unique_ptr<std::string> value_;
    IRegexPtr regex_;
    long long days_ = 0;
    const TRuleNeedles* needles_ = nullptr;
    std::size_t needleIndex_ = 0;
};

// --- Subject
// ---------------------------------------------------------------------------------------

std::string_view TRuleSubject::Text(TRuleField field) {
    switch (field) {
    case TRuleField::Title:
        return fields_.title;
    case TRuleField::Author:
        return fields_.author;
    case TRuleField::Category:
        return fields_.category;
    case TRuleField::Link:
        return fields_.link;
    case TRuleField::Feed:
        return fields_.feedTitle;
    case TRuleField::EnclosureType:
        return fields_.enclosureTypes;
    case TRuleField::Description:
    case TRuleField::Host: {
        // Only the description and the host are derived from the raw fields; they are cached in
        // derived_ at the field's index.
        auto& derived = derived_[static_cast<std::size_t>(field)];
        if (derived)
            return *derived;
        if (field == TRuleField::Description) {
            // A stripped buffer is copied. A buffer that is already folded has lost its case, so
            // the text is stripped again from the raw HTML instead.
            derived = descriptionState_ == TDescriptionState::Stripped
                          ? DescriptionBuffer()
                          : SearchText(fields_.description);
            CollapseBlanksInPlace(*derived);
        } else {
            derived = RuleLinkHost(fields_.link);
        }
        return *derived;
    }
    case TRuleField::AgeDays:
        return {};
    }
    return {};
}

// Returns the cheapest form already made, checking in turn the folded form, then the derived text,
// then the buffer. When nothing exists yet, the markup is stripped into the buffer. Folding and
// collapsing any of these forms gives the same folded text.
std::string_view TRuleSubject::DescriptionToFold() {
    const auto at = static_cast<std::size_t>(TRuleField::Description);
    if (folded_[at])
        return *folded_[at];
    if (derived_[at])
        return *derived_[at];
    std::string& buffer = DescriptionBuffer();
    if (descriptionState_ == TDescriptionState::None) {
        buffer.clear();
        AppendSearchText(buffer, fields_.description);
        descriptionState_ = TDescriptionState::Stripped;
    }
    return buffer;
}

std::string_view TRuleSubject::Folded(TRuleField field) {
    const auto at = static_cast<std::size_t>(field);
    auto& folded = folded_[at];
    if (folded)
        return *folded;
    // The folded description lives in the shared buffer rather than in folded_, which stays empty
    // for it. Repeat calls return the buffer once its state is Folded.
    if (field == TRuleField::Description && !derived_[at]) {
        // The folded text alone, made in place in one pass: a long description is copied once,
        // into the caller's buffer when there is one.
        DescriptionToFold();
        if (descriptionState_ == TDescriptionState::Stripped) {
            FoldAndCollapseInPlace(DescriptionBuffer());
            descriptionState_ = TDescriptionState::Folded;
        }
        return DescriptionBuffer();
    }
    // Every other field is copied once and folded in place, and later calls reuse the copy.
    folded = std::string(Text(field));
    RuleFoldInPlace(*folded);
    return *folded;
}

namespace {

// What a character reference stands for in the description's text, worked out by the text's own
// rules once per thread and reference: a few distinct references recur in every item.
std::string_view MeaningOfReference(std::string_view reference) {
    // When the cache reaches 4096 entries it is emptied whole before the new reference is stored.
    thread_local std::unordered_map<std::string, std::string> known;
    constexpr std::size_t kMostKept = 4096;
    std::string key(reference);
    auto found = known.find(key);
    if (found == known.end()) {
        if (known.size() >= kMostKept)
            known.clear();
        found = known.emplace(key, SearchText(reference)).first;
    }
    return found->second;
}

} // namespace

bool TRuleSubject::DescriptionHas(const TRuleNeedles& needles, std::size_t index) {
    // All phrases are searched for once per subject and needles set. Later indices are answered
    // from found_.
    if (foundFor_ != &needles) {
        const auto at = static_cast<std::size_t>(TRuleField::Description);
        const bool textMade =
            descriptionState_ != TDescriptionState::None || folded_[at] || derived_[at];
        // Most descriptions hold none of the phrases: the markup tells, without its text.
        if (!textMade && !needles.MayOccurInMarkup(fields_.description, MeaningOfReference)) {
            found_ = needles.NoneFound();
        } else {
            // Folding what is folded already, or collapsing what is collapsed, changes nothing:
            // any form of the description made so far will do.
            found_ = needles.FindInFolded(DescriptionToFold());
        }
        foundFor_ = &needles;
    }
    return found_[index] != 0;
}

long long TRuleSubject::AgeDays() {
    // The callback is dropped after its one call, so a date that still comes out as 0 is not
    // parsed again.
    if (fields_.publishedDate == 0 && fields_.readPublishedDate) {
        fields_.publishedDate = (*fields_.readPublishedDate)();
        fields_.readPublishedDate = nullptr;
    }
    // Unknown, negative or future dates count as age 0. Otherwise the age is whole days rounded
    // down: with now 100.7 and published 97.9, the difference 2.8 gives 2.
    if (fields_.publishedDate <= 0 || fields_.publishedDate >= now_)
        return 0;
    return static_cast<long long>(std::floor(now_ - fields_.publishedDate));
}

// --- Rule set
// --------------------------------------------------------------------------------------

TRuleSet::TRuleSet(const std::vector<TRule>& rules) {
    for (const auto& rule : rules) {
        // Disabled rules and any rule with a fault are left out silently, so the set's indices
        // count only the rules kept.
        if (!rule.enabled || RuleFault(rule))
            continue;
        TCompiledRule compiled;
        compiled.rule = rule;
        try {
            for (const auto& condition : rule.conditions) {
                compiled.conditions.push_back(std::make_unique<TCompiledCondition>(condition));
                // fields_ lists each field that some condition reads, once each, in the order
                // first seen.
                if (std::find(fields_.begin(), fields_.end(), condition.field) == fields_.end())
                    fields_.push_back(condition.field);
            }
        } catch (const ERegexException&) {
            continue; // RuleFault compiled it already; a pattern cannot fail the second time
        }
        // The union of all scopes, each node once, is what the caller looks up in the tree.
        hasScopes_ = hasScopes_ || !rule.scope.empty();
        for (int node : rule.scope)
            if (std::find(scopeNodes_.begin(), scopeNodes_.end(), node) == scopeNodes_.end())
                scopeNodes_.push_back(node);
        rules_.push_back(std::move(compiled));
    }
    std::vector<std::string> phrases;
    std::vector<TCompiledCondition*> searching;
    // Phrases are taken in rule order, then condition order. Phrase i in the needles belongs to
    // searching[i], which is how UsePhraseSearch pairs them below.
    for (auto& compiled : rules_)
        for (auto& condition : compiled.conditions)
            if (condition->SearchesDescriptionPhrase()) {
                phrases.push_back(condition->Value());
                searching.push_back(condition.get());
            }
    if (!phrases.empty()) {
        descriptionNeedles_ = std::make_unique<TRuleNeedles>(phrases);
        for (std::size_t i = 0; i < searching.size(); ++i)
            searching[i]->UsePhraseSearch(descriptionNeedles_.get(), i);
    }
}

// Defined here because TCompiledCondition is incomplete in the header, and unique_ptr needs the
// complete type to destroy it.
TRuleSet::~TRuleSet() = default;
TRuleSet::TRuleSet(TRuleSet&&) noexcept = default;
TRuleSet& TRuleSet::operator=(TRuleSet&&) noexcept = default;

bool TRuleSet::NeedsField(TRuleField field) const {
    return std::find(fields_.begin(), fields_.end(), field) != fields_.end();
}

bool TRuleSet::InScope(const TCompiledRule& rule, std::span<const int> ancestors) const {
    // An unscoped rule applies to every feed.
    if (rule.rule.scope.empty())
        return true;
    // Holds when any scope node is the item's node or one above it.
    for (int node : rule.rule.scope)
        if (std::find(ancestors.begin(), ancestors.end(), node) != ancestors.end())
            return true;
    return false;
}

bool TRuleSet::Matches(std::size_t index, TRuleSubject& subject,
                       std::span<const int> ancestors) const {
    const TCompiledRule& rule = rules_[index];
    if (!InScope(rule, ancestors))
        return false;
    // Conditions are tried in order and stop at the first one that decides. Lazy texts needed only
    // by later conditions are then never worked out.
    if (rule.rule.matchAll) {
        for (const auto& condition : rule.conditions)
            if (!condition->Holds(subject))
                return false;
        return true;
    }
    for (const auto& condition : rule.conditions)
        if (condition->Holds(subject))
            return true;
    return false;
}

TRuleJudgement TRuleSet::Judge(TRuleSubject& subject, std::span<const int> ancestors,
                               TRuleItemState start) const {
    TRuleJudgement judgement;
    judgement.state = start;
    // changedBy has one entry per kept rule, and it stays 0 for rules that did not match.
    judgement.changedBy.assign(rules_.size(), 0);
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        if (!Matches(i, subject, ancestors))
            continue;
        const TRuleItemState before = judgement.state;
        bool stop = false;
        // Every action of the rule runs, even after a stop, so [stop, markRead] still marks the
        // item read. The stop takes effect only for the rules that follow.
        for (TRuleAction action : rules_[i].rule.actions) {
            switch (action) {
            case TRuleAction::MarkRead:
                judgement.state.read = true;
                break;
            case TRuleAction::Flag:
                judgement.state.flagged = true;
                break;
            case TRuleAction::Delete:
                judgement.state.deleted = true;
                break;
            case TRuleAction::Alert:
                judgement.alert = true;
                break;
            case TRuleAction::Stop:
                stop = true;
                break;
            }
        }
        // Only read, flagged and deleted count as a change. An alert or a stop alone, or a rule
        // that marks an already-read item read, leaves its entry 0.
        judgement.changedBy[i] = judgement.state != before;
        if (stop)
            break;
    }
    return judgement;
}

} // namespace brontle
