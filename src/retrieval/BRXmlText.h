#pragma once
// Text libxml2 allocates for the caller (node contents, attribute values, serialised
// documents), held so that it is freed also when copying it out throws.
#include "common/BRHandle.h"

#include <libxml/xmlmemory.h>

#include <cstddef>
#include <string>

namespace brontle {

// libxml2's xmlFree is a function pointer variable, not a function a template can name.
inline void ReleaseXmlText(xmlChar* text) {
    xmlFree(text);
}

using XmlText = UniqueHandle<xmlChar, ReleaseXmlText>;

// The text as a string (empty for none), freeing libxml2's copy.
inline std::string TakeXmlText(xmlChar* text) {
    const XmlText owned(text);
    return owned ? std::string(reinterpret_cast<const char*>(owned.get())) : std::string();
}

// The first size bytes of the text (a serialisation that may hold NUL characters).
inline std::string TakeXmlText(xmlChar* text, int size) {
    const XmlText owned(text);
    return owned && size > 0
               ? std::string(reinterpret_cast<const char*>(owned.get()), static_cast<size_t>(size))
               : std::string();
}

} // namespace brontle
