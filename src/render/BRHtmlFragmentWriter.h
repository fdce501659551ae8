#pragma once
// Writes the tree the HTML parser built from an item's fragment back as markup that a browser
// reads into the same tree, whatever element of a page it lands in (see BRHtmlFragment.h for what
// the result holds). The rules follow how a browser's tree builder treats each start tag: it
// closes open elements for some (li, dd, dt, headings, nested a, button, form, nobr, ruby
// parts), ignores others in a select, and leaves SVG and MathML for some. Written where the
// builder would act on them, such tags would make a later end tag of the fragment close an
// element of the page, so they are written where it does not: an li outside ul or ol gets a ul
// around it, a dd or dt outside dl a dl, and the rest lose their own tags.
#include <cstddef>
#include <string>

struct _xmlNode;

namespace brontle {

struct TBRFragmentLimits {
    std::size_t maxAttributes;
    std::size_t maxDepth;
};

// The markup of first and its following siblings, with their descendants.
std::string SelfContainedMarkup(const _xmlNode* first, const TBRFragmentLimits& limits);

} // namespace brontle
