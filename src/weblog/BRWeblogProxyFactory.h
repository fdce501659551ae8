#pragma once
// Builds the proxy of a weblog account: a client per role, chosen by the account's weblog type
// ("cms.ini" names the interface of each role) or, for "Custom", by the account's own choices.
#include "weblog/BRWeblogProxy.h"
#include "weblog/BRWeblogServices.h"

#include <memory>
#include <string>

namespace brontle {

class TBRWeblogAccount;

struct TWeblogProxySettings {
    std::string typeName;
    std::string customCategoriesApi;
    std::string customGetPostsApi;
    std::string customPostApi;
    std::string blogUrl;
    std::string blogId;
    std::string host;
    std::string rpcPath;
    int port = 80;
    std::string password;
    std::string userName;
};

// The client of a name for a role: the three interface names directly, any other name through
// the service's section. Nothing for a name that leads to none.
std::unique_ptr<IBRWeblogApi> MakeClientForRole(const std::string& name, TWeblogRole role,
                                                const TWeblogServices& services);

std::unique_ptr<TBRWeblogApiProxy> MakeWeblogProxy(const TWeblogProxySettings& settings,
                                                   const TWeblogServices& services);
// From the account (the application folder's "cms.ini"), FTP settings included.
std::unique_ptr<TBRWeblogApiProxy> MakeWeblogProxy(const TBRWeblogAccount& account);
std::unique_ptr<TBRWeblogApiProxy> MakeWeblogProxy(const TBRWeblogAccount& account,
                                                   const TWeblogServices& services);

} // namespace brontle
