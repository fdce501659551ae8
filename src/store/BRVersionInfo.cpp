/*
 * Holds this build's version numbers and text. VersionInfo() builds one instance on its first call
 * and returns that same object after; its file version joins the four numbers with dots.
 */
#include "store/BRVersionInfo.h"

#include "BrontleVersion.h"

namespace brontle {

TBRVersionInfo::TBRVersionInfo()
    : major_(BRONTLE_VERSION_MAJOR), minor_(BRONTLE_VERSION_MINOR),
      release_(BRONTLE_VERSION_RELEASE), build_(BRONTLE_VERSION_BUILD),
      productVersion_(BRONTLE_VERSION_TEXT),
      fileVersion_(std::to_string(major_) + "." + std::to_string(minor_) + "." +
                   std::to_string(release_) + "." + std::to_string(build_)) {}

const TBRVersionInfo& VersionInfo() {
    static const TBRVersionInfo info;
    return info;
}

} // namespace brontle
