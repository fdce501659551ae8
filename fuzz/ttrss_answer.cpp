// Fuzzes what a Tiny Tiny RSS server answers, the way the sync client reads it: the bounded JSON
// read, then the content taken as each call's records (categories, feeds, headlines, the update
// count, the subscription outcome, the session). Anything but ESyncError is a finding.
#include "sync/BRTtrssAnswer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace brontle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    TTtrssAnswer answer;
    try {
        answer = ReadTtrssAnswer(body, "http://127.0.0.1/api/");
    } catch (const ESyncError&) {
        return 0;
    }
    const auto each = [&](auto read) {
        try {
            read(answer.content);
        } catch (const ESyncError&) {
        }
    };
    each([](const nlohmann::json& content) { (void)TtrssSessionOf(content); });
    each([](const nlohmann::json& content) { (void)TtrssCategoriesOf(content); });
    each([](const nlohmann::json& content) { (void)TtrssFeedsOf(content); });
    each([](const nlohmann::json& content) {
        for (const auto& headline : TtrssHeadlinesOf(content))
            (void)headline.content.size();
    });
    each([](const nlohmann::json& content) { (void)TtrssUpdatedCountOf(content); });
    each([](const nlohmann::json& content) { (void)TtrssSubscribedFeedOf(content, "u"); });
    (void)TtrssErrorMessage(answer.errorCode);
    return 0;
}
