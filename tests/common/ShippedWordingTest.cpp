// What the program shows and ships speaks this desktop's words and points at a living web: no
// text the user can see names WININET, Internet Explorer, the registry or Windows, and no address
// of a dead service is left in the sources or the application folder. The check reads the
// shipped texts (data/, packaging/), the help, and every string literal of the sources (comments
// and identifiers are not texts the user sees).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = BRONTLE_SOURCE_DIR;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Text {
    std::string where; // file and line
    std::string text;
};

// The string literals of C++ source, comments left out. Raw strings are read to their delimiter.
std::vector<Text> StringLiterals(const fs::path& file) {
    const std::string s = Read(file);
    std::vector<Text> out;
    int line = 1;
    const auto where = [&] {
        return fs::relative(file, kSource).string() + ":" + std::to_string(line);
    };
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n')
                ++i;
            --i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? s.size() : end + 1;
            for (size_t k = i; k < stop; ++k)
                line += s[k] == '\n';
            i = stop;
        } else if (c == '\'') {
            // A character literal ('"' must not open a string); digit separators (1'000) pass.
            if (i > 0 && std::isalnum(static_cast<unsigned char>(s[i - 1])))
                continue;
            for (++i; i < s.size() && s[i] != '\''; ++i)
                if (s[i] == '\\')
                    ++i;
        } else if (c == '"') {
            const bool raw = i > 0 && s[i - 1] == 'R';
            Text literal{where(), {}};
            if (raw) {
                const size_t open = s.find('(', i);
                const std::string close = ")" + s.substr(i + 1, open - i - 1) + "\"";
                const size_t end = s.find(close, open);
                literal.text = s.substr(open + 1, end - open - 1);
                for (char k : literal.text)
                    line += k == '\n';
                i = end + close.size() - 1;
            } else {
                for (++i; i < s.size() && s[i] != '"'; ++i) {
                    if (s[i] == '\\' && i + 1 < s.size())
                        literal.text += s[i++];
                    literal.text += s[i];
                }
            }
            out.push_back(std::move(literal));
        }
    }
    return out;
}

std::vector<fs::path> FilesUnder(const fs::path& folder, const std::set<std::string>& extensions) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && extensions.count(entry.path().extension().string()))
            files.push_back(entry.path());
    return files;
}

// The texts to read: every string literal of the sources and every shipped text file, whole.
std::vector<Text> ShippedTexts() {
    std::vector<Text> texts;
    for (const fs::path& file : FilesUnder(kSource / "src", {".cpp", ".h"}))
        for (Text& literal : StringLiterals(file))
            texts.push_back(std::move(literal));
    const std::set<std::string> textFiles = {".html", ".htm",     ".txt",  ".ini", ".js",
                                             ".css",  ".qhp",     ".qhcp", ".xml", ".opml",
                                             ".json", ".desktop", ".in",   ".1",   ".md"};
    for (const char* folder : {"data", "packaging"})
        for (const fs::path& file : FilesUnder(kSource / folder, textFiles))
            texts.push_back({fs::relative(file, kSource).string(), Read(file)});
    return texts;
}

TEST(ShippedWordingTest, NoTextNamesAnotherPlatformsParts) {
    // Whole words in any letter case. "windows" in small letters is the desktop's own windows
    // (pop-up windows), an encoding name such as Windows-1252 is a label of the data, and
    // registry.ini is the name of a file.
    const std::regex foreign(
        R"((^|[^\w.-])(wininet|internet explorer|registry|windows)(?![\w]|-\d|\.ini))",
        std::regex::icase);
    // Texts that are stored keys, never shown: changing them would lose what users have stored.
    const std::set<std::string> storedKeys = {
        "Software\\\\Microsoft\\\\Internet Explorer\\\\TypedURLs", // the address box's history
    };
    std::vector<std::string> found;
    for (const Text& t : ShippedTexts()) {
        if (storedKeys.count(t.text))
            continue;
        for (auto it = std::sregex_iterator(t.text.begin(), t.text.end(), foreign);
             it != std::sregex_iterator(); ++it) {
            const std::string word = (*it)[2];
            if (word == "windows")
                continue;
            found.push_back(t.where + ": " + word);
        }
    }
    EXPECT_EQ(found, std::vector<std::string>{});
}

TEST(ShippedWordingTest, NoAddressOfADeadServiceIsLeft) {
    const std::regex dead(R"(yahoo\.com|feedster\.com|technorati\.com|music\.search\.example|)"
                          R"(wendrix\.example)",
                          std::regex::icase);
    // The Media RSS namespace is a name that feeds carry, not an address the reader visits.
    const std::regex namespaceName(R"(search\.yahoo\.com/mrss)", std::regex::icase);
    std::vector<std::string> found;
    for (const Text& t : ShippedTexts()) {
        const std::string text = std::regex_replace(t.text, namespaceName, "");
        if (std::regex_search(text, dead))
            found.push_back(t.where);
    }
    EXPECT_EQ(found, std::vector<std::string>{});
}

// The scanner itself: literals are found, comments are not, and a quote inside a character
// literal or an escaped one does not derail it.
TEST(ShippedWordingTest, TheScannerReadsLiteralsAndSkipsComments) {
    const fs::path file = fs::temp_directory_path() / "shipped-wording-scanner.cpp";
    {
        std::ofstream out(file);
        out << "// \"in a comment\"\nchar q = '\"'; auto a = \"one \\\"two\\\"\";\n"
               "/* \"block\" */ auto b = R\"x(raw \"three\")x\"; int n = 1'000; auto c = "
               "\"four\";\n";
    }
    std::vector<std::string> texts;
    for (const Text& t : StringLiterals(file))
        texts.push_back(t.text);
    fs::remove(file);
    EXPECT_EQ(texts, (std::vector<std::string>{"one \\\"two\\\"", "raw \"three\"", "four"}));
}

} // namespace
