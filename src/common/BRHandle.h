#pragma once
// Owning pointers for the C libraries' handles: one template instead of a deleter struct per
// handle type.
//
//   UniqueHandle<pcre2_code, pcre2_code_free> code(pcre2_compile(...));
//   UniqueHandle<xmlDoc, xmlFreeDoc> doc(xmlReadMemory(...));
//
// The release function is part of the type, so the pointer stays the size of a raw pointer. A
// function that takes more than the handle, or a function pointer variable (libxml2's xmlFree),
// is given as a captureless lambda: UniqueHandle<char, [](char* p) { xmlFree(p); }>.
#include <memory>
#include <type_traits>

namespace brontle {

template <auto Release> struct ReleaseWith {
    template <typename T> void operator()(T* handle) const noexcept {
        if (handle)
            Release(handle);
    }
};

template <typename T, auto Release> using UniqueHandle = std::unique_ptr<T, ReleaseWith<Release>>;

// For handle types that are themselves pointers to an opaque struct (locale_t, CURL*).
template <typename PointerType, auto Release>
using UniquePointee = UniqueHandle<std::remove_pointer_t<PointerType>, Release>;

} // namespace brontle
