#include "retrieval/BRXmlEntityBound.h"

#include <libxml/entities.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace brontle {

namespace {

constexpr std::size_t kExpansionFactor = 10;
constexpr std::size_t kExpansionFloor = std::size_t{1} << 20;
constexpr std::size_t kExpansionCeiling = std::size_t{50} << 20;

std::size_t Length(const xmlChar* text) {
    return text == nullptr ? 0 : std::strlen(reinterpret_cast<const char*>(text));
}

std::size_t Saturated(std::size_t a, std::size_t b) {
    return a > SIZE_MAX - b ? SIZE_MAX : a + b;
}

class TExpansionMeter {
public:
    TExpansionMeter(const xmlDoc* doc, std::size_t limit) : doc_(doc), limit_(limit) {}

    // Sums the replacement text of the references in a node list of the document (not inside
    // an entity), with their elements' attributes and descendants.
    void CountReferences(const xmlNode* node) {
        for (; node != nullptr && total_ <= limit_; node = node->next) {
            if (node->type == XML_ENTITY_REF_NODE) {
                total_ = Saturated(total_, ReplacementBytes(node));
            } else if (node->type == XML_ELEMENT_NODE) {
                for (const xmlAttr* a = node->properties; a != nullptr; a = a->next)
                    CountReferences(a->children);
                CountReferences(node->children);
            }
        }
    }

    std::size_t Total() const { return total_; }

private:
    // The text a reference stands for: its entity's content with nested references replaced.
    std::size_t ReplacementBytes(const xmlNode* reference) {
        xmlEntityPtr entity = xmlGetDocEntity(doc_, reference->name);
        if (entity == nullptr)
            return 0;
        auto [it, added] = sizes_.try_emplace(entity, 0);
        if (!added)
            return it->second; // known, or being measured (a loop the parser has refused)
        // The parser builds an entity's tree the first time it meets a reference to it; an
        // entity without one is read as its literal text.
        const std::size_t size =
            entity->children != nullptr ? TextBytes(entity->children) : Length(entity->content);
        sizes_[entity] = size;
        return size;
    }

    // All the text of a node list as a reader of the text sees it.
    std::size_t TextBytes(const xmlNode* node) {
        std::size_t bytes = 0;
        for (; node != nullptr && bytes <= limit_; node = node->next) {
            switch (node->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                bytes = Saturated(bytes, Length(node->content));
                break;
            case XML_ENTITY_REF_NODE:
                bytes = Saturated(bytes, ReplacementBytes(node));
                break;
            case XML_ELEMENT_NODE:
                for (const xmlAttr* a = node->properties; a != nullptr; a = a->next)
                    bytes = Saturated(bytes, TextBytes(a->children));
                bytes = Saturated(bytes, TextBytes(node->children));
                break;
            default:
                break;
            }
        }
        return bytes;
    }

    const xmlDoc* doc_;
    std::size_t limit_;
    std::size_t total_ = 0;
    std::unordered_map<const xmlEntity*, std::size_t> sizes_;
};

} // namespace

std::size_t EntityExpansionLimit(std::size_t inputBytes) {
    const std::size_t scaled =
        inputBytes > kExpansionCeiling ? kExpansionCeiling : inputBytes * kExpansionFactor;
    return std::min(kExpansionCeiling, std::max(kExpansionFloor, scaled));
}

std::size_t ExpandedEntityBytes(const xmlDoc* doc, std::size_t limit) {
    if (doc == nullptr || (doc->intSubset == nullptr && doc->extSubset == nullptr))
        return 0; // without a document type there are no entities of its own
    TExpansionMeter meter(doc, limit);
    meter.CountReferences(doc->children);
    return meter.Total();
}

} // namespace brontle
