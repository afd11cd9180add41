#pragma once
// Whole PDF files with page trees of a chosen shape, made in memory for the
// tests and benchmarks of page lists: a flat tree (one Pages node whose Kids
// list every page), one page listed many times, and a Pages node that lists
// itself among its kids.

#include <cstddef>
#include <string>
#include <vector>

namespace quillet::testsupport {

// A whole file of objects 1..n, in order, with a cross-reference table and a
// trailer whose /Root is object 1.
std::string pdf_from_objects(const std::vector<std::string>& objects);

// `pages` pages of 72 x 72 points under one Pages node (/Count correct), all
// sharing one tiny content stream.
std::string flat_page_tree_pdf(size_t pages);

// One page object listed `references` times in the Kids of the only Pages
// node, whose /Count says `references`.
std::string repeated_page_pdf(size_t references);

// A Pages node whose Kids are itself followed by `pages` distinct pages
// (page i is (100 + i) points wide), with a /Count of 999,999,999,999.
std::string self_containing_tree_pdf(size_t pages);

}  // namespace quillet::testsupport
