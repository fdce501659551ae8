#include "rules/BRRuleNeedles.h"

#include "rules/BRRuleText.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <stdexcept>

namespace brontle {

namespace {

// The byte as the quick pass reads it: ASCII letters in lower case, as folding leaves them; 0 for
// the bytes a run of a phrase never holds (blanks, which collapsing changes, bytes of other
// characters, which folding changes, and NUL), so that no key read across them can match.
constexpr std::array<std::uint8_t, 256> kQuadByte = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 1; c < 0x80; ++c)
        table[c] = static_cast<std::uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'})
        table[c] = 0;
    return table;
}();

constexpr int kQuadHashBits = 16;

std::uint32_t QuadHash(std::uint32_t key) {
    return (key * 0x9E3779B1u) >> (32 - kQuadHashBits);
}

} // namespace

// An automaton in the manner of Aho and Corasick, made complete: every state has a move for every
// column, so the search reads each byte with one table look-up and never falls back.
TRuleNeedles::TRuleNeedles(const std::vector<std::string>& needles) : needleCount_(needles.size()) {
    // Columns for the bytes the phrases use, in order of first use.
    for (const auto& needle : needles)
        for (char c : needle) {
            auto& column = columnOf_[static_cast<unsigned char>(c)];
            if (column == 0)
                column = static_cast<std::uint8_t>(columns_++);
        }
    std::size_t totalBytes = 0;
    for (const auto& needle : needles)
        totalBytes += needle.size();
    if ((totalBytes + 1) * columns_ >= kHasOutput)
        throw std::length_error("too many rule phrases");

    // The trie: state numbers here, turned into row starts at the end.
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> child(columns_, kNone);
    std::vector<std::vector<std::uint32_t>> ends(1);
    for (std::size_t n = 0; n < needles.size(); ++n) {
        if (needles[n].empty()) {
            empty_.push_back(static_cast<std::uint32_t>(n));
            continue;
        }
        std::uint32_t state = 0;
        for (char c : needles[n]) {
            const std::size_t at = state * columns_ + columnOf_[static_cast<unsigned char>(c)];
            if (child[at] == kNone) {
                child[at] = static_cast<std::uint32_t>(ends.size());
                ends.emplace_back();
                child.resize(child.size() + columns_, kNone);
            }
            state = child[at];
        }
        ends[state].push_back(static_cast<std::uint32_t>(n));
    }

    // Breadth first: a state's fallback is shorter than the state, so it is complete before the
    // state's missing moves are borrowed from it.
    const std::size_t states = ends.size();
    std::vector<std::uint32_t> fallback(states, 0);
    std::deque<std::uint32_t> queue;
    for (std::uint32_t column = 0; column < columns_; ++column) {
        std::uint32_t& move = child[column];
        if (move == kNone) {
            move = 0;
        } else {
            fallback[move] = 0;
            queue.push_back(move);
        }
    }
    while (!queue.empty()) {
        const std::uint32_t state = queue.front();
        queue.pop_front();
        const std::vector<std::uint32_t>& inherited = ends[fallback[state]];
        ends[state].insert(ends[state].end(), inherited.begin(), inherited.end());
        for (std::uint32_t column = 0; column < columns_; ++column) {
            std::uint32_t& move = child[state * columns_ + column];
            const std::uint32_t borrowed = child[fallback[state] * columns_ + column];
            if (move == kNone) {
                move = borrowed;
            } else {
                fallback[move] = borrowed;
                queue.push_back(move);
            }
        }
    }

    next_.resize(states * columns_);
    for (std::size_t at = 0; at < next_.size(); ++at) {
        const std::uint32_t target = child[at];
        next_[at] = target * columns_ | (ends[target].empty() ? 0 : kHasOutput);
    }
    outputBegin_.reserve(states + 1);
    for (const auto& list : ends) {
        outputBegin_.push_back(static_cast<std::uint32_t>(outputs_.size()));
        outputs_.insert(outputs_.end(), list.begin(), list.end());
    }
    outputBegin_.push_back(static_cast<std::uint32_t>(outputs_.size()));

    // The four-byte runs of the phrases for the quick pass.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> quads;
    quadsOf_.resize(needles.size());
    for (std::size_t n = 0; n < needles.size(); ++n) {
        const std::string& needle = needles[n];
        if (needle.empty())
            continue;
        for (std::size_t at = 0; at + 4 <= needle.size(); ++at) {
            std::uint32_t key = 0;
            bool plain = true;
            for (std::size_t k = at; k < at + 4; ++k) {
                const auto byte = static_cast<unsigned char>(needle[k]);
                plain = plain && kQuadByte[byte] == byte && byte != 0;
                key = key << 8 | byte;
            }
            if (!plain)
                continue;
            auto known = std::find_if(quads.begin(), quads.end(),
                                      [key](const auto& quad) { return quad.first == key; });
            std::uint32_t id = 0;
            if (known == quads.end()) {
                id = static_cast<std::uint32_t>(quads.size());
                quads.emplace_back(key, id);
            } else {
                id = known->second;
            }
            quadsOf_[n].push_back(id);
        }
        if (quadsOf_[n].empty()) {
            // A phrase without a run of four plain bytes: the quick pass cannot rule it out.
            quadsOf_.clear();
            return;
        }
    }
    std::sort(quads.begin(), quads.end());
    quads_ = std::move(quads);
    quadBits_.assign((std::size_t{1} << kQuadHashBits) / 64, 0);
    for (const auto& [key, id] : quads_) {
        const std::uint32_t hash = QuadHash(key);
        quadBits_[hash / 64] |= std::uint64_t{1} << (hash % 64);
    }
}

// The quick pass: which four-byte runs of the phrases went by.
class TRuleNeedles::TQuadScan {
public:
    explicit TQuadScan(const TRuleNeedles& needles)
        : needles_(needles), bits_(needles.quadBits_.data()), seen_(needles.quads_.size(), 0) {}

    // Read for every byte of a description. The key is the caller's, kept in a register; the
    // table look-up for a run that some phrase has stays out of the way of the common case, a run
    // that none has.
    void Feed(std::uint32_t& key, char c) {
        key = key << 8 | kQuadByte[static_cast<unsigned char>(c)];
        const std::uint32_t hash = QuadHash(key);
        if (bits_[hash / 64] >> (hash % 64) & 1) [[unlikely]]
            Record(key);
    }

    // Whether every run of some phrase went by.
    bool SomePhraseWhole() const {
        for (const auto& runs : needles_.quadsOf_) {
            if (runs.empty())
                continue; // an empty phrase, found in every text anyway
            if (std::all_of(runs.begin(), runs.end(), [&](std::uint32_t id) { return seen_[id]; }))
                return true;
        }
        return false;
    }

private:
    [[gnu::noinline]] void Record(std::uint32_t key) {
        const auto& quads = needles_.quads_;
        auto found = std::lower_bound(quads.begin(), quads.end(), std::make_pair(key, 0u));
        if (found != quads.end() && found->first == key)
            seen_[found->second] = 1;
    }

    const TRuleNeedles& needles_;
    const std::uint64_t* bits_;
    std::vector<char> seen_;
};

bool TRuleNeedles::MayHoldAny(std::string_view text) const {
    if (quadBits_.empty())
        return true;
    TQuadScan scan(*this);
    std::uint32_t key = 0;
    for (char c : text)
        scan.Feed(key, c);
    return scan.SomePhraseWhole();
}

bool TRuleNeedles::MayOccurInMarkup(std::string_view html, const TReferenceDecoder& decode) const {
    if (quadBits_.empty())
        return true;
    TQuadScan scan(*this);
    std::uint32_t key = 0;
    constexpr std::size_t kLongestReference = 10; // from "&" to ";"
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '&') [[unlikely]] {
            const std::size_t end = html.substr(i, kLongestReference + 1).find(';');
            if (end != std::string_view::npos) {
                const std::string_view reference = html.substr(i, end + 1);
                // A name without "&" or "<" stands for something exactly when its text differs
                // from it; with them it is no reference, and they are read as they come.
                if (reference.substr(1).find_first_of("&<") == std::string_view::npos) {
                    const std::string_view meant = decode(reference);
                    if (meant != reference) {
                        for (char m : meant)
                            scan.Feed(key, m);
                        i += end;
                        continue;
                    }
                }
            }
        }
        scan.Feed(key, c);
    }
    return scan.SomePhraseWhole();
}

std::vector<char> TRuleNeedles::NoneFound() const {
    std::vector<char> found(needleCount_, 0);
    for (std::uint32_t n : empty_)
        found[n] = 1;
    return found;
}

std::vector<char> TRuleNeedles::FindInFolded(std::string_view text) const {
    std::vector<char> found = NoneFound();
    std::size_t missing = needleCount_ - empty_.size();
    if (missing == 0 || next_.empty() || !MayHoldAny(text))
        return found;
    std::uint32_t row = 0;
    ForEachFoldedCollapsedByte(text, [&](char c) {
        const std::uint32_t move = next_[row + columnOf_[static_cast<unsigned char>(c)]];
        row = move & ~kHasOutput;
        if (!(move & kHasOutput))
            return true;
        const std::uint32_t state = row / columns_;
        for (std::uint32_t i = outputBegin_[state]; i < outputBegin_[state + 1]; ++i)
            if (!found[outputs_[i]]) {
                found[outputs_[i]] = 1;
                --missing;
            }
        return missing > 0;
    });
    return found;
}

} // namespace brontle
