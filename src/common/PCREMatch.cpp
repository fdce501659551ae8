// Matching: one attempt at an offset, the result objects, and the global iteration behind
// Matches and Split.
#include "common/PCREInternal.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>
#include <utility>

namespace brontle::pcre_detail {
namespace {

class TRegexMatchCollection final : public IMatchCollection {
public:
    int Count() const override { return static_cast<int>(matches_.size()); }
    IMatchPtr Items(int index) const override {
        // Rejects a negative index or one at or past Count, instead of reading outside the vector;
        // with three matches, index 3 throws std::out_of_range.
        if (index < 0 || index >= Count())
            throw std::out_of_range("match index out of range");
        return matches_[static_cast<std::size_t>(index)];
    }
    void Add(IMatchPtr match) { matches_.push_back(std::move(match)); }

private:
    std::vector<IMatchPtr> matches_;
};

class TRegexStringCollection final : public IRegexStringList {
public:
    // Takes the pieces by move, so building the list copies no strings.
    explicit TRegexStringCollection(std::vector<std::string> items) : items_(std::move(items)) {}
    int Count() const override { return static_cast<int>(items_.size()); }
    const std::string& Items(int index) const override {
        if (index < 0 || index >= Count())
            throw std::out_of_range("split index out of range");
        return items_[static_cast<std::size_t>(index)];
    }

private:
    std::vector<std::string> items_;
};

} // namespace

// ---- Per-thread state ---------------------------------------------------------------------------

TMatchScratch::TMatchScratch() : context_(pcre2_match_context_create(nullptr)) {
    // The scratch cannot match without its context, so a failed allocation ends construction here.
    if (!context_)
        throw std::bad_alloc();
    pcre2_set_match_limit(context_.get(), kMatchLimit);
    pcre2_set_depth_limit(context_.get(), kDepthLimit);
    // A larger JIT stack than the default 32 KiB on the machine stack, so that patterns with
    // deep backtracking on long documents stay in JIT instead of falling back.
    jitStack_.reset(pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr));
    // When the JIT stack cannot be created, the context keeps PCRE2's default JIT stack; Exec
    // still falls back to the interpreter whenever JIT reports its stack limit.
    if (jitStack_)
        pcre2_jit_stack_assign(context_.get(), nullptr, jitStack_.get());
}

// The old block is released before the new one is made, since every Exec rewrites the offsets
// anyway. The minimum of 16 pairs lets patterns with few groups share one block: asking for 3
// pairs allocates 16, and later requests up to 16 reuse it. On failure pairs_ returns to 0 to
// match the null data_.
pcre2_match_data* TMatchScratch::Grow(std::uint32_t pairs) {
    data_.reset();
    pairs_ = std::max<std::uint32_t>(pairs, 16);
    data_.reset(pcre2_match_data_create(pairs_, nullptr));
    if (!data_) {
        pairs_ = 0;
        throw std::bad_alloc();
    }
    return data_.get();
}

TMatchScratch& Scratch() {
    // Each thread builds its own scratch on first use and destroys it at thread exit, so the
    // returned reference must not be handed to another thread.
    thread_local TMatchScratch scratch;
    return scratch;
}

// ---- Results ------------------------------------------------------------------------------------

TRegexMatch::TRegexMatch(std::shared_ptr<const std::string> subject, const TOffsets& offsets,
                         std::shared_ptr<const TNameIndexLookup> names)
    : sharedSubject_(std::move(subject)), names_(std::move(names)) {
    // A null shared subject falls back to the empty own string, so subject_ always points at a
    // live string.
    subject_ = sharedSubject_ ? sharedSubject_.get() : &ownSubject_;
    Assign(offsets);
}

TRegexMatch::TRegexMatch(std::string_view subject, const TOffsets& offsets,
                         std::shared_ptr<const TNameIndexLookup> names)
    : ownSubject_(offsets.empty() ? std::string_view() : subject), subject_(&ownSubject_),
      names_(std::move(names)) {
    Assign(offsets);
}

// count_ is half the offset count, so a failed match (empty offsets) has count 0 and every slot
// unset. The three extra slots are before, after and the never-set group. With 2 capture groups
// count_ is 3 and 6 slots fit inline; with 6 groups count_ is 7, and the 10 slots go to the heap.
void TRegexMatch::Assign(const TOffsets& offsets) {
    count_ = static_cast<int>(offsets.size() / 2);
    const auto slots = static_cast<std::size_t>(count_) + 3;
    if (slots > kInlineSlots) {
        // On a recycled match with the same group count, resize keeps the existing storage and
        // allocates nothing.
        heapSlots_.resize(slots);
        slots_ = heapSlots_.data();
    } else {
        slots_ = inlineSlots_.data();
    }
    const std::size_t length = subject_->size();
    for (int i = 0; i < count_; ++i)
        slots_[i].Assign(subject_, GroupSpan(offsets, length, i));
    slots_[count_].Assign(subject_, GroupSpan(offsets, length, -1));
    slots_[count_ + 1].Assign(subject_, GroupSpan(offsets, length, -2));
    slots_[count_ + 2].Assign(subject_, TSpan{});
}

// Any index outside 0..count−1 other than −1 and −2 lands on the never-set slot, so Items with a
// bad index yields a group whose Success is false rather than throwing.
const TRegexCaptureGroup& TRegexMatch::Slot(int index) const {
    if (index >= 0 && index < count_)
        return slots_[index];
    if (index == -1)
        return slots_[count_];
    if (index == -2)
        return slots_[count_ + 1];
    return slots_[count_ + 2];
}

ICaptureGroupCollectionPtr TRegexMatch::Groups() const {
    // The aliasing constructor shares the match's ownership, so a held collection keeps the match
    // and its subject alive. shared_from_this needs the match to be owned by a shared_ptr, as
    // every match built here is.
    return ICaptureGroupCollectionPtr(shared_from_this(),
                                      static_cast<const ICaptureGroupCollection*>(this));
}

ICaptureGroupPtr TRegexMatch::Items(int index) const {
    return ICaptureGroupPtr(shared_from_this(), &Slot(index));
}

ICaptureGroupPtr TRegexMatch::ItemsByName(std::string_view name) const {
    return Items(names_->IndexOf(name));
}

const IMatchPtr& TMatchRecycler::Next(const TOffsets& offsets) {
    // Groups and collections handed out share this control block, so holding any of them makes
    // use_count exceed 1. A new match is then made and the held one is never overwritten.
    if (current_ && current_.use_count() == 1) {
        // Whoever else held the match has let go; make their last reads of it happen before
        // we overwrite it.
        std::atomic_thread_fence(std::memory_order_acquire);
        currentObject_->Assign(offsets);
    } else {
        auto match = std::make_shared<TRegexMatch>(subject_, offsets, names_);
        currentObject_ = match.get();
        current_ = std::move(match);
    }
    return current_;
}

// ---- Matching -----------------------------------------------------------------------------------

std::uint32_t TRegex::MatchFlags(TRegexMatchOptions options) const {
    // Starting from extraMatchFlags_ applies the construction-time Partial setting to every call.
    std::uint32_t flags = extraMatchFlags_;
    if (options.Contains(TRegexMatchOption::Anchored))
        flags |= PCRE2_ANCHORED;
    if (options.Contains(TRegexMatchOption::NotBol))
        flags |= PCRE2_NOTBOL;
    if (options.Contains(TRegexMatchOption::NotEol))
        flags |= PCRE2_NOTEOL;
    if (options.Contains(TRegexMatchOption::NotEmpty))
        flags |= PCRE2_NOTEMPTY;
    return flags;
}

// In UTF mode, continuation bytes (10xxxxxx) are skipped so a search never starts inside a
// character. For "é" (C3 A9) at pos p, next moves from p+1 (A9) to p+2. At pos == length the
// result is length+1, which ends ForEachMatch's loop.
TRegexOffset TRegex::NextCharacter(std::string_view subject, TRegexOffset pos) const {
    TRegexOffset next = pos + 1;
    if (utf_) {
        const auto length = static_cast<TRegexOffset>(subject.size());
        while (next < length &&
               (static_cast<unsigned char>(subject[static_cast<std::size_t>(next)]) & 0xC0) == 0x80)
            ++next;
    }
    return next;
}

bool TRegex::Exec(TMatchScratch& scratch, std::string_view subject, TRegexOffset start,
                  std::uint32_t flags, TOffsets* offsets) const {
    // Offsets are cleared here too, so callers see the same empty result as for no match.
    if (start < 0 || start > static_cast<TRegexOffset>(subject.size())) {
        if (offsets)
            offsets->clear();
        return false;
    }
    // Capture groups plus group 0.
    const auto pairs = static_cast<std::uint32_t>(captureCount_) + 1;
    pcre2_match_data* data = scratch.Data(pairs);
    // An empty view may carry a null pointer, which PCRE2 rejects even with length 0.
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data() ? subject.data() : "");
    int rc = pcre2_match(code_.get(), text, subject.size(), static_cast<PCRE2_SIZE>(start), flags,
                         data, scratch.Context());
    // The retry runs the same attempt without JIT, with the interpreter bounded by the depth limit
    // in the context.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) // too deep for JIT: the interpreter keeps its frames
        rc = pcre2_match(code_.get(), text, subject.size(), static_cast<PCRE2_SIZE>(start),
                         flags | PCRE2_NO_JIT, data, scratch.Context());
    if (rc < 0) {
        if (offsets)
            offsets->clear();
        if (rc == PCRE2_ERROR_NOMATCH)
            return false;
        // RaiseMatchError does not return, so a negative rc never reaches the copy below.
        RaiseMatchError(rc);
    }
    if (offsets) {
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
        offsets->resize(static_cast<std::size_t>(pairs) * 2);
        TRegexOffset* out = offsets->data();
        for (std::uint32_t i = 0; i < pairs; ++i) {
            // Only the first rc pairs are filled. A later group, or one PCRE2 marks unset, becomes
            // −1. For (a)|(b) on "b", group 1 becomes −1,−1 and group 2 is 0,1.
            const bool set = i < static_cast<std::uint32_t>(rc) && vector[2 * i] != PCRE2_UNSET;
            out[2 * i] = set ? static_cast<TRegexOffset>(vector[2 * i]) : -1;
            out[2 * i + 1] = set ? static_cast<TRegexOffset>(vector[2 * i + 1]) : -1;
        }
    }
    return true;
}

bool TRegex::Test(std::string_view subject, TRegexOffset start, TRegexMatchOptions options) const {
    // Without offsets, nothing is copied out; only the outcome is reported.
    return Exec(subject, start, options, nullptr);
}

namespace {
// Offsets of a single match on their way into the match object. Per thread, so that a single
// Match allocates nothing but its result; nothing runs between filling and reading it.
TOffsets& SingleMatchOffsets() {
    // The vector keeps its capacity across calls on a thread, so repeated Match calls stop
    // allocating for offsets.
    thread_local TOffsets offsets;
    return offsets;
}
} // namespace

IMatchPtr TRegex::MatchCopy(std::string_view subject, TRegexOffset start,
                            TRegexMatchOptions options) const {
    TOffsets& offsets = SingleMatchOffsets();
    // The result is ignored: on failure the offsets are empty, and the constructor turns that into
    // a failed match without copying the text.
    Exec(subject, start, options, &offsets);
    return std::make_shared<TRegexMatch>(subject, offsets, names_);
}

IMatchPtr TRegex::MatchShared(std::shared_ptr<const std::string> subject, TRegexOffset start,
                              TRegexMatchOptions options) const {
    TOffsets& offsets = SingleMatchOffsets();
    // A null subject is matched as empty text.
    const std::string_view text = subject ? std::string_view(*subject) : std::string_view();
    Exec(text, start, options, &offsets);
    return std::make_shared<TRegexMatch>(std::move(subject), offsets, names_);
}

IMatchCollectionPtr TRegex::MatchAll(std::string_view subject, TRegexMatchOptions options) const {
    auto matches = std::make_shared<TRegexMatchCollection>();
    // Every match of one iteration shares a single copy of the subject.
    auto shared = std::make_shared<const std::string>(subject);
    ForEachMatch(*shared, options, [&](const TOffsets& offsets) {
        // Each result gets its own match object, since the collection keeps every one; only the
        // subject is shared.
        matches->Add(std::make_shared<TRegexMatch>(shared, offsets, names_));
    });
    return matches;
}

void TRegex::EachMatch(std::string_view subject, TRegexMatchOptions options,
                       const TRegexMatchCallback& callback) const {
    // An empty callback skips both the iteration and the subject copy.
    if (!callback)
        return;
    auto shared = std::make_shared<const std::string>(subject);
    // The copy lets a match the callback keeps outlive this call; the recycler reuses a match only
    // when the callback let go of it.
    TMatchRecycler matches(shared, names_);
    ForEachMatch(*shared, options,
                 [&](const TOffsets& offsets) { callback(matches.Next(offsets)); });
}

// Each match adds the text since the previous match, optionally the match itself, and then every
// set capture group. For ",(x)?" on "a,b": the match is 1..2 and group 1 is unset. The pieces are
// "a" (plus "," with delimiters), and then the tail "b".
IRegexStringListPtr TRegex::SplitAll(std::string_view subject, bool includeDelimiters,
                                     TRegexMatchOptions options) const {
    std::vector<std::string> pieces;
    TRegexOffset previousEnd = 0;
    ForEachMatch(subject, options, [&](const TOffsets& offsets) {
        // The clamp keeps the span between matches from running backwards; a match starting before
        // the previous end yields an empty piece.
        const TRegexOffset start = std::max(offsets[0], previousEnd);
        pieces.emplace_back(SpanText(subject, {previousEnd, start}));
        if (includeDelimiters)
            pieces.emplace_back(SpanText(subject, {offsets[0], offsets[1]}));
        // Groups start at index 2. An unset group (start −1) adds no piece, so the number of
        // pieces per match can vary.
        for (std::size_t i = 2; i + 1 < offsets.size(); i += 2)
            if (offsets[i] >= 0)
                pieces.emplace_back(SpanText(subject, {offsets[i], offsets[i + 1]}));
        previousEnd = std::max(offsets[1], previousEnd);
    });
    // The tail is always appended, so a subject with no match yields one piece: the whole subject.
    pieces.emplace_back(subject.substr(static_cast<std::size_t>(previousEnd)));
    return std::make_shared<TRegexStringCollection>(std::move(pieces));
}

} // namespace brontle::pcre_detail
