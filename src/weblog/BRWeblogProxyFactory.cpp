/*
 * Builds the proxy of one weblog account from three clients, one per role. Each role gets a name:
 * the account's own name for that role when the type is custom, the type name otherwise. The name
 * becomes a client either directly, as an interface name, or through the matching service section.
 * Every client gets the same connection settings. The account overload copies its fields into
 * TWeblogProxySettings and sets FTP on the proxy once it exists.
 */
#include "weblog/BRWeblogProxyFactory.h"

#include "weblog/BRWeblogAccount.h"

namespace brontle {

// An interface name wins over a service of the same name. A service whose entry for the role is
// empty, or is not an interface name, also gives nullptr.
std::unique_ptr<IBRWeblogApi> MakeClientForRole(const std::string& name, TWeblogRole role,
                                                const TWeblogServices& services) {
    if (auto client = MakeWeblogApi(name))
        return client;
    if (auto service = services.Find(name))
        return MakeWeblogApi(ServiceApiForRole(*service, role));
    return nullptr;
}

std::unique_ptr<TBRWeblogApiProxy> MakeWeblogProxy(const TWeblogProxySettings& settings,
                                                   const TWeblogServices& services) {
    // When not custom, all three roles resolve the type name, so a service section yields a
    // possibly different interface per role. A role that yields no client reaches the proxy as
    // nullptr and gets no settings.
    const bool custom = settings.typeName == kCustomWeblogType;
    auto make = [&](const std::string& customName, TWeblogRole role) {
        auto client = MakeClientForRole(custom ? customName : settings.typeName, role, services);
        if (client) {
            client->SetUserName(settings.userName);
            client->SetPassword(settings.password);
            client->SetPort(settings.port);
            client->SetRpcPath(settings.rpcPath);
            client->SetHost(settings.host);
            client->SetBlogId(settings.blogId);
            client->SetBlogUrl(settings.blogUrl);
        }
        return client;
    };
    auto categories = make(settings.customCategoriesApi, TWeblogRole::Categories);
    auto posting = make(settings.customPostApi, TWeblogRole::Posting);
    auto fetching = make(settings.customGetPostsApi, TWeblogRole::Fetching);
    return std::make_unique<TBRWeblogApiProxy>(std::move(categories), std::move(posting),
                                               std::move(fetching));
}

// Reads cms.ini anew on each call.
std::unique_ptr<TBRWeblogApiProxy> MakeWeblogProxy(const TBRWeblogAccount& account) {
    return MakeWeblogProxy(account, TWeblogServices::LoadDefault());
}

std::unique_ptr<TBRWeblogApiProxy> MakeWeblogProxy(const TBRWeblogAccount& account,
                                                   const TWeblogServices& services) {
    TWeblogProxySettings settings;
    settings.typeName = account.weblogTypeId;
    settings.customCategoriesApi = account.customGetCategoriesApi;
    settings.customGetPostsApi = account.customGetPostsApi;
    settings.customPostApi = account.customPostApi;
    settings.blogUrl = account.uri;
    settings.blogId = account.serverWeblogId;
    settings.host = HostForPort(account.weblogHost, account.weblogPort);
    settings.rpcPath = account.weblogRpcPath;
    settings.port = account.weblogPort;
    settings.password = account.password;
    settings.userName = account.userName;
    auto proxy = MakeWeblogProxy(settings, services);
    // The brace order follows TFtpSettings' field order (host, port, user, password, remote
    // directory, base address); reordering those fields would misplace these values.
    proxy->SetFtp({account.ftpHost, account.ftpPort, account.ftpUser, account.ftpPassword,
                   account.ftpRemoteDirectory, account.ftpBaseUrl});
    return proxy;
}

} // namespace brontle
