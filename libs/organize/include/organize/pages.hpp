#pragma once
// The page list and the page tree: listing the pages with what they inherit,
// writing the tree anew as one flat level, and the page arrangement built on
// them (move, reverse, rotate, insert, duplicate, delete, replace).
//
// Pages are addressed by their 0-based position in the page list; texts show
// the position plus one.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cos/object.hpp"
#include "organize/organize.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::organize {

// Distinct page-tree nodes one walk visits at most; a larger tree lists only
// the pages found among the first ones, without an error.
inline constexpr uint64_t kMaxPageTreeNodes = 1'000'000;

// Refusal of a page index when the tree lists no page at all.
inline constexpr std::string_view kNoPagesListed = "the document's page tree lists no pages: the file is damaged";

// The root Pages node: the trailer's Root must be a reference to a catalog
// (a dictionary, or a stream's dictionary) whose Pages is a reference;
// anything else is NoPageTree.
Result<cos::ObjectId> pages_root(const cos::Document& doc);

// Every page in document order with its inherited attributes. Fails only with
// NoPageTree; a damaged tree (kids that are not references, missing objects,
// repeated nodes, cycles) gives the pages that can be reached, maybe none.
Result<std::vector<PageEntry>> collect_pages(const cos::Document& doc);

// The number of pages collect_pages lists.
Result<uint64_t> page_count(const cos::Document& doc);

// Whether the root's first kid is a dictionary: a tree that looks whole
// without walking it. False says only that page_count must be asked.
bool first_kid_is_node(const cos::Document& doc);

// Makes `pages`, in this order, the document's pages: each page gets the
// inherited attributes it lacks and Parent set to the root; the root lists
// them directly as Kids with their Count and loses its own inheritable
// attributes. When the root itself is among the pages (a catalog whose Pages
// names a page), a new root is put above it first.
Result<void> write_page_tree(cos::Document& doc, std::span<const PageEntry> pages);

// The page's effective rotation, 0 to 359 (45 stays 45).
Result<int> page_rotation(const cos::Document& doc, uint64_t page);

// Checks a list of page indices, in list order, against the page count
// before anything changes: the first index at or beyond it fails with
// PageOutOfRange, or with kNoPagesListed when there are no pages. An empty
// list passes.
Result<void> check_page_indices(std::span<const uint64_t> indices, uint64_t count);

// Rewrites one indirect object's dictionary in place: loads it, applies
// `change` to a deep copy's dictionary (a stream's dictionary for a stream)
// and stores the copy under the same id. Any other object fails with
// "object {} is not a dictionary".
Result<void> update_dictionary(cos::Document& doc, cos::ObjectId id,
                               const std::function<void(cos::Dictionary&)>& change);

// Sets an object's Resources to the dictionary, as a direct value.
Result<void> set_resources(cos::Document& doc, cos::ObjectId id, cos::Dictionary resources);

// The rectangle under `key`: an array (through one reference) whose numbers
// (each through one reference; other elements passed over) are exactly
// four, normalised. NaN and infinities are kept; a NaN corner of an axis
// takes the other corner's value.
std::optional<Rect> read_rect_lenient(const cos::Document& doc, const cos::Dictionary& dict, std::string_view key);

// ---- arranging pages ---------------------------------------------------------
// Lists of page indices follow check_page_indices before anything changes.
// Pages keep their object ids, so whatever refers to them stays valid.

// Moves the listed pages, as one block in ascending page order, to position
// `to` among the pages that are not moved (beyond their number: the end).
Result<void> move_pages(cos::Document& doc, std::span<const uint64_t> pages, uint64_t to);

// The listed positions, in ascending order, receive their pages in
// descending order; at least two distinct pages.
Result<void> reverse_pages(cos::Document& doc, std::span<const uint64_t> pages);

// Turns each listed page (a page listed twice turns twice) by `angle`
// degrees clockwise, a multiple of 90; only the pages' own Rotate changes.
Result<void> rotate_pages(cos::Document& doc, std::span<const uint64_t> pages, int64_t angle);

// A new empty page of width x height points at position `at` (beyond the
// end: appended); gives its id.
Result<cos::ObjectId> insert_blank_page(cos::Document& doc, uint64_t at, double width, double height);

// Copies the listed pages (ascending, once each) as one block to `position`,
// by default after the last listed page.
Result<void> duplicate_pages(cos::Document& doc, std::optional<uint64_t> position, std::span<const uint64_t> pages);

// Takes the listed pages out, with what refers to them: page labels shift,
// form widgets leave their fields, destinations that lead to them go; the
// page objects are freed. At least one page must remain.
Result<void> delete_pages(cos::Document& doc, std::span<const uint64_t> pages);

// Gives each target page the content, resources and boxes of the source
// page paired with it, keeping the target's id and its comments.
Result<void> replace_pages(cos::Document& doc, std::span<const uint64_t> targets, const cos::Document& source,
                           std::span<const uint64_t> source_pages);

// ---- what leads to removed pages ----------------------------------------------

// Removes named destinations that lead to the removed pages, and the
// destinations of bookmarks, links on the remaining pages and the open
// action that lead to a removed page or a removed name.
Result<void> remove_references_to_pages(cos::Document& doc, std::span<const cos::ObjectId> removed,
                                        std::span<const PageEntry> remaining);

// `value` without every reference to `id` (number and generation), when it
// is an array holding at least one; none otherwise.
std::optional<cos::Array> array_without_reference(const cos::Object& value, cos::ObjectId id);

// ---- repair -------------------------------------------------------------------

// For a page tree that yields no pages: a new flat tree of every page object
// of the file, in file order. Gives the number of pages found (0: nothing
// was done, also when the tree has pages).
Result<uint64_t> repair_page_tree(cos::Document& doc);

}  // namespace quillet::organize
