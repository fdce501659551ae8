// Port 443 is the TLS port: a weblog endpoint on it is reached over https, whether the host came
// from a service's presets, the wizard's fields or an account stored before; an endpoint written
// with "http://" on it is refused before anything (the password above all) is sent.
#include "weblog/BRWeblogAccounts.h"
#include "weblog/BRWeblogProxyFactory.h"
#include "weblog/BRWeblogServices.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace brontle::test {
namespace {

TEST(WeblogTlsPort, BareHostOnPort443SpeaksHttpsAndPlainHttpThereIsRefused) {
    struct Case {
        const char* host;
        int port;
        const char* address; // nullptr: refused
    };
    const Case cases[] = {
        {"blog.example", 443, "https://blog.example/xmlrpc.php"},
        {"https://blog.example", 443, "https://blog.example/xmlrpc.php"},
        {"HTTPS://blog.example", 443, "https://blog.example/xmlrpc.php"},
        {"http://blog.example", 443, nullptr},
        {"HTTP://blog.example", 443, nullptr},
        {"http://blog.example", 80, "http://blog.example/xmlrpc.php"},
        {"blog.example", 80, "http://blog.example/xmlrpc.php"},
        {"blog.example", 8080, "http://blog.example:8080/xmlrpc.php"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        TWeblogServerFields fields{c.host, c.port, "/xmlrpc.php", "ann", "secret"};
        if (!c.address) {
            try {
                NormaliseServerFields(fields);
                ADD_FAILURE() << "accepted";
            } catch (const EWeblogError& error) {
                EXPECT_STREQ(error.what(), kPlainHttpOnTlsPort);
            }
            EXPECT_THROW(FetchUsersBlogs(fields), EWeblogError);
            continue;
        }
        const TWeblogServerFields normal = NormaliseServerFields(fields);
        EXPECT_EQ(TXmlRpcEndpoint({normal.host, normal.port, normal.rpcPath}).Url(), c.address);
    }
}

TEST(WeblogTlsPort, PresetAndStoredAccountsOnPort443GoOverHttps) {
    // A service whose presets give port 443 and a host without a scheme, as "cms.ini" does.
    TempDir dir;
    const auto ini = dir.path() / "cms.ini";
    WriteFile(ini, "[Hosted]\nHost=blog.example\nPortNumber=443\nRpcPath=/xmlrpc.php\n"
                   "PostApi=MetaWeblogApi\nGetPostsApi=MetaWeblogApi\n"
                   "GetCategoriesApi=MetaWeblogApi\nHostedService=1\n");
    const TWeblogServices services = TWeblogServices::Load(ini.string());
    const TWeblogTypePreset preset = PresetOfWeblogType(services, "Hosted");
    ASSERT_EQ(preset.port, "443");
    const TWeblogServerFields fields = NormaliseServerFields(
        {preset.host, ParsePortField(preset.port, "port"), preset.rpcPath, "ann", "secret"});
    EXPECT_EQ(fields.host, "https://blog.example");

    // An account stored before with the bare host keeps working, over https.
    TBRWeblogAccount account;
    account.weblogHost = "blog.example";
    account.weblogPort = 443;
    account.weblogRpcPath = "/xmlrpc.php";
    account.weblogTypeId = kCustomWeblogType;
    account.customPostApi = account.customGetPostsApi = account.customGetCategoriesApi =
        kApiMetaWeblog;
    EXPECT_EQ(account.EndpointUrl(), "https://blog.example/xmlrpc.php");
    EXPECT_FALSE(account.SendsPasswordInClear());
    auto proxy = MakeWeblogProxy(account, services);
    ASSERT_NE(proxy->PostingClient(), nullptr);
    EXPECT_TRUE(proxy->PostingClient()->Endpoint().IsSecure());
    EXPECT_EQ(proxy->PostingClient()->Endpoint().Url(), "https://blog.example/xmlrpc.php");
}

} // namespace
} // namespace brontle::test
