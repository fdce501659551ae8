#pragma once
// The XML-RPC wire format: method calls and method responses as XML text, both ways (the
// program writes calls and reads responses; the reverse directions serve local test servers and
// tools).
//
// Reading treats the text as hostile: no DTD, no entity of its own, no network access, nesting
// bounded, nothing but the elements of the format. Anything else raises EXmlRpcError.
#include "weblog/BRXmlRpcValue.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

// The deepest nesting of structs and arrays accepted in a document.
inline constexpr int kXmlRpcMaxDepth = 64;
// The most values one document may hold. A weblog's largest answers (999 posts of a few dozen
// fields each, a long tag list) stay far below; a server that sends more is refused before it
// can make one call take memory out of proportion to anything the program asked for.
inline constexpr std::size_t kXmlRpcMaxValues = 250000;

struct TXmlRpcResponse {
    bool isFault = false;
    int faultCode = 0;
    std::string faultString;
    TXmlRpcValue value; // the one result parameter (nil for a fault)
};

struct TXmlRpcCall {
    std::string methodName;
    std::vector<TXmlRpcValue> params;
};

std::string EncodeMethodCall(std::string_view methodName, const std::vector<TXmlRpcValue>& params);
std::string EncodeMethodResponse(const TXmlRpcValue& value);
std::string EncodeFaultResponse(int code, std::string_view text);
// The <value> element of one value, as it appears inside a call or response.
std::string EncodeValue(const TXmlRpcValue& value);

TXmlRpcResponse ParseMethodResponse(std::string_view xml);
TXmlRpcCall ParseMethodCall(std::string_view xml);

} // namespace brontle
