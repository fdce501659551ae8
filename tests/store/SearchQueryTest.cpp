// The search language's translation: ordinary queries keep their meaning, hostile texts become
// text or nothing, and whatever comes out parses in the real index.
#include "StoreFixture.h"
#include "store/BRSearchQuery.h"

#include <optional>
#include <random>
#include <string>

using namespace brontle;
using namespace brontle::test;

namespace {

using namespace std::string_literals;

// A text the user typed and the match expression it must translate to.
struct Case {
    std::string text;
    std::optional<std::string> match; // nothing: could not run
};

// Built once and shared by both tests that walk the cases. The length cases accept exactly
// kMaxSearchTextBytes bytes and refuse one more. Trailing spaces count toward that limit too, as
// the last case shows.
const std::vector<Case>& TranslationCases() {
    // As the expectations show, each word or phrase becomes a quoted string and neighbours join
    // with AND. An OR chain is put in parentheses. Negated terms follow one NOT, ORed together,
    // with the positive part in parentheses. A prefix keeps its * outside the quotes. A text of
    // only negations yields nothing. The std::string_literals suffix s keeps embedded NUL bytes in
    // the texts.
    static const std::vector<Case> cases = {
        // Ordinary queries.
        {"fossil", R"("fossil")"},
        {"  fossil\treptile \n", R"("fossil" AND "reptile")"},
        {R"("marine reptile")", R"("marine reptile")"},
        {"fossil OR shell", R"(("fossil" OR "shell"))"},
        {"lyme fossil OR shell OR bone", R"("lyme" AND ("fossil" OR "shell" OR "bone"))"},
        {"fossil AND reptile", R"("fossil" AND "reptile")"},
        {"fossil -dinosaur", R"(("fossil") NOT "dinosaur")"},
        {"fossil NOT dinosaur -bird", R"(("fossil") NOT ("dinosaur" OR "bird"))"},
        {R"(-"marine reptile" fossil)", R"(("fossil") NOT "marine reptile")"},
        {"a OR -b", R"(("a") NOT "b")"},
        {"ichthy*", R"("ichthy" *)"},
        {R"("marine rep"*)", R"("marine rep" *)"},
        {"or and not", R"("or" AND "and" AND "not")"},
        {"Brontë Haworth", R"("Brontë" AND "Haworth")"},
        {"e-mail", R"("e-mail")"},
        // Operators without anything to act on are ignored.
        {"OR", std::nullopt},
        {"AND AND", std::nullopt},
        {"NOT", std::nullopt},
        {"OR OR fossil", R"("fossil")"},
        {"fossil OR", R"("fossil")"},
        {"fossil OR OR shell", R"(("fossil" OR "shell"))"},
        {"fossil NOT", R"("fossil")"},
        {"NOT NOT fossil", std::nullopt},
        {"-fossil", std::nullopt},
        {"-", std::nullopt},
        // The engine's syntax is text.
        {"NEAR(fossil shell)", R"~("NEAR(fossil" AND "shell)")~"},
        {"title:fossil", R"("title:fossil")"},
        {"^fossil", R"("^fossil")"},
        {"+fossil", R"("+fossil")"},
        {"fossil*shell", R"("fossil*shell")"},
        {R"(a"b"c)", R"("a" AND "b" AND "c")"},
        {R"(say "hi)", R"("say" AND "hi")"},
        {R"("unbalanced phrase)", R"("unbalanced phrase")"},
        {R"("it""s")", R"("it" AND "s")"},
        {"fish — chips", R"("fish" AND "chips")"},
        {"fossil ^ ( ) OR shell", R"(("fossil" OR "shell"))"},
        // Nothing to search for.
        {"", std::nullopt},
        {" \t\r\n", std::nullopt},
        {R"(")", std::nullopt},
        {R"("")", std::nullopt},
        {R"(""")", std::nullopt},
        {"*", std::nullopt},
        {"** * ***", std::nullopt},
        {"( ) ^ : - + ,", std::nullopt},
        {"— … ✓ 😀", std::nullopt},
        // Bytes that are not UTF-8, and control characters, separate words.
        {"\xff\xfe", std::nullopt},
        {"caf\xe9 bar", R"("caf" AND "bar")"},
        {"\xc0\xaf"
         "fossil",
         R"("fossil")"},                // an overlong "/" is no character
        {"\xed\xa0\x80", std::nullopt}, // a lone surrogate
        {"fos\0sil"s, R"("fos" AND "sil")"},
        {"\0\0\0"s, std::nullopt},
        {"\"fos\0sil\""s, R"("fos sil")"},
        {"fossil\x01shell", R"("fossil" AND "shell")"},
        // A pasted page is refused rather than run.
        {std::string(100 * 1024, 'a'), std::nullopt},
        {std::string(kMaxSearchTextBytes, 'a'),
         "\"" + std::string(kMaxSearchTextBytes, 'a') + "\""},
        {std::string(kMaxSearchTextBytes + 1, 'a'), std::nullopt},
        {"fossil " + std::string(100 * 1024, ' '), std::nullopt},
    };
    return cases;
}

// Gives count distinct words, each followed by a space; count 3 gives "w0 w1 w2 ".
std::string WordsQuery(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "w" + std::to_string(i) + " ";
    return text;
}

// The text in the message is cut to 80 bytes, so the 100 KiB cases do not flood the output.
TEST(SearchQueryTranslation, OrdinaryAndHostileTexts) {
    for (const auto& c : TranslationCases())
        EXPECT_EQ(TranslateSearchQuery(c.text), c.match) << "text: " << c.text.substr(0, 80);
}

TEST(SearchQueryTranslation, WordLimitCountsEveryWord) {
    // Exactly kMaxSearchWords words are accepted, and one more is refused.
    EXPECT_TRUE(TranslateSearchQuery(WordsQuery(kMaxSearchWords)));
    EXPECT_FALSE(TranslateSearchQuery(WordsQuery(kMaxSearchWords + 1)));
    // Words inside a phrase and hyphenated parts count too.
    EXPECT_FALSE(TranslateSearchQuery("\"" + WordsQuery(kMaxSearchWords + 1) + "\""));
    // "a" followed by kMaxSearchWords copies of "-b" has kMaxSearchWords + 1 parts, one over the
    // limit. A single hyphen, as in "e-mail", still gives one quoted term.
    std::string hyphenated = "a";
    for (std::size_t i = 0; i < kMaxSearchWords; ++i)
        hyphenated += "-b";
    EXPECT_FALSE(TranslateSearchQuery(hyphenated));
}

// Every expression the translation makes must run, whatever the text was.
class SearchQueryEngineTest : public StoreTest {
protected:
    // The three items are set up to tell the readings apart. Only titleInText_ has the words
    // "title" and "fossil" next to each other. Only nearText_ has "fossil shell" as a phrase. Only
    // titleOnly_ mentions "cliff".
    void SetUp() override {
        StoreTest::SetUp();
        const int feed = Add("Fossils", IdOfType(ntFeeds));
        titleOnly_ = AddItem(feed, "fossil", 0, "a bone from the cliff");
        titleInText_ = AddItem(feed, "Notes", 0, "the title: fossil of the week");
        nearText_ = AddItem(feed, "near fossil shell", 0, "");
    }

    // The ids the expression matches; fails the test when the engine rejects it.
    std::vector<int> Run(const std::string& match) {
        std::vector<int> ids;
        // The try covers both Prepare and Step. An expression the engine rejects at either point
        // then records a non-fatal failure, and the caller's loop goes on with the ids found so
        // far.
        try {
            // The expression is bound rather than spliced into the SQL. Ordering by rowid makes
            // the result comparable with id lists in ascending order.
            Statement q = Db().Prepare("SELECT rowid FROM FeedItemSearch WHERE FeedItemSearch "
                                       "MATCH :Q ORDER BY rowid");
            q.Bind("Q", match);
            while (q.Step())
                ids.push_back(static_cast<int>(q.Int(0)));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "rejected: " << match << "\n" << e.what();
        }
        return ids;
    }

    // Each stays -1 until SetUp stores the id of its item.
    int titleOnly_ = -1, titleInText_ = -1, nearText_ = -1;
};

// Only texts that translate are run; a nullopt translation has nothing to hand to the engine.
TEST_F(SearchQueryEngineTest, EveryTranslationRuns) {
    for (const auto& c : TranslationCases())
        if (auto match = TranslateSearchQuery(c.text))
            Run(*match);

    // Texts stitched from the engine's own syntax and broken characters.
    const std::string pieces[] = {"\"",
                                  "*",
                                  "(",
                                  ")",
                                  ":",
                                  "^",
                                  "-",
                                  "+",
                                  " ",
                                  "OR",
                                  "AND",
                                  "NOT",
                                  "NEAR",
                                  "NEAR(",
                                  "title",
                                  "fossil",
                                  "é",
                                  "\xff",
                                  std::string(1, '\0'),
                                  "{",
                                  "}",
                                  ",",
                                  "'",
                                  "\\",
                                  "\xe2\x80"};
    // A fixed seed gives the same 3000 texts on every run, since std::mt19937 is fully specified,
    // so a failure repeats.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    // Each text joins 1 to 12 pieces, picked with repetition.
    std::uniform_int_distribution<int> length(1, 12);
    int ran = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (int n = length(random); n > 0; --n)
            text += pieces[pick(random)];
        if (auto match = TranslateSearchQuery(text)) {
            ++ran;
            Run(*match);
        }
    }
    // ran counts only texts that gave an expression. More than a third of the 3000 must do so, or
    // the loop would mostly test refusals rather than the engine.
    EXPECT_GT(ran, 1000) << "the mix should mostly give queries that run";
}

TEST_F(SearchQueryEngineTest, SyntaxInTheTextDoesNotChangeTheQuery) {
    // Pairs a text with the ids it must match, in rowid order to agree with Run.
    struct Expect {
        const char* text;
        std::vector<int> ids;
    } cases[] = {
        // A column filter would find the item titled "fossil"; as text it is the phrase.
        {"title:fossil", {titleInText_}},
        {"fossil", {titleOnly_, titleInText_, nearText_}},
        // NEAR would find the two words anywhere near each other; as text it is a phrase.
        {"NEAR(fossil shell)", {nearText_}},
        {"fossil -cliff", {titleInText_, nearText_}},
        {"cliff OR week", {titleOnly_, titleInText_}},
        {"fos*", {titleOnly_, titleInText_, nearText_}},
        {"\"fossil shell\"", {nearText_}},
        {"\"shell fossil\"", {}},
    };
    // ASSERT stops at a text that gives no expression, because *match would then have no value.
    for (const auto& c : cases) {
        auto match = TranslateSearchQuery(c.text);
        ASSERT_TRUE(match) << c.text;
        EXPECT_EQ(Run(*match), c.ids) << c.text << " -> " << *match;
    }
}

} // namespace
