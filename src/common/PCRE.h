#pragma once
// Regular expressions: an immutable, thread-shareable object layer over PCRE2 (8-bit).
//
// Every pattern match of the program goes through here. Compile a fixed pattern once, keep the
// IRegexPtr in a long-lived (function-local static or module-level) variable and use it from any
// thread: a compiled pattern never changes and matching takes no lock.
//
//     static const IRegexPtr kLink =
//         RegexCreate(R"(<link\s[^>]*href="([^"]*)")", {TRegexOption::Caseless});
//     IMatchPtr m = kLink->Match(html);
//     if (m->Success()) use(m->Groups()->Items(1)->Value());
//
// Text and offsets
//   Subjects, patterns and results are byte strings (UTF-8 in practice). Every offset and length
//   is a 0-based BYTE offset into the subject, and ranges are end-exclusive: a group is the
//   substring subject.substr(Index(), Length()). This holds with and without TRegexOption::Utf8;
//   Utf8 changes what "." and classes match (whole characters), not how offsets count.
//
// Invalid UTF-8
//   A Utf8 pattern never fails or throws because the SUBJECT is not valid UTF-8 (hostile feeds):
//   an invalid byte sequence simply matches nothing, so a match never runs across it. Global
//   iteration (Matches, Split, Substitute) steps over whole characters after an empty match, so
//   it never cuts a valid multi-byte character in two. Without Utf8, bytes are matched as bytes.
//
// Ownership
//   Every object is reached through a std::shared_ptr to a const interface and lives as long as
//   somebody holds it. A match owns (shares) the text it was matched against, so groups stay
//   valid after the caller's string is gone; a group keeps its match alive.
//
// Errors
//   A pattern that does not compile, an unknown group name, a bad "$" token in a replacement and
//   a matching failure other than "no match" raise ERegexException or one of its subclasses.
//   Runaway backtracking is bounded (a match limit and a depth limit per attempt): a pattern that
//   would backtrack catastrophically on hostile input ends with an ERegexException instead of
//   hanging the thread ("Unknown PCRE error code -8" for the match limit, the classic library's
//   number for it; other failures carry the classic PCRE_ERROR_* names).
//
// Cost
//   IsMatch allocates nothing. Match copies the subject into its result (use the shared-subject
//   overload when walking a long text with repeated Match calls). Matches, Split and Substitute
//   copy the subject at most once per call. When a Matches or Substitute callback does not keep
//   the match it is given (nor one of its groups), the next match reuses that object.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brontle {

// A 0-based byte offset or length in a subject; −1 marks "no position".
using TRegexOffset = std::ptrdiff_t;

// A small set of enum members, like a bit set with names. Build one from a member or a braced
// list: RegexCreate(p, {TRegexOption::Caseless, TRegexOption::DotAll}).
template <typename E> class TRegexFlagSet {
public:
    constexpr TRegexFlagSet() = default;
    constexpr TRegexFlagSet(E member) : bits_(Bit(member)) {}
    constexpr TRegexFlagSet(std::initializer_list<E> members) {
        for (E m : members)
            bits_ |= Bit(m);
    }

    constexpr bool Contains(E member) const { return (bits_ & Bit(member)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TRegexFlagSet& Include(E member) {
        bits_ |= Bit(member);
        return *this;
    }
    constexpr TRegexFlagSet& Exclude(E member) {
        bits_ &= ~Bit(member);
        return *this;
    }
    // Bit n stands for the member whose value is n.
    constexpr unsigned Bits() const { return bits_; }

    friend constexpr TRegexFlagSet operator|(TRegexFlagSet a, TRegexFlagSet b) {
        TRegexFlagSet r;
        r.bits_ = a.bits_ | b.bits_;
        return r;
    }
    friend constexpr bool operator==(TRegexFlagSet, TRegexFlagSet) = default;

private:
    static constexpr unsigned Bit(E member) { return 1u << static_cast<unsigned>(member); }
    unsigned bits_ = 0;
};

// Compile options. Each member is one PCRE compile option of the same meaning.
//  - Extra: unknown backslash escapes are errors. PCRE2 always behaves so; the flag is kept
//    for Options() only.
//  - NoUtf8Check: accepted and reported back, but the pattern text is still checked (a wrong
//    pattern must never reach the matcher unchecked), and subjects are always handled safely.
//  - Partial: every match runs as a soft partial match; a partial result raises
//    "PCRE_ERROR_PARTIAL".
enum class TRegexOption : unsigned {
    Anchored,
    Caseless,
    DollarEndOnly,
    DotAll,
    Extended,
    Extra,
    MultiLine,
    Ungreedy,
    NoAutoCapture,
    Utf8,
    NoUtf8Check,
    AutoCallout,
    Partial,
};
using TRegexOptions = TRegexFlagSet<TRegexOption>;

// Options of one match request.
enum class TRegexMatchOption : unsigned { Anchored, NotBol, NotEol, NotEmpty };
using TRegexMatchOptions = TRegexFlagSet<TRegexMatchOption>;

// ---- Exceptions -------------------------------------------------------------------------------

class ERegexException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// "Invalid locale string %s or invalid locale category %d"
class EBadRegexLocale : public ERegexException {
public:
    using ERegexException::ERegexException;
};
// "Invalid substitution variable $%d"
class ERegexInvalidSubstitutionGroup : public ERegexException {
public:
    using ERegexException::ERegexException;
};
// "Invalid group name '%s'"
class ERegexBadGroupName : public ERegexException {
public:
    using ERegexException::ERegexException;
};

// ---- Results ------------------------------------------------------------------------------------

class ICaptureGroup;
class ICaptureGroupCollection;
class IMatch;
class IMatchCollection;
class IRegexStringList;
class INameIndexLookup;
class IRegexInfo;
class IRegex;

using ICaptureGroupPtr = std::shared_ptr<const ICaptureGroup>;
using ICaptureGroupCollectionPtr = std::shared_ptr<const ICaptureGroupCollection>;
using IMatchPtr = std::shared_ptr<const IMatch>;
using IMatchCollectionPtr = std::shared_ptr<const IMatchCollection>;
using IRegexStringListPtr = std::shared_ptr<const IRegexStringList>;
using INameIndexLookupPtr = std::shared_ptr<const INameIndexLookup>;
using IRegexInfoPtr = std::shared_ptr<const IRegexInfo>;
using IRegexPtr = std::shared_ptr<const IRegex>;

// One capture group of a match (or, for IMatch, group 0: the whole match).
class ICaptureGroup {
public:
    virtual ~ICaptureGroup() = default;
    // True when the group took part in the match.
    virtual bool Success() const = 0;
    // The group's text; empty when it did not take part.
    virtual std::string Value() const = 0;
    // Byte offset of the group's start in the subject, or −1 when it did not take part.
    virtual TRegexOffset Index() const = 0;
    // End − start in bytes; 0 when the group did not take part.
    virtual TRegexOffset Length() const = 0;
};

// The groups of one match. Count() is capture count + 1 after a successful match, 0 after a
// failed one.
//   Items(i), 0 <= i < Count(): group i (0 is the whole match).
//   Items(-1): the text before the match (0 .. match start).
//   Items(-2): the text after the match (match end .. subject end).
//   Any other index, and -1/-2 of a failed match: a group that did not take part (no error).
//   ItemsByName(name): the named group; raises ERegexBadGroupName for a name the pattern lacks.
class ICaptureGroupCollection {
public:
    virtual ~ICaptureGroupCollection() = default;
    virtual int Count() const = 0;
    virtual ICaptureGroupPtr Items(int index) const = 0;
    virtual ICaptureGroupPtr ItemsByName(std::string_view name) const = 0;
};

// The result of one match attempt; the ICaptureGroup members describe group 0.
// A failed match reports Success false, Index −1, Length 0, empty Value and no groups.
class IMatch : public ICaptureGroup {
public:
    virtual ICaptureGroupCollectionPtr Groups() const = 0;
};

// The successful matches of a global iteration, in subject order.
// Items(i) outside 0..Count()−1 throws std::out_of_range.
class IMatchCollection {
public:
    virtual ~IMatchCollection() = default;
    virtual int Count() const = 0;
    virtual IMatchPtr Items(int index) const = 0;
};

// The pieces of a Split. Items(i) outside 0..Count()−1 throws std::out_of_range.
class IRegexStringList {
public:
    virtual ~IRegexStringList() = default;
    virtual int Count() const = 0;
    virtual const std::string& Items(int index) const = 0;
};

// One named group of a pattern.
struct TRegexGroupName {
    std::string Name;
    int Number = 0;
};

// Group names of a pattern, case-sensitive, sorted by name.
class INameIndexLookup {
public:
    virtual ~INameIndexLookup() = default;
    // The group number; raises ERegexBadGroupName ("Invalid group name '%s'") for an unknown name.
    virtual int IndexOf(std::string_view name) const = 0;
    virtual int Count() const = 0;
    // Entry i in name order; std::out_of_range outside 0..Count()−1.
    virtual const TRegexGroupName& Entries(int index) const = 0;
};

// Facts about a compiled pattern, as PCRE reports them.
class IRegexInfo {
public:
    virtual ~IRegexInfo() = default;
    // Size of the compiled pattern in bytes.
    virtual std::size_t Size() const = 0;
    virtual int CaptureCount() const = 0;
    // Highest back-reference number in the pattern, 0 when none.
    virtual int BackRefMax() const = 0;
    // The fixed first byte of every match (0..255); −1 when a match can only start at the start
    // of the subject or after a newline; −2 when neither is known.
    virtual int FirstChar() const = 0;
    // 256-bit table of possible first bytes, or nullptr; lives as long as the pattern.
    virtual const unsigned char* FirstTable() const = 0;
    // The last fixed byte that every match must contain, or −1.
    virtual int LastLiteral() const = 0;
    // Name of the locale the character tables were built for ("C" for the built-in tables).
    virtual std::string Locale() const = 0;
    virtual TRegexOptions Options() const = 0;
    virtual const std::string& Pattern() const = 0;
    virtual int NameCount() const = 0;
    // Named group i in name order; std::out_of_range outside 0..NameCount()−1.
    virtual const TRegexGroupName& Names(int index) const = 0;
};

// Called once per successful match of a global iteration, in order.
using TRegexMatchCallback = std::function<void(const IMatchPtr&)>;
// Returns the text that replaces the match.
using TRegexSubstituteCallback = std::function<std::string(const IMatchPtr&)>;

// ---- The compiled pattern -------------------------------------------------------------------

// Global iteration (Matches, Split, Substitute): match from 0, then again from the end of each
// match; after an empty match, from one character past it. Every iteration ends, and an empty
// match is never reported twice (for "(?=b)" over "aab": one match, at 2).
//
// Substitute's replacement text expands these "$" tokens for each match; anything else, a "$"
// followed by any other character included, is copied unchanged:
//   $$ a dollar sign      $& the whole match      $0..$n group n      ${name} the named group
//   $` the text before the match    $'' (two apostrophes) the text after it
//   $+ the last group (the whole match when there are no groups)      $_ the entire subject
// A group number >= the match's group count raises ERegexInvalidSubstitutionGroup ("Invalid
// substitution variable $%d"); an unknown ${name} raises ERegexBadGroupName. Tokens are only
// checked when there is a match to replace.
class IRegex {
public:
    virtual ~IRegex() = default;

    bool IsMatch(std::string_view subject) const { return Test(subject, 0, {}); }
    bool IsMatch(std::string_view subject, TRegexMatchOptions options) const {
        return Test(subject, 0, options);
    }
    bool IsMatch(std::string_view subject, TRegexOffset start) const {
        return Test(subject, start, {});
    }
    bool IsMatch(std::string_view subject, TRegexOffset start, TRegexMatchOptions options) const {
        return Test(subject, start, options);
    }

    // Matches from byte offset start. A start below 0 or past the subject's end gives a failed
    // match; a start equal to the subject's length is still tried (an empty match may succeed).
    // The match keeps its own copy of the subject.
    IMatchPtr Match(std::string_view subject) const { return Match(subject, 0, {}); }
    IMatchPtr Match(std::string_view subject, TRegexMatchOptions options) const {
        return Match(subject, 0, options);
    }
    IMatchPtr Match(std::string_view subject, TRegexOffset start) const {
        return Match(subject, start, {});
    }
    IMatchPtr Match(std::string_view subject, TRegexOffset start,
                    TRegexMatchOptions options) const {
        return MatchCopy(subject, start, options);
    }
    // The same, sharing the subject instead of copying it: for loops that call Match again and
    // again from growing offsets over one long text (copying it each time would be quadratic).
    IMatchPtr Match(std::shared_ptr<const std::string> subject, TRegexOffset start = 0,
                    TRegexMatchOptions options = {}) const {
        return MatchShared(std::move(subject), start, options);
    }

    IMatchCollectionPtr Matches(std::string_view subject) const { return MatchAll(subject, {}); }
    IMatchCollectionPtr Matches(std::string_view subject, TRegexMatchOptions options) const {
        return MatchAll(subject, options);
    }
    // Calls callback for each match; an empty callback does nothing.
    void Matches(std::string_view subject, const TRegexMatchCallback& callback) const {
        EachMatch(subject, {}, callback);
    }
    void Matches(std::string_view subject, TRegexMatchOptions options,
                 const TRegexMatchCallback& callback) const {
        EachMatch(subject, options, callback);
    }

    // The texts between matches, always including the (possibly empty) rest after the last
    // match; with includeDelimiters also each match's text; and the text of every capture group
    // that took part, in group order. No match: one piece, the whole subject.
    IRegexStringListPtr Split(std::string_view subject) const {
        return SplitAll(subject, false, {});
    }
    IRegexStringListPtr Split(std::string_view subject, bool includeDelimiters) const {
        return SplitAll(subject, includeDelimiters, {});
    }
    IRegexStringListPtr Split(std::string_view subject, bool includeDelimiters,
                              TRegexMatchOptions options) const {
        return SplitAll(subject, includeDelimiters, options);
    }

    std::string Substitute(std::string_view subject, std::string_view replacement) const {
        return SubstituteAll(subject, replacement, {});
    }
    // An empty callback returns the subject unchanged.
    std::string Substitute(std::string_view subject,
                           const TRegexSubstituteCallback& callback) const {
        return SubstituteEach(subject, callback, {});
    }
    std::string Substitute(std::string_view subject, std::string_view replacement,
                           TRegexMatchOptions options) const {
        return SubstituteAll(subject, replacement, options);
    }
    std::string Substitute(std::string_view subject, const TRegexSubstituteCallback& callback,
                           TRegexMatchOptions options) const {
        return SubstituteEach(subject, callback, options);
    }

    // The compile options as PCRE reports them after compilation: the options given, plus
    // Anchored for a pattern that can only match at the start ("^abc", "\Aabc"), plus Utf8
    // for a pattern that starts with "(*UTF)". Options switched on inside the pattern, such as
    // "(?i)", are not reported.
    virtual TRegexOptions Options() const = 0;
    virtual const std::string& Pattern() const = 0;

protected:
    virtual bool Test(std::string_view subject, TRegexOffset start,
                      TRegexMatchOptions options) const = 0;
    virtual IMatchPtr MatchCopy(std::string_view subject, TRegexOffset start,
                                TRegexMatchOptions options) const = 0;
    virtual IMatchPtr MatchShared(std::shared_ptr<const std::string> subject, TRegexOffset start,
                                  TRegexMatchOptions options) const = 0;
    virtual IMatchCollectionPtr MatchAll(std::string_view subject,
                                         TRegexMatchOptions options) const = 0;
    virtual void EachMatch(std::string_view subject, TRegexMatchOptions options,
                           const TRegexMatchCallback& callback) const = 0;
    virtual IRegexStringListPtr SplitAll(std::string_view subject, bool includeDelimiters,
                                         TRegexMatchOptions options) const = 0;
    virtual std::string SubstituteAll(std::string_view subject, std::string_view replacement,
                                      TRegexMatchOptions options) const = 0;
    virtual std::string SubstituteEach(std::string_view subject,
                                       const TRegexSubstituteCallback& callback,
                                       TRegexMatchOptions options) const = 0;
};

// Compiles a pattern. Raises ERegexException "Invalid Pattern '%s': error at position %d: %s"
// (pattern, PCRE's error offset, PCRE's error text) when it does not compile.
IRegexPtr RegexCreate(std::string_view pattern);
IRegexPtr RegexCreate(std::string_view pattern, TRegexOptions options);
// Compiles with character tables built for a locale (what counts as a letter, digit, case pair
// in the non-UTF byte range). localeCategory is a <locale.h> LC_* value; the locale "C" with
// category 0 means PCRE's built-in tables. The process locale is never changed. Raises
// EBadRegexLocale for an unknown locale or category.
IRegexPtr RegexCreate(std::string_view pattern, TRegexOptions options, std::string_view localeName,
                      int localeCategory);

// The facts PCRE reports about a compiled pattern.
IRegexInfoPtr RegexInfo(const IRegexPtr& regex);

} // namespace brontle
