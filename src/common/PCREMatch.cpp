// Matching: one attempt at an offset, the result objects, and the global iteration behind
// Matches and Split.
#include "common/PCREInternal.h"

#include <new>
#include <stdexcept>
#include <utility>

namespace brontle::pcre_detail {
namespace {

// Per-thread matching state. A compiled pattern is shared and read-only; everything PCRE2
// writes while matching (match data, JIT stack, limits context) belongs to the calling thread,
// so several threads can match the same pattern at once without locks.
class TMatchScratch {
public:
    TMatchScratch() {
        context_ = pcre2_match_context_create(nullptr);
        if (!context_)
            throw std::bad_alloc();
        pcre2_set_match_limit(context_, kMatchLimit);
        pcre2_set_depth_limit(context_, kDepthLimit);
        // A larger JIT stack than the default 32 KiB on the machine stack, so that patterns with
        // deep backtracking on long documents run in JIT instead of failing over.
        jitStack_ = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        if (jitStack_)
            pcre2_jit_stack_assign(context_, nullptr, jitStack_);
    }
    ~TMatchScratch() {
        pcre2_match_data_free(data_);
        pcre2_jit_stack_free(jitStack_);
        pcre2_match_context_free(context_);
    }
    TMatchScratch(const TMatchScratch&) = delete;
    TMatchScratch& operator=(const TMatchScratch&) = delete;

    pcre2_match_context* Context() const { return context_; }

    // Match data with room for at least `pairs` offset pairs.
    pcre2_match_data* Data(std::uint32_t pairs) {
        if (!data_ || pairs > pairs_) {
            pcre2_match_data_free(data_);
            pairs_ = std::max<std::uint32_t>(pairs, 16);
            data_ = pcre2_match_data_create(pairs_, nullptr);
            if (!data_) {
                pairs_ = 0;
                throw std::bad_alloc();
            }
        }
        return data_;
    }

private:
    pcre2_match_context* context_ = nullptr;
    pcre2_jit_stack* jitStack_ = nullptr;
    pcre2_match_data* data_ = nullptr;
    std::uint32_t pairs_ = 0;
};

TMatchScratch& Scratch() {
    thread_local TMatchScratch scratch;
    return scratch;
}

// One capture group: the match it belongs to (kept alive) and its offsets.
class TRegexCaptureGroup final : public ICaptureGroup {
public:
    TRegexCaptureGroup(std::shared_ptr<const TRegexMatch> match, TSpan span)
        : match_(std::move(match)), span_(span) {}
    bool Success() const override { return span_.Set(); }
    std::string Value() const override { return std::string(SpanText(match_->Subject(), span_)); }
    TRegexOffset Index() const override { return span_.Set() ? span_.start : -1; }
    TRegexOffset Length() const override { return span_.Set() ? span_.end - span_.start : 0; }

private:
    std::shared_ptr<const TRegexMatch> match_;
    TSpan span_;
};

class TRegexMatchCollection final : public IMatchCollection {
public:
    int Count() const override { return static_cast<int>(matches_.size()); }
    IMatchPtr Items(int index) const override {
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

const std::string& EmptySubject() {
    static const std::string empty;
    return empty;
}

} // namespace

// ---- Results ------------------------------------------------------------------------------------

TSpan GroupSpan(const TOffsets& offsets, std::size_t subjectLength, int index) {
    if (offsets.empty())
        return {};
    if (index == -1)
        return {0, offsets[0]};
    if (index == -2)
        return {offsets[1], static_cast<TRegexOffset>(subjectLength)};
    const auto count = static_cast<int>(offsets.size() / 2);
    if (index < 0 || index >= count)
        return {};
    const auto i = static_cast<std::size_t>(index) * 2;
    return {offsets[i], offsets[i + 1]};
}

TRegexMatch::TRegexMatch(std::shared_ptr<const std::string> subject, TOffsets offsets,
                         std::shared_ptr<const TNameIndexLookup> names)
    : subject_(std::move(subject)), offsets_(std::move(offsets)), names_(std::move(names)) {
    if (!subject_)
        subject_ = std::shared_ptr<const std::string>(std::shared_ptr<void>(), &EmptySubject());
}

std::string TRegexMatch::Value() const {
    return std::string(SpanText(*subject_, GroupSpan(offsets_, subject_->size(), 0)));
}

TRegexOffset TRegexMatch::Index() const {
    return Success() ? offsets_[0] : -1;
}

TRegexOffset TRegexMatch::Length() const {
    if (!Success() || offsets_[1] < offsets_[0])
        return 0;
    return offsets_[1] - offsets_[0];
}

ICaptureGroupCollectionPtr TRegexMatch::Groups() const {
    return ICaptureGroupCollectionPtr(shared_from_this(),
                                      static_cast<const ICaptureGroupCollection*>(this));
}

ICaptureGroupPtr TRegexMatch::Items(int index) const {
    return std::make_shared<TRegexCaptureGroup>(shared_from_this(),
                                                GroupSpan(offsets_, subject_->size(), index));
}

ICaptureGroupPtr TRegexMatch::ItemsByName(std::string_view name) const {
    return Items(names_->IndexOf(name));
}

// ---- Matching -----------------------------------------------------------------------------------

std::uint32_t TRegex::MatchFlags(TRegexMatchOptions options) const {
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

bool TRegex::Exec(std::string_view subject, TRegexOffset start, TRegexMatchOptions options,
                  TOffsets* offsets) const {
    if (offsets)
        offsets->clear();
    if (start < 0 || start > static_cast<TRegexOffset>(subject.size()))
        return false;
    TMatchScratch& scratch = Scratch();
    const auto pairs = static_cast<std::uint32_t>(captureCount_) + 1;
    pcre2_match_data* data = scratch.Data(pairs);
    // An empty view may carry a null pointer, which PCRE2 rejects even with length 0.
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data() ? subject.data() : "");
    const std::uint32_t flags = MatchFlags(options);
    int rc = pcre2_match(code_.get(), text, subject.size(), static_cast<PCRE2_SIZE>(start), flags,
                         data, scratch.Context());
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) // too deep for JIT: the interpreter keeps its frames
        rc = pcre2_match(code_.get(), text, subject.size(), static_cast<PCRE2_SIZE>(start),
                         flags | PCRE2_NO_JIT, data, scratch.Context());
    if (rc == PCRE2_ERROR_NOMATCH)
        return false;
    if (rc < 0)
        RaiseMatchError(rc);
    if (offsets) {
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
        offsets->resize(static_cast<std::size_t>(pairs) * 2);
        for (std::uint32_t i = 0; i < pairs; ++i) {
            const bool set = i < static_cast<std::uint32_t>(rc) && vector[2 * i] != PCRE2_UNSET;
            (*offsets)[2 * i] = set ? static_cast<TRegexOffset>(vector[2 * i]) : -1;
            (*offsets)[2 * i + 1] = set ? static_cast<TRegexOffset>(vector[2 * i + 1]) : -1;
        }
    }
    return true;
}

bool TRegex::Test(std::string_view subject, TRegexOffset start, TRegexMatchOptions options) const {
    return Exec(subject, start, options, nullptr);
}

IMatchPtr TRegex::MatchAt(std::shared_ptr<const std::string> subject, TRegexOffset start,
                          TRegexMatchOptions options) const {
    TOffsets offsets;
    const std::string_view text = subject ? std::string_view(*subject) : std::string_view();
    Exec(text, start, options, &offsets);
    return std::make_shared<TRegexMatch>(std::move(subject), std::move(offsets), names_);
}

IMatchCollectionPtr TRegex::MatchAll(std::string_view subject, TRegexMatchOptions options) const {
    auto matches = std::make_shared<TRegexMatchCollection>();
    // Every match of one iteration shares a single copy of the subject.
    auto shared = std::make_shared<const std::string>(subject);
    ForEachMatch(*shared, options, [&](const TOffsets& offsets) {
        matches->Add(std::make_shared<TRegexMatch>(shared, offsets, names_));
    });
    return matches;
}

void TRegex::EachMatch(std::string_view subject, TRegexMatchOptions options,
                       const TRegexMatchCallback& callback) const {
    if (!callback)
        return;
    auto shared = std::make_shared<const std::string>(subject);
    ForEachMatch(*shared, options, [&](const TOffsets& offsets) {
        callback(std::make_shared<TRegexMatch>(shared, offsets, names_));
    });
}

IRegexStringListPtr TRegex::SplitAll(std::string_view subject, bool includeDelimiters,
                                     TRegexMatchOptions options) const {
    std::vector<std::string> pieces;
    TRegexOffset previousEnd = 0;
    ForEachMatch(subject, options, [&](const TOffsets& offsets) {
        const TRegexOffset start = std::max(offsets[0], previousEnd);
        pieces.emplace_back(SpanText(subject, {previousEnd, start}));
        if (includeDelimiters)
            pieces.emplace_back(SpanText(subject, {offsets[0], offsets[1]}));
        for (std::size_t i = 2; i + 1 < offsets.size(); i += 2)
            if (offsets[i] >= 0)
                pieces.emplace_back(SpanText(subject, {offsets[i], offsets[i + 1]}));
        previousEnd = std::max(offsets[1], previousEnd);
    });
    pieces.emplace_back(subject.substr(static_cast<std::size_t>(previousEnd)));
    return std::make_shared<TRegexStringCollection>(std::move(pieces));
}

} // namespace brontle::pcre_detail
