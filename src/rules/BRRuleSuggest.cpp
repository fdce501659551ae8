#include "rules/BRRuleSuggest.h"

#include <algorithm>
#include <cctype>

namespace brontle {

namespace {

// Words worth looking for: the title's first few words of four or more characters, which leave
// out articles and other small words that most titles share.
constexpr std::size_t kTitleWords = 3;
constexpr std::size_t kShortestWord = 4;

std::vector<std::string> TitleWords(const std::string& title) {
    std::vector<std::string> words;
    std::string word;
    auto take = [&] {
        if (word.size() >= kShortestWord && words.size() < kTitleWords)
            words.push_back(word);
        word.clear();
    };
    for (char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of multi-byte characters belong to words; ASCII punctuation and blanks do not.
        if (byte >= 0x80 || std::isalnum(byte))
            word.push_back(c);
        else
            take();
    }
    take();
    return words;
}

} // namespace

std::optional<TRule> RuleFromItem(int itemId, Connection& connection) {
    Statement q = connection.Prepare(
        "SELECT i.Title, i.Author, f.Id, CASE WHEN f.UserEditedTitle IS NULL OR "
        "f.UserEditedTitle = '' THEN f.Title ELSE f.UserEditedTitle END FROM FeedItem AS i JOIN "
        "Feed AS f ON f.Id = CASE WHEN i.OriginalFeedId > 0 THEN i.OriginalFeedId ELSE i.FeedId "
        "END WHERE i.Id = :Id");
    q.Bind("Id", itemId);
    if (!q.Step())
        return std::nullopt;
    const std::string title = q.Text(0), author = q.Text(1), feedTitle = q.Text(3);
    TRule rule;
    std::size_t cut = std::min<std::size_t>(title.size(), 60);
    while (cut > 0 && cut < title.size() && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80)
        --cut; // never inside a character
    rule.name = "Items like \"" + title.substr(0, cut) + (cut < title.size() ? "...\"" : "\"");
    rule.scope = {static_cast<int>(q.Int(2))};
    for (const auto& word : TitleWords(title))
        rule.conditions.push_back({TRuleField::Title, TRuleOperator::Contains, word, false});
    if (!author.empty())
        rule.conditions.push_back({TRuleField::Author, TRuleOperator::Equals, author, false});
    if (rule.conditions.empty())
        rule.conditions.push_back({TRuleField::Feed, TRuleOperator::Equals, feedTitle, false});
    rule.actions = {TRuleAction::Flag};
    return rule;
}

} // namespace brontle
