#include "rules/BRRuleNeedles.h"

#include "rules/BRRuleText.h"

#include <deque>
#include <limits>
#include <stdexcept>

namespace brontle {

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
}

std::vector<char> TRuleNeedles::FindInFolded(std::string_view text) const {
    std::vector<char> found(needleCount_, 0);
    std::size_t missing = needleCount_;
    for (std::uint32_t n : empty_) {
        found[n] = 1;
        --missing;
    }
    if (missing == 0 || next_.empty())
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
