// A whole XML-RPC address pasted into the host field is taken apart into host, port and path,
// instead of being sent to "/xmlrpc.php:443/xmlrpc.php"; what cannot be read says what the field
// wants.
#include "weblog/BRWeblogAccounts.h"
#include "weblog/BRXmlRpcClient.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

TEST(PastedServerAddress, IsSpreadOverHostPortAndPath) {
    struct Case {
        const char* host;
        int port;
        const char* path;
        const char* address; // the endpoint after normalising
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/xmlrpc.php", 443, "/xmlrpc.php",
         "http://127.0.0.1:8080/xmlrpc.php"},
        {"https://blog.example/wp/xmlrpc.php", 80, "/xmlrpc.php",
         "https://blog.example/wp/xmlrpc.php"},
        {"blog.example:8080/RPC2", 80, "/xmlrpc.php", "http://blog.example:8080/RPC2"},
        {"blog.example:8080", 80, "/xmlrpc.php", "http://blog.example:8080/xmlrpc.php"},
        {"https://blog.example/", 443, "/xmlrpc.php", "https://blog.example/xmlrpc.php"},
        // What the field is meant for is left alone.
        {"blog.example", 8080, "/RPC2", "http://blog.example:8080/RPC2"},
        {"https://blog.example", 443, "/xmlrpc.php", "https://blog.example/xmlrpc.php"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const TWeblogServerFields fields =
            NormaliseServerFields({c.host, c.port, c.path, "ann", "secret"});
        EXPECT_EQ(TXmlRpcEndpoint({fields.host, fields.port, fields.rpcPath}).Url(), c.address);
    }
    for (const char* unreadable :
         {"ftp://blog.example/x", "http://blog.example:99999/x", "http://ann:pw@blog.example/x"}) {
        SCOPED_TRACE(unreadable);
        try {
            NormaliseServerFields({unreadable, 80, "/xmlrpc.php", "ann", "secret"});
            ADD_FAILURE() << "accepted";
        } catch (const EWeblogError& error) {
            EXPECT_NE(std::string(error.what()).find("whole XML-RPC address"), std::string::npos);
        }
    }
}

} // namespace
} // namespace brontle
