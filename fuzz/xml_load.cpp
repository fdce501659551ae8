// Fuzzes document loading: the strict parse, the forgiving second parse and its serialisations,
// the namespace set-up, then a few XPath queries and node walks over whatever loaded.
#include "retrieval/BRXmlDocument.h"
#include "retrieval/BRXmlUtils.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace brontle;

namespace {

// Visits every node below the given one depth first, reading each child's names, value and
// attributes. The cap of 300 levels keeps deeply nested input from exhausting the stack; anything
// deeper is not visited.
void Walk(const TBRXmlNode& node, int depth) {
    if (depth > 300)
        return;
    for (TBRXmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        (void)child.Name();
        (void)child.LocalName();
        (void)child.Value();
        for (const TBRXmlNode& attr : child.Attributes())
            (void)attr.Value();
        Walk(child, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        TBRXmlDocument doc = TBRXmlDocument::FromText(text);
        TBRXmlNode root = doc.DocumentElement();
        if (!root)
            return 0;
        (void)doc.SelectSingleNode("/rss/channel/item/title");
        (void)doc.SelectSingleNode("//*[local-name()='entry']/*[local-name()='link']/@href");
        // Builds one query from each prefix the document reports, so text taken from the input
        // itself reaches the XPath layer.
        for (const auto& [prefix, uri] : doc.Namespaces())
            (void)doc.SelectSingleNode("//" + prefix + ":*");
        (void)doc.SelectNodes("//*");
        // Outputs for the typed reads below; those reads only have to run, and whether a node was
        // found is not checked.
        std::string out;
        int number = 0;
        double date = 0;
        doc.GetText("/*/*[1]", out);
        doc.GetInteger("//*[1]", number);
        doc.GetDateTime("//*[2]", date);
        (void)root.Text();
        (void)InnerXml(root);
        Walk(doc.Document(), 0);
        (void)doc.Xml();
        // A second document made from the root element alone, with its root prefix stripped and
        // written out, exercises the copy path on whatever loaded.
        TBRXmlDocument copy = TBRXmlDocument::FromNode(root);
        copy.StripRootPrefix();
        (void)copy.Xml();
    } catch (const ECreateXmlDocumentError&) {
    } catch (const EXmlError&) {
    }
    return 0;
}
