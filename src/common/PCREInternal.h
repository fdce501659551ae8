#pragma once
// Private to the regex layer (PCRE*.cpp): the compiled pattern, the result objects and the
// pieces the match, split and substitute code share. Nothing outside src/common/PCRE*.cpp
// includes this.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "common/BRHandle.h"
#include "common/PCRE.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brontle::pcre_detail {

// Bounds of one match attempt. The match limit stops catastrophic backtracking on hostile input
// (both the interpreter and JIT count it); the depth limit bounds the interpreter's backtracking
// memory. Both sit well above what the program's own patterns need on real documents.
inline constexpr std::uint32_t kMatchLimit = 10'000'000;
inline constexpr std::uint32_t kDepthLimit = 1'000'000;

// The text raised for a negative PCRE2 result (never called with PCRE2_ERROR_NOMATCH).
std::string MatchErrorText(int pcre2Code);
[[noreturn]] void RaiseMatchError(int pcre2Code);

// Group names of one pattern, sorted, case-sensitive. Filled during construction of the
// pattern and read-only afterwards.
class TNameIndexLookup final : public INameIndexLookup {
public:
    int IndexOf(std::string_view name) const override;
    int Count() const override { return static_cast<int>(entries_.size()); }
    const TRegexGroupName& Entries(int index) const override;
    // Raises ERegexException for a name that is already there.
    void Add(std::string_view name, int number);

private:
    std::vector<TRegexGroupName> entries_;
};

// Start and end byte offsets of groups 0..n, two per group; −1 for a group that did not take
// part. Empty after a failed match.
using TOffsets = std::vector<TRegexOffset>;

// Offsets (start, end) of a piece of the subject; {−1, −1} for a group that did not take part.
struct TSpan {
    TRegexOffset start = -1;
    TRegexOffset end = -1;
    bool Set() const { return start >= 0 && end >= start; }
};

// Group `index` of a match, with −1 and −2 meaning the text before and after the match; unset
// for any other index outside the groups, and for every index of a failed match.
inline TSpan GroupSpan(const TOffsets& offsets, std::size_t subjectLength, int index) {
    if (offsets.empty())
        return {};
    if (index == -1)
        return {0, offsets[0]};
    if (index == -2)
        return {offsets[1], static_cast<TRegexOffset>(subjectLength)};
    if (index < 0 || static_cast<std::size_t>(index) >= offsets.size() / 2)
        return {};
    const auto i = static_cast<std::size_t>(index) * 2;
    return {offsets[i], offsets[i + 1]};
}

// The text of a span, or empty for an unset one.
inline std::string_view SpanText(std::string_view subject, TSpan span) {
    if (!span.Set())
        return {};
    return subject.substr(static_cast<std::size_t>(span.start),
                          static_cast<std::size_t>(span.end - span.start));
}

// One group of a match. It lives inside its TRegexMatch; handles to it share the match's
// ownership, so the match (and the subject) stays alive while a group is held.
class TRegexCaptureGroup final : public ICaptureGroup {
public:
    bool Success() const override { return span_.Set(); }
    std::string Value() const override {
        return span_.Set() ? std::string(SpanText(*subject_, span_)) : std::string();
    }
    TRegexOffset Index() const override { return span_.Set() ? span_.start : -1; }
    TRegexOffset Length() const override { return span_.Set() ? span_.end - span_.start : 0; }
    void Assign(const std::string* subject, TSpan span) {
        subject_ = subject;
        span_ = span;
    }

private:
    const std::string* subject_ = nullptr;
    TSpan span_;
};

// The result of one match attempt; also its own group collection.
class TRegexMatch final : public IMatch,
                          public ICaptureGroupCollection,
                          public std::enable_shared_from_this<TRegexMatch> {
public:
    // Shares the subject with the other matches of one global iteration.
    TRegexMatch(std::shared_ptr<const std::string> subject, const TOffsets& offsets,
                std::shared_ptr<const TNameIndexLookup> names);
    // Keeps a copy of the subject (only when the match succeeded: a failed one needs no text).
    TRegexMatch(std::string_view subject, const TOffsets& offsets,
                std::shared_ptr<const TNameIndexLookup> names);
    TRegexMatch(const TRegexMatch&) = delete;
    TRegexMatch& operator=(const TRegexMatch&) = delete;

    // Re-fills the match with the next result over the same subject. Only for a match that
    // nobody but the iteration holds (see TMatchRecycler).
    void Assign(const TOffsets& offsets);

    // ICaptureGroup (group 0)
    bool Success() const override { return count_ > 0; }
    std::string Value() const override { return Slot(0).Value(); }
    TRegexOffset Index() const override { return Slot(0).Index(); }
    TRegexOffset Length() const override { return Slot(0).Length(); }
    // IMatch
    ICaptureGroupCollectionPtr Groups() const override;
    // ICaptureGroupCollection
    int Count() const override { return count_; }
    ICaptureGroupPtr Items(int index) const override;
    ICaptureGroupPtr ItemsByName(std::string_view name) const override;

private:
    // Slots: groups 0..count−1, then the text before the match, the text after it, and one
    // group that did not take part.
    const TRegexCaptureGroup& Slot(int index) const;

    std::shared_ptr<const std::string> sharedSubject_;
    std::string ownSubject_;
    const std::string* subject_ = nullptr;
    std::shared_ptr<const TNameIndexLookup> names_;
    int count_ = 0;
    // Patterns with up to five capture groups keep their slots inside the match object, so one
    // match is one allocation.
    static constexpr std::size_t kInlineSlots = 9;
    std::array<TRegexCaptureGroup, kInlineSlots> inlineSlots_;
    std::vector<TRegexCaptureGroup> heapSlots_;
    TRegexCaptureGroup* slots_ = inlineSlots_.data();
};

// Hands the callback of a global iteration one match per result, re-using the previous match
// object when the callback did not keep it (or any of its groups): a callback that only reads
// the match costs no allocation per match.
class TMatchRecycler {
public:
    TMatchRecycler(std::shared_ptr<const std::string> subject,
                   std::shared_ptr<const TNameIndexLookup> names)
        : subject_(std::move(subject)), names_(std::move(names)) {}
    const IMatchPtr& Next(const TOffsets& offsets);

private:
    std::shared_ptr<const std::string> subject_;
    std::shared_ptr<const TNameIndexLookup> names_;
    IMatchPtr current_;
    TRegexMatch* currentObject_ = nullptr;
};

// Per-thread matching state. A compiled pattern is shared and read-only; everything PCRE2
// writes while matching (match data, JIT stack, limits context) belongs to the calling thread,
// so several threads can match the same pattern at once without locks.
class TMatchScratch {
public:
    TMatchScratch();
    TMatchScratch(const TMatchScratch&) = delete;
    TMatchScratch& operator=(const TMatchScratch&) = delete;

    pcre2_match_context* Context() const { return context_.get(); }
    // Match data with room for at least `pairs` offset pairs.
    pcre2_match_data* Data(std::uint32_t pairs) {
        return data_ && pairs <= pairs_ ? data_.get() : Grow(pairs);
    }

private:
    pcre2_match_data* Grow(std::uint32_t pairs);

    // Declared in this order so that the JIT stack, which the context refers to, goes last.
    UniqueHandle<pcre2_jit_stack, pcre2_jit_stack_free> jitStack_;
    UniqueHandle<pcre2_match_context, pcre2_match_context_free> context_;
    UniqueHandle<pcre2_match_data, pcre2_match_data_free> data_;
    std::uint32_t pairs_ = 0;
};
TMatchScratch& Scratch();

// Character tables for a locale; the built-in tables when tables is null.
class TRegexLocale {
public:
    TRegexLocale() = default; // "C", built-in tables
    TRegexLocale(std::string_view name, int category);
    ~TRegexLocale();
    TRegexLocale(const TRegexLocale&) = delete;
    TRegexLocale& operator=(const TRegexLocale&) = delete;

    const std::uint8_t* Tables() const { return tables_; }
    const std::string& Name() const { return name_; }

private:
    const std::uint8_t* tables_ = nullptr;
    std::string name_ = "C";
};

using TCodePtr = UniqueHandle<pcre2_code, pcre2_code_free>;

// A "$" replacement text split into literal pieces and tokens once per Substitute call, then
// expanded for each match.
class TReplacement {
public:
    explicit TReplacement(std::string_view text);
    // Appends the expansion for one match to out. Raises ERegexInvalidSubstitutionGroup or
    // ERegexBadGroupName for tokens this match cannot fill.
    void AppendExpansion(std::string& out, std::string_view subject, const TOffsets& offsets,
                         const TNameIndexLookup& names) const;

private:
    enum class TKind { Literal, Group, Named, Before, After, Last, Entire };
    struct TPart {
        TKind kind = TKind::Literal;
        std::string text; // literal text, group name, or the digits of a group number
        int number = 0;   // group number, or −1 when it does not fit an int
    };
    std::vector<TPart> parts_;
};

// A compiled pattern. Immutable after construction; any number of threads may match at once.
class TRegex final : public IRegex, public IRegexInfo {
public:
    TRegex(std::string_view pattern, TRegexOptions options, std::unique_ptr<TRegexLocale> locale);

    // IRegex / IRegexInfo
    TRegexOptions Options() const override { return reportedOptions_; }
    const std::string& Pattern() const override { return pattern_; }
    // IRegexInfo
    std::size_t Size() const override;
    int CaptureCount() const override { return captureCount_; }
    int BackRefMax() const override;
    int FirstChar() const override;
    const unsigned char* FirstTable() const override;
    int LastLiteral() const override;
    std::string Locale() const override { return locale_->Name(); }
    int NameCount() const override { return names_->Count(); }
    const TRegexGroupName& Names(int index) const override { return names_->Entries(index); }

    // Runs one match attempt from start. On success fills offsets, when given (two per group,
    // −1 for unset groups), and returns true; on no match returns false; raises on any other
    // failure. A start outside 0..subject length is no match, without asking PCRE.
    bool Exec(std::string_view subject, TRegexOffset start, TRegexMatchOptions options,
              TOffsets* offsets) const {
        return Exec(Scratch(), subject, start, MatchFlags(options), offsets);
    }

    // Global iteration: calls onMatch(offsets) for each successful match in order. onMatch may
    // run other patterns; the offsets passed to it stay valid until it returns.
    template <typename OnMatch>
    void ForEachMatch(std::string_view subject, TRegexMatchOptions options,
                      OnMatch&& onMatch) const;

    const std::shared_ptr<const TNameIndexLookup>& NameLookup() const { return names_; }

protected:
    bool Test(std::string_view subject, TRegexOffset start,
              TRegexMatchOptions options) const override;
    IMatchPtr MatchCopy(std::string_view subject, TRegexOffset start,
                        TRegexMatchOptions options) const override;
    IMatchPtr MatchShared(std::shared_ptr<const std::string> subject, TRegexOffset start,
                          TRegexMatchOptions options) const override;
    IMatchCollectionPtr MatchAll(std::string_view subject,
                                 TRegexMatchOptions options) const override;
    void EachMatch(std::string_view subject, TRegexMatchOptions options,
                   const TRegexMatchCallback& callback) const override;
    IRegexStringListPtr SplitAll(std::string_view subject, bool includeDelimiters,
                                 TRegexMatchOptions options) const override;
    std::string SubstituteAll(std::string_view subject, std::string_view replacement,
                              TRegexMatchOptions options) const override;
    std::string SubstituteEach(std::string_view subject, const TRegexSubstituteCallback& callback,
                               TRegexMatchOptions options) const override;

private:
    bool Exec(TMatchScratch& scratch, std::string_view subject, TRegexOffset start,
              std::uint32_t flags, TOffsets* offsets) const;
    std::uint32_t MatchFlags(TRegexMatchOptions options) const;
    // The offset one character after pos (one byte, or one whole UTF-8 character in UTF mode).
    TRegexOffset NextCharacter(std::string_view subject, TRegexOffset pos) const;

    std::string pattern_;
    TRegexOptions reportedOptions_;
    // Declared before code_ so that the tables outlive the code compiled with them.
    std::unique_ptr<TRegexLocale> locale_;
    TCodePtr code_;
    std::shared_ptr<const TNameIndexLookup> names_;
    int captureCount_ = 0;
    bool utf_ = false;
    std::uint32_t extraMatchFlags_ = 0; // PCRE2_PARTIAL_SOFT for the Partial option
};

template <typename OnMatch>
void TRegex::ForEachMatch(std::string_view subject, TRegexMatchOptions options,
                          OnMatch&& onMatch) const {
    TMatchScratch& scratch = Scratch();
    const std::uint32_t flags = MatchFlags(options);
    TOffsets offsets;
    TRegexOffset searchStart = 0;
    const auto length = static_cast<TRegexOffset>(subject.size());
    while (searchStart <= length && Exec(scratch, subject, searchStart, flags, &offsets)) {
        const TRegexOffset matchStart = offsets[0];
        const TRegexOffset matchEnd = offsets[1] > matchStart ? offsets[1] : matchStart;
        onMatch(offsets);
        // After an empty match step one character past it: searching again at the same place
        // would find the same empty match a second time.
        TRegexOffset next = matchEnd > matchStart ? matchEnd : NextCharacter(subject, matchEnd);
        if (next <= searchStart)
            next = NextCharacter(subject, searchStart);
        searchStart = next;
    }
}

} // namespace brontle::pcre_detail
