#pragma once
// How much text a document's entity references stand for.
//
// Loading keeps entity references as references, so the tree of a document stays small; but
// every reader of the text and every writer of markup sees each reference replaced. One internal
// entity of 100 KB used 5,000 times turns a 115 KB feed into half a gigabyte of text, so the
// loader measures the replacement text and refuses a document that stands for much more text
// than it holds.
#include <cstddef>

struct _xmlDoc;

namespace brontle {

// The most replacement text a document of inputBytes may stand for: ten times its size, at
// least 1 MiB (a small document may use a few entities freely), at most 50 MiB (the default
// limit on a fetched feed).
std::size_t EntityExpansionLimit(std::size_t inputBytes);

// The replacement text of every entity reference in the document (in element content and in
// attribute values, nested references counted where they are used), in bytes. Counting stops
// as soon as the total passes limit, so the result is either exact or just above limit.
std::size_t ExpandedEntityBytes(const _xmlDoc* doc, std::size_t limit);

} // namespace brontle
