#pragma once
// Rewrites the link, image and embed references of an HTML fragment so that relative addresses
// point to the feed's web site instead of the local page file the fragment is shown in.
#include "common/BRUri.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brontle {

// One fixer serves one item's description and comments, on one thread at a time.
class TBRRelativeHtmlFixer {
public:
    // A base that cannot be parsed leaves the fixer without a base; it then changes nothing.
    explicit TBRRelativeHtmlFixer(std::string_view baseAddress);

    // Resolves every href of "a" and src of "img" and "embed", quoted or not, against the base.
    // Quotes and the rest of each tag stay exactly as they were. A reference that cannot be
    // resolved (no usable base, a base without protocol, an unparsable reference) stays as it
    // is; Fix itself never raises for bad input. Raises ERegexException only when the
    // regular-expression layer fails.
    std::string Fix(std::string_view html) const;

    bool HasBase() const { return base_.has_value(); }

private:
    // Returns the resolved address, or nothing when there is none to give.
    std::optional<std::string> Resolve(const std::string& reference) const;

    std::optional<TBRUri> base_;
    // base_ written out once, as every reference is resolved against it.
    std::optional<std::string> baseText_;
    // baseText_ parsed as resolving needs it, once for every reference.
    std::optional<TBRUri> preparedBase_;
    // References resolved so far: a comment often links where the item or another comment
    // does. A fixer therefore serves one thread at a time.
    mutable std::unordered_map<std::string, std::optional<std::string>> resolved_;
};

} // namespace brontle
