#pragma once
// Many "contains" values looked for in one text at once. The description is the longest text the
// rules read, and a rule set often holds many phrases for it: one pass over the description finds
// them all, where a search per phrase would read it once for each. The pass reads the description
// as folded and collapsed (FoldAndCollapseInPlace) while it goes, so no folded copy is made.
//
// Most descriptions hold none of the phrases, and a quicker pass tells most of those apart first:
// every run of four letters (or other plain ASCII bytes) of a phrase must be somewhere in a text
// that holds the phrase, whatever its case and blanks.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brontle {

class TRuleNeedles {
public:
    TRuleNeedles() = default;
    // The phrases, each looked for byte for byte; the same phrase may be given more than once.
    explicit TRuleNeedles(const std::vector<std::string>& needles);

    std::size_t Size() const { return needleCount_; }

    // For each phrase in the order given: whether it occurs in `text` as FoldAndCollapseInPlace
    // would leave it. An empty phrase occurs in every text.
    std::vector<char> FindInFolded(std::string_view text) const;

    // What a character reference ("&amp;", "&#233;") stands for in the text of markup; the
    // reference itself when it stands for nothing.
    using TReferenceDecoder = std::function<std::string_view(std::string_view reference)>;
    // False only when no phrase but the empty one can occur in the folded text of the markup
    // `html`: its text with tags, comments and scripts as blanks and each character reference (at
    // most ten bytes from "&" to ";") as `decode` says. The markup is read once, its text not made:
    // its tags and scripts are read as if they were text, which can only find more.
    bool MayOccurInMarkup(std::string_view html, const TReferenceDecoder& decode) const;
    // What FindInFolded says of a text that holds none of the phrases but the empty one.
    std::vector<char> NoneFound() const;

private:
    // Each state's transitions come as one row of `columns_` entries; an entry holds the row
    // start of the next state, with kHasOutput set when some phrase ends there.
    static constexpr std::uint32_t kHasOutput = 0x80000000u;
    // Bytes that occur in no phrase share column 0.
    std::array<std::uint8_t, 256> columnOf_{};
    std::uint32_t columns_ = 1;
    std::vector<std::uint32_t> next_;
    // The phrases that end in each state (by row start / columns_), their own and those of every
    // shorter suffix.
    std::vector<std::uint32_t> outputBegin_;
    std::vector<std::uint32_t> outputs_;
    std::vector<std::uint32_t> empty_; // phrases found in every text
    std::size_t needleCount_ = 0;

    // Whether some phrase could be in the text, by the four-byte runs of the phrases. False only
    // when none can.
    bool MayHoldAny(std::string_view text) const;
    class TQuadScan;
    // The runs, each as the pass's key (its bytes in order, the first highest), sorted, with
    // its number; a bit for each key's hash; the runs of each phrase by number. Empty when some
    // phrase has no such run.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> quads_;
    std::vector<std::uint64_t> quadBits_;
    std::vector<std::vector<std::uint32_t>> quadsOf_;
    std::uint32_t quadCount_ = 0;
};

} // namespace brontle
