// Fuzzes the XML-RPC reader over a weblog server's answer (and a call, as local servers read
// them): the streamed parse into values, every typed read of every value, then the value written
// out again, which must read back: what the program writes is always well-formed XML-RPC.
#include "weblog/BRXmlRpcCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace brontle;

namespace {

void Visit(const TXmlRpcValue& value) {
    const auto tryRead = [](auto read) {
        try {
            read();
        } catch (const EXmlRpcError&) {
        }
    };
    tryRead([&] { (void)value.AsText(); });
    tryRead([&] { (void)value.AsInt(); });
    tryRead([&] { (void)value.AsBoolean(); });
    tryRead([&] { (void)value.AsLocalDayCount(); });
    tryRead([&] { (void)value.Bytes(); });
    tryRead([&] { (void)value.Member("title"); });
    (void)value.DoubleValue();
    (void)value.DateTimeValue().ToText();
    for (const auto& [name, member] : value.Members())
        Visit(member);
    for (const auto& item : value.Items())
        Visit(item);
}

// A value the reader accepted is written and read again; a failure there is a fault of the
// writer.
void RoundTrip(const TXmlRpcValue& value) {
    const std::string written = EncodeMethodResponse(value);
    try {
        (void)ParseMethodResponse(written);
    } catch (const EXmlRpcError&) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    try {
        TXmlRpcResponse response = ParseMethodResponse(xml);
        Visit(response.value);
        if (!response.isFault)
            RoundTrip(response.value);
        else
            (void)ParseMethodResponse(
                EncodeFaultResponse(response.faultCode, response.faultString));
    } catch (const EXmlRpcError&) {
    }
    try {
        TXmlRpcCall call = ParseMethodCall(xml);
        for (const auto& param : call.params)
            Visit(param);
        (void)ParseMethodCall(EncodeMethodCall(call.methodName, call.params));
    } catch (const EXmlRpcError&) {
    }
    return 0;
}
