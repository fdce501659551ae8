#pragma once
// The weblog services the program knows: "cms.ini" in the application folder, one section per
// service (the section name is the account's weblog type), with the presets the accounts wizard
// fills in and the interface each role of the proxy speaks.
#include <optional>
#include <string>
#include <vector>

namespace brontle {

// The type name of an account that names its interfaces itself.
inline constexpr const char* kCustomWeblogType = "Custom";

struct TWeblogService {
    std::string name;
    std::string host;
    std::string portNumber;
    std::string rpcPath;
    std::string defaultImageUploadType = "None"; // "None", "FTP" or "MetaWeblogApi"
    bool hostedService = true; // host, port and path are the service's and cannot be edited
    std::string postApi;
    std::string getPostsApi;
    std::string getCategoriesApi;
};

class TWeblogServices {
public:
    // The file at that path; a missing file has no services.
    static TWeblogServices Load(const std::string& path);
    // The application folder's "cms.ini".
    static TWeblogServices LoadDefault();

    // Section names, sorted.
    std::vector<std::string> Names() const;
    std::optional<TWeblogService> Find(const std::string& name) const;

private:
    std::vector<TWeblogService> services_;
};

// The roles a proxy fills with a client.
enum class TWeblogRole { Posting, Fetching, Categories };

// The interface name a service's section gives for a role; empty when none.
std::string ServiceApiForRole(const TWeblogService& service, TWeblogRole role);

} // namespace brontle
