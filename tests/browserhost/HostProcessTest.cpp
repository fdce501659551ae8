// The real brontle-browser-host program as the browser runs it: framed messages on standard
// input, answers on standard output, and the reader program (here a recorder) started only for
// valid requests, with its arguments passed as they are (no shell).
#include "browserhost/BRNativeMessaging.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace brontle {
namespace {

using nlohmann::json;

std::string Frame(const std::string& body) {
    const auto length = static_cast<std::uint32_t>(body.size());
    std::string framed(sizeof length, '\0');
    std::memcpy(framed.data(), &length, sizeof length);
    return framed + body;
}

class HostProcessTest : public ::testing::Test {
protected:
    HostProcessTest() {
        // Writes each argument it gets, NUL-terminated, one run after the other.
        test::WriteFile(recorder(), "#!/bin/sh\nprintf '%s\\0' \"$@\" >> \"$0.calls\"\n");
        std::filesystem::permissions(recorder(), std::filesystem::perms::owner_all);
    }

    std::filesystem::path recorder() const { return dir / "reader"; }
    std::filesystem::path calls() const { return dir / "reader.calls"; }

    // Runs the host with the input bytes; returns its exit status and parsed answers.
    int RunHost(const std::string& input, std::vector<json>& answers,
                const std::string& readerProgram = {}) {
        test::WriteFile(dir / "in", input);
        test::ScopedEnv reader("BRONTLE_READER_PROGRAM",
                               readerProgram.empty() ? recorder().string() : readerProgram);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, (dir / "in").c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string origin = "chrome-extension://ohaneihfddhmnpkeoppmphgkepdcnlod/";
        char* argv[] = {const_cast<char*>(BRONTLE_BROWSER_HOST_PATH),
                        const_cast<char*>(origin.c_str()), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);

        const int out = ::open((dir / "out").c_str(), O_RDONLY);
        while (std::optional<std::string> answer = ReadNativeMessage(out))
            answers.push_back(json::parse(*answer));
        ::close(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The argument lists the recorder got, waiting for at least `expected` of them.
    std::vector<std::vector<std::string>> ReaderCalls(std::size_t expected) {
        std::vector<std::vector<std::string>> runs;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            runs.clear();
            if (std::filesystem::exists(calls())) {
                const std::string text = test::ReadFile(calls());
                std::vector<std::string> arguments;
                for (std::size_t start = 0, end; (end = text.find('\0', start)) != text.npos;
                     start = end + 1) {
                    arguments.push_back(text.substr(start, end - start));
                    if (arguments.size() == 2) {
                        runs.push_back(arguments);
                        arguments.clear();
                    }
                }
            }
            if (runs.size() >= expected || std::chrono::steady_clock::now() > deadline)
                return runs;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    test::TempDir dir;
};

TEST_F(HostProcessTest, ValidRequestsStartTheReaderAndBadOnesAreAnsweredWithAnError) {
    const std::string input =
        Frame(R"j({"command":"subscribe","address":"feed://example.org/rss?a=1&b=$(id)"})j") +
        Frame("not json") + Frame(R"j({"command":"subscribe","address":"javascript:alert(1)"})j") +
        Frame(R"j({"command":"subscribe","address":42})j") +
        Frame(R"j({"command":"weblogThis","page":"file:///etc/passwd","title":"x"})j") +
        Frame(R"j({"command":"weblogThis","page":"https://example.org/a b","title":"x"})j") +
        Frame(R"j({"command":"weblogThis","page":"https://example.org/","title":"A; rm -rf ~"})j");
    std::vector<json> answers;
    EXPECT_EQ(RunHost(input, answers), 0);
    ASSERT_EQ(answers.size(), 7u);
    EXPECT_EQ(answers[0], json({{"ok", true}}));
    for (std::size_t i = 1; i <= 5; ++i) {
        EXPECT_EQ(answers[i]["ok"], false) << answers[i];
        EXPECT_TRUE(answers[i]["error"].is_string()) << answers[i];
    }
    EXPECT_EQ(answers[6], json({{"ok", true}}));

    const auto runs = ReaderCalls(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // nothing else comes late
    ASSERT_EQ(ReaderCalls(2).size(), 2u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"/s", "http://example.org/rss?a=1&b=$(id)"}));
    EXPECT_EQ(runs[1][0], "/w");
    EXPECT_EQ(runs[1][1], "IjxhIGhyZWY9Imh0dHBzOi8vZXhhbXBsZS5vcmcvIj5BOyBybSAtcmYgfjwvYT4i");
}

TEST_F(HostProcessTest, BrokenFramingIsAnsweredOnceAndEndsTheConversation) {
    const struct {
        const char* what;
        std::string input;
        const char* error;
    } cases[] = {
        {"cut length", std::string("\x05\x00", 2), "The message length is incomplete"},
        {"oversized", Frame(std::string(70 * 1024, ' ')), "The message is larger than 65536 bytes"},
        {"huge length, no body", std::string("\xff\xff\xff\x7f", 4),
         "The message is larger than 65536 bytes"},
        {"short body",
         Frame(R"j({"command":"subscribe","address":"https://a.org/"})j").substr(0, 20),
         "The message is shorter than its length"},
    };
    for (const auto& c : cases) {
        // A valid request after the broken one must not be read as one (a cut length or body
        // can only be the end of the input: anything after it would be read as its rest).
        const bool atEnd =
            std::string(c.what) == "short body" || std::string(c.what) == "cut length";
        const std::string valid = Frame(R"j({"command":"subscribe","address":"https://a.org/"})j");
        std::vector<json> answers;
        EXPECT_EQ(RunHost(c.input + (atEnd ? "" : valid), answers), 1) << c.what;
        ASSERT_EQ(answers.size(), 1u) << c.what;
        EXPECT_EQ(answers[0], json({{"ok", false}, {"error", c.error}})) << c.what;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(calls()));
}

TEST_F(HostProcessTest, MissingReaderIsAnErrorAnswer) {
    std::vector<json> answers;
    EXPECT_EQ(RunHost(Frame(R"j({"command":"subscribe","address":"https://a.org/"})j"), answers,
                      (dir / "no-such-reader").string()),
              0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["ok"], false);
    EXPECT_NE(answers[0]["error"].get<std::string>().find("Brontle Reader was not found"),
              std::string::npos);
}

// The panel asks which of a page's feeds the user has already: answered from the reader's own
// database (read, never written), without starting the reader; a question of the wrong shape is
// an error like any other.
TEST_F(HostProcessTest, SubscribedQuestionsAreAnsweredFromTheDatabaseWithoutStartingTheReader) {
    test::ScopedEnv data("BRONTLE_DATA_DIR", (dir.path() / "data").string());
    const test::CommandResult added = test::RunCli({"add-feed", "http://gulls.example/feed.xml"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    const auto before = std::filesystem::last_write_time(dir.path() / "data" / "brontle.db");

    const std::string input =
        Frame(
            R"j({"command":"subscribed","addresses":["http://gulls.example/feed.xml",)j"
            R"j("feed://gulls.example/feed.xml","http://gulls.example/other.xml","file:///x"]})j") +
        Frame(R"j({"command":"subscribed","addresses":"http://gulls.example/feed.xml"})j") +
        Frame(
            R"j({"command":"subscribed","addresses":["a","b","c","d","e","f","g","h","i","j","k"]})j");
    std::vector<json> answers;
    EXPECT_EQ(RunHost(input, answers), 0);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], json({{"ok", true}, {"subscribed", {true, true, false, false}}}));
    EXPECT_EQ(answers[1]["ok"], false);
    EXPECT_EQ(answers[2]["ok"], false);
    EXPECT_FALSE(std::filesystem::exists(calls())) << "the reader was started";
    EXPECT_EQ(std::filesystem::last_write_time(dir.path() / "data" / "brontle.db"), before);

    // No database yet (a new user): nothing is subscribed, and nothing is created.
    test::ScopedEnv empty("BRONTLE_DATA_DIR", (dir.path() / "none").string());
    answers.clear();
    EXPECT_EQ(
        RunHost(Frame(R"j({"command":"subscribed","addresses":["http://a.example/"]})j"), answers),
        0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], json({{"ok", true}, {"subscribed", {false}}}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "none" / "brontle.db"));
}

} // namespace
} // namespace brontle
