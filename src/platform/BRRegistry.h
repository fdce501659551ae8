#pragma once
// The per-user key/value store: `registry.ini` in the data folder, one section per key path
// (e.g. section "RequestOptimiseDb", value "Optimise"). The program's own key is the empty key
// path, kept in the section "Root".
//
// Like the registry it stands in for, it never fails loudly: a value that is missing or cannot be
// read gives the caller's default, and a setter that cannot write returns false and changes
// nothing. Safe to call from any thread.
#include <optional>
#include <string>
#include <vector>

namespace brontle {

inline constexpr const char* kRegistryFileName = "registry.ini";
inline constexpr const char* kRegistryRootSection = "Root";

// The data folder + "registry.ini".
std::string RegistryFilePath();

std::optional<std::string> RegistryReadString(const std::string& keyPath, const std::string& name);
std::string RegistryGetString(const std::string& keyPath, const std::string& name,
                              const std::string& fallback = {});
// A value that is not a decimal integer gives the fallback.
int RegistryGetInt(const std::string& keyPath, const std::string& name, int fallback);
// "1"/"0" as written; "true"/"false"/"yes"/"no" and other integers are understood too.
bool RegistryGetBool(const std::string& keyPath, const std::string& name, bool fallback);

// False when the value could not be stored (unwritable file, or a key path or name that cannot
// be represented: empty name, "=", "[", "]" or line breaks in it).
bool RegistrySetString(const std::string& keyPath, const std::string& name,
                       const std::string& value);
bool RegistrySetInt(const std::string& keyPath, const std::string& name, int value);
bool RegistrySetBool(const std::string& keyPath, const std::string& name, bool value);

bool RegistryDeleteValue(const std::string& keyPath, const std::string& name);
// Removes the key path's section with all its values.
bool RegistryDeleteKey(const std::string& keyPath);
// Names of the values under the key path, in file order.
std::vector<std::string> RegistryValueNames(const std::string& keyPath);

} // namespace brontle
