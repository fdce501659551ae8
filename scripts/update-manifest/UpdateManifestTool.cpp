// brontle-update-manifest: the publisher's side of the signed update check. It makes a key pair,
// and makes and signs the manifest (and signs the installer it names) with the private key; the
// public key goes into the build (BRONTLE_UPDATE_PUBLIC_KEY) and the manifest is published at the
// build's BRONTLE_UPDATE_MANIFEST_URL. scripts/make-update-manifest.sh builds and runs it.
#include "update/BRUpdateManifest.h"
#include "update/BRUpdateSignature.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace brontle;

// Printed on request, and after every usage error in main.
constexpr const char* kUsage =
    "usage:\n"
    "  brontle-update-manifest keygen PRIVATE_KEY_FILE\n"
    "      writes a new private key (readable by you alone) and prints its public key\n"
    "  brontle-update-manifest make --key PRIVATE_KEY_FILE --installer FILE --version VERSION\n"
    "                               --location URL [--display-version TEXT] [--file-name NAME]\n"
    "                               [--element NAME=VALUE]... [--out FILE]\n"
    "      the signed manifest for the installer, downloaded from URL + NAME\n"
    "  brontle-update-manifest sign --key PRIVATE_KEY_FILE [--out FILE] [MANIFEST]\n"
    "      signs a manifest of your own holding <FileSignature></FileSignature>\n";

// Kept apart from other failures so that main can answer with the usage text and exit status 2
// instead of 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // Reads the whole file as raw bytes; a file that cannot be opened throws.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadPrivateKey(const std::string& path) {
    std::string text = ReadAll(path);
    // Drops trailing newlines, carriage returns and spaces, such as the newline that Keygen writes
    // after the key.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    PublicKeyOfPrivateKey(text); // throws for anything that is not a key
    return text;
}

void Write(const std::optional<std::string>& path, const std::string& text) {
    if (!path) {
        std::cout << text;
        return;
    }
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    // Checks both the write and the flush, so a failure of the buffered write also throws.
    if (!(out << text) || !out.flush())
        throw std::runtime_error("cannot write " + *path);
}

// Text for an element's content: the manifest is XML.
std::string XmlText(const std::string& value) {
    // Escapes only &, < and >, which is enough for element content; "a<b&c" becomes
    // "a&lt;b&amp;c".
    std::string out;
    for (char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // Only '/' counts as a separator: "dist/x.exe" gives "x.exe", and a name with no slash is
    // returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Keygen(const std::vector<std::string>& args) {
    if (args.size() != 1)
        throw UsageError("keygen needs the file to write the private key to");
    const auto [privateKey, publicKey] = GenerateUpdateKeyPair();
    const std::string& path = args[0];
    std::FILE* file = std::fopen(path.c_str(), "wx"); // never over an existing key
    if (!file)
        throw std::runtime_error("cannot create " + path + " (does it exist already?)");
    ::chmod(path.c_str(), 0600);
    // The key is written with a trailing newline, which ReadPrivateKey trims again.
    const bool written = std::fputs((privateKey + "\n").c_str(), file) >= 0;
    // fclose runs whatever fputs returned, so the file is closed before either failure throws.
    if (std::fclose(file) != 0 || !written)
        throw std::runtime_error("cannot write " + path);
    // Only the public key goes to standard output; the private key goes only to the file.
    std::cout << publicKey << "\n";
    return 0;
}

bool IsElementName(const std::string& name) {
    // The first character must be a letter and every character a letter, digit, '-' or '_', so a
    // name can go into a tag unescaped, as Make writes it.
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return true;
}

struct Options {
    // Option values keyed by name without the dashes; a repeated option keeps its last value.
    std::map<std::string, std::string> values;
    // --element pairs in command-line order, with repeats kept.
    std::vector<std::pair<std::string, std::string>> elements;
    std::vector<std::string> positional;
};

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Every word starting with "--" takes the next word as its value, whatever it looks like,
        // so "--out --key" sets out to "--key".
        if (arg.rfind("--", 0) != 0) {
            options.positional.push_back(arg);
            continue;
        }
        if (i + 1 >= args.size())
            throw UsageError(arg + " needs a value");
        const std::string value = args[++i];
        if (arg == "--element") {
            // Splits at the first '=', so the value may itself contain '='.
            const auto equals = value.find('=');
            if (equals == std::string::npos || !IsElementName(value.substr(0, equals)))
                throw UsageError("--element needs NAME=VALUE, NAME of letters, digits, - and _");
            options.elements.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else {
            options.values[arg.substr(2)] = value;
        }
    }
    return options;
}

std::string Required(const Options& options, const std::string& name) {
    const auto found = options.values.find(name);
    // An option given with an empty value counts as missing.
    if (found == options.values.end() || found->second.empty())
        throw UsageError("--" + name + " is missing");
    return found->second;
}

std::optional<std::string> Optional(const Options& options, const std::string& name) {
    const auto found = options.values.find(name);
    // Unlike Required, this returns an empty value as given.
    return found == options.values.end() ? std::nullopt : std::optional(found->second);
}

int Make(const std::vector<std::string>& args) {
    const Options options = ParseOptions(args);
    // The key is read and checked first, so a bad key fails before the installer is read.
    const std::string privateKey = ReadPrivateKey(Required(options, "key"));
    const std::string installerPath = Required(options, "installer");
    const std::string version = Required(options, "version");
    const std::string location = Required(options, "location");
    // --file-name defaults to the last component of the installer path, and either way the name
    // must pass IsSafeInstallerFileName.
    const std::string fileName = Optional(options, "file-name").value_or(BaseName(installerPath));
    if (!IsSafeInstallerFileName(fileName))
        throw UsageError("\"" + fileName + "\" cannot be an installer's file name");
    const std::string installer = ReadAll(installerPath);
    // The installer signature covers the SHA-512 digest of the installer's bytes, signed for the
    // installer purpose.
    const std::string installerSignature =
        SignUpdateDigest(Sha512Of(installer), TUpdateSignaturePurpose::Installer, privateKey);

    std::ostringstream text;
    // FileSignature stays empty here because it is where SignManifest puts the manifest's own
    // signature, the same placeholder that sign requires. FileSize is the installer's size in
    // bytes, and DisplayVersion defaults to --version.
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Manifest>\n"
         << "  <FileSignature></FileSignature>\n"
         << "  <FileName>" << XmlText(fileName) << "</FileName>\n"
         << "  <AvailableVersion>" << XmlText(version) << "</AvailableVersion>\n"
         << "  <UpdateLocation>" << XmlText(location) << "</UpdateLocation>\n"
         << "  <FileSize>" << installer.size() << "</FileSize>\n"
         << "  <DisplayVersion>" << XmlText(Optional(options, "display-version").value_or(version))
         << "</DisplayVersion>\n"
         << "  <UpdateFileSignature>" << installerSignature << "</UpdateFileSignature>\n";
    // Extra elements follow the fixed ones in command-line order; their names go in unescaped, as
    // IsElementName allowed them, and their values are escaped.
    for (const auto& [name, value] : options.elements)
        text << "  <" << name << ">" << XmlText(value) << "</" << name << ">\n";
    text << "</Manifest>\n";
    Write(Optional(options, "out"), SignManifest(text.str(), privateKey));
    return 0;
}

int Sign(const std::vector<std::string>& args) {
    const Options options = ParseOptions(args);
    const std::string privateKey = ReadPrivateKey(Required(options, "key"));
    if (options.positional.size() > 1)
        throw UsageError("sign takes one manifest");
    // Without a file name, the manifest is read from standard input.
    const std::string manifest = options.positional.empty()
                                     ? std::string(std::istreambuf_iterator<char>(std::cin),
                                                   std::istreambuf_iterator<char>())
                                     : ReadAll(options.positional[0]);
    // Only this exact empty pair is accepted; a self-closing tag or one with spaces between the
    // tags fails.
    if (manifest.find("<FileSignature></FileSignature>") == std::string::npos)
        throw UsageError(
            "the manifest needs <FileSignature></FileSignature> where the signature goes");
    Write(Optional(options, "out"), SignManifest(manifest, privateKey));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Skips the program name; the first word is the command and the rest are its arguments.
    const std::vector<std::string> all(argv + 1, argv + argc);
    try {
        if (all.empty())
            throw UsageError("no command");
        const std::vector<std::string> args(all.begin() + 1, all.end());
        if (all[0] == "keygen")
            return Keygen(args);
        if (all[0] == "make")
            return Make(args);
        if (all[0] == "sign")
            return Sign(args);
        // Help is recognised only as the command word; "--help" after a command is taken as an
        // option that needs a value.
        if (all[0] == "--help" || all[0] == "help") {
            std::cout << kUsage;
            return 0;
        }
        throw UsageError("unknown command " + all[0]);
    } catch (const UsageError& e) {
        std::cerr << "brontle-update-manifest: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "brontle-update-manifest: " << e.what() << "\n";
        return 1;
    }
}
