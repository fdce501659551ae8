/*
 * Reads the weblog services of an INI file, one TWeblogService per named section, and answers
 * lookups by name and by role. Load copies each section's keys as text, with defaults for missing
 * keys, and reads HostedService as a Boolean word. ServiceApiForRole gives the interface name that
 * MakeClientForRole turns into a client.
 */
#include "weblog/BRWeblogServices.h"

#include "platform/BRPaths.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <cctype>

namespace brontle {

namespace {

std::string Upper(std::string text) {
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The storage's Boolean words; anything else keeps the default.
bool ReadBoolean(const IniDocument& ini, const std::string& section, const char* key,
                 bool fallback) {
    auto value = ini.Get(section, key);
    if (!value)
        return fallback;
    // The match ignores case: "yes" or "Y" gives true, while "off" keeps the fallback, as a
    // missing key does.
    std::string word = Upper(*value);
    if (word == "TRUE" || word == "YES" || word == "Y" || word == "1")
        return true;
    if (word == "FALSE" || word == "NO" || word == "N" || word == "0")
        return false;
    return fallback;
}

} // namespace

TWeblogServices TWeblogServices::Load(const std::string& path) {
    TWeblogServices services;
    IniDocument ini;
    // A file that cannot be read gives an empty list rather than an error, so no name then
    // resolves to a service.
    try {
        ini = IniFile(path).Load();
    } catch (const EIniFileError&) {
        return services;
    }
    for (const auto& section : ini.Sections()) {
        if (section.empty())
            continue;
        TWeblogService service;
        service.name = section;
        service.host = ini.Get(section, "Host").value_or("");
        // The port stays text and is not checked here.
        service.portNumber = ini.Get(section, "PortNumber").value_or("");
        service.rpcPath = ini.Get(section, "RpcPath").value_or("");
        service.defaultImageUploadType =
            ini.Get(section, "DefaultImageUploadType").value_or("None");
        service.hostedService = ReadBoolean(ini, section, "HostedService", true);
        service.postApi = ini.Get(section, "PostApi").value_or("");
        service.getPostsApi = ini.Get(section, "GetPostsApi").value_or("");
        service.getCategoriesApi = ini.Get(section, "GetCategoriesApi").value_or("");
        // Sections are kept in the order Sections() gives them. If two share a name, Find returns
        // the first and Names lists it once.
        services.services_.push_back(std::move(service));
    }
    return services;
}

TWeblogServices TWeblogServices::LoadDefault() {
    std::string folder = GetApplicationFolder();
    // An empty folder leaves the bare relative name "cms.ini".
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return Load(folder + "cms.ini");
}

std::vector<std::string> TWeblogServices::Names() const {
    std::vector<std::string> names;
    for (const auto& service : services_)
        if (std::find(names.begin(), names.end(), service.name) == names.end())
            names.push_back(service.name);
    // Sorting is by byte value, so names starting with an upper-case letter come before lower-case
    // ones.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<TWeblogService> TWeblogServices::Find(const std::string& name) const {
    for (const auto& service : services_)
        if (service.name == name)
            return service;
    return std::nullopt;
}

std::string ServiceApiForRole(const TWeblogService& service, TWeblogRole role) {
    switch (role) {
    case TWeblogRole::Posting:
        return service.postApi;
    case TWeblogRole::Fetching:
        return service.getPostsApi;
    case TWeblogRole::Categories:
        return service.getCategoriesApi;
    }
    // Reached only for a role value outside the three. The empty name then makes no client.
    return {};
}

} // namespace brontle
