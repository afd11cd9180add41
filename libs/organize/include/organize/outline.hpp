#pragma once
// The bookmark outline: finding items by path, listing them with their
// destinations, and the edits (add, rename, delete, move, destination,
// colour, style, bookmarks from tagged headings) with the tree surgery they
// share with the page import and extraction.
//
// Readers never fail on malformed input: wrong types, dangling references
// and repeated items read as absent.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cos/decode.hpp"
#include "cos/document.hpp"
#include "organize/organize.hpp"

namespace quillet::organize::outline {

using IdSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;

// Steps through names, references and D entries when resolving a destination.
inline constexpr uint32_t kMaxDestinationSteps = 9;

struct BookmarkView {
  cos::Bytes fit;
  std::vector<std::optional<double>> params;  // at most four
  friend bool operator==(const BookmarkView&, const BookmarkView&) = default;
};

struct BookmarkItem {
  BookmarkPath path;
  std::string title;
  std::optional<uint64_t> page;
  std::optional<BookmarkView> view;
  std::optional<std::array<float, 3>> colour;
  bool italic = false;
  bool bold = false;
  bool open = false;
  cos::ObjectId id;
};

struct BookmarkList {
  std::vector<BookmarkItem> items;
  std::optional<uint64_t> next_offset;
};

// What destinations are resolved against within one operation.
struct DestinationLookup {
  std::unordered_map<cos::ObjectId, uint64_t, cos::ObjectIdHash> pages;
  uint64_t page_count = 0;
  std::unordered_map<cos::Bytes, cos::Object> named;
  bool named_built = false;
};

// Fills the page map from the document's page list (empty when unreadable).
DestinationLookup make_lookup(const cos::Document& doc);

// A depth-first walk over the outline, each item object returned once.
class OutlineWalker {
 public:
  struct Level {
    std::optional<cos::ObjectId> pending;
    uint64_t taken = 0;
  };
  OutlineWalker(const cos::Document& doc, cos::ObjectId root, std::optional<cos::ObjectId> first, uint64_t max_depth);
  std::optional<cos::ObjectId> next();
  const std::vector<Level>& stack() const { return stack_; }

 private:
  const cos::Document& doc_;
  std::vector<Level> stack_;
  IdSet visited_;
  uint64_t max_depth_;
  std::optional<cos::ObjectId> pending_child_;
};

std::optional<cos::ObjectId> outline_root(const cos::Document& doc);
// First, then each Next; stops at a repeated id, a link that is not a
// reference or an item that is not a dictionary.
std::vector<cos::ObjectId> children(const cos::Document& doc, cos::ObjectId parent, IdSet& visited);
// The children of a node with a fresh visited set holding the node.
std::vector<cos::ObjectId> bookmark_children(const cos::Document& doc, cos::ObjectId node);
// (item, parent) at the path.
std::expected<std::pair<cos::ObjectId, cos::ObjectId>, BookmarkError> resolve_path(const cos::Document& doc,
                                                                                   const BookmarkPath& path);
BookmarkList list_bookmarks(const cos::Document& doc, uint64_t max_depth, uint64_t skip, uint64_t limit);
std::optional<cos::Array> resolve_destination(const cos::Document& doc, DestinationLookup& lookup,
                                              const cos::Object& value, uint32_t depth = 0);
std::optional<cos::Object> named_destination(const cos::Document& doc, DestinationLookup& lookup,
                                             cos::ByteView name);
std::optional<uint64_t> page_index_of(const DestinationLookup& lookup, const cos::Array& destination);

// ---- edits ------------------------------------------------------------------

struct StructureHeading {
  std::string text;
  uint64_t page = 0;
  std::optional<cos::ObjectId> element;
  uint8_t level = 0;
};

// Tri-state of a style flag.
enum class StyleChange : uint8_t { Clear = 0, Set = 1, Leave = 2 };

std::expected<BookmarkPath, BookmarkError> add_bookmark(cos::Document& doc, const BookmarkPath& parent,
                                                        uint64_t position, const std::string& title, uint64_t page,
                                                        std::optional<double> left, std::optional<double> top);
std::expected<void, BookmarkError> rename_bookmark(cos::Document& doc, const BookmarkPath& path,
                                                   const std::string& title);
std::expected<void, BookmarkError> delete_bookmark(cos::Document& doc, const BookmarkPath& path);
std::expected<BookmarkPath, BookmarkError> move_bookmark(cos::Document& doc, const BookmarkPath& path,
                                                         const BookmarkPath& new_parent, uint64_t position);
std::expected<void, BookmarkError> set_bookmark_destination(cos::Document& doc, const BookmarkPath& path,
                                                            uint64_t page);
std::expected<void, BookmarkError> set_bookmark_colour(cos::Document& doc, const BookmarkPath& path,
                                                       std::optional<std::array<double, 3>> colour);
std::expected<void, BookmarkError> set_bookmark_style(cos::Document& doc, const BookmarkPath& path, StyleChange bold,
                                                      StyleChange italic);
std::expected<BookmarkPath, BookmarkError> bookmarks_from_structure(cos::Document& doc, const std::string& top_title,
                                                                    const std::vector<StructureHeading>& headings);

// ---- tree surgery -------------------------------------------------------------

// Sets (or, with no value, removes) one entry; writes only on a change.
std::expected<void, BookmarkError> set_entry(cos::Document& doc, cos::ObjectId item, cos::ByteView key,
                                             std::optional<cos::Object> value);
std::expected<void, BookmarkError> relink_children(cos::Document& doc, cos::ObjectId parent,
                                                   const std::vector<cos::ObjectId>& kids);
std::expected<void, BookmarkError> recompute_counts(cos::Document& doc);
std::expected<cos::ObjectId, BookmarkError> parent_for(cos::Document& doc, const BookmarkPath& path);
std::expected<void, BookmarkError> open_parent(cos::Document& doc, cos::ObjectId parent, size_t parent_path_length);
std::expected<cos::Array, BookmarkError> make_destination(const cos::Document& doc, uint64_t page,
                                                          std::optional<double> left, std::optional<double> top);
cos::Array xyz_destination(cos::ObjectId page, std::optional<double> left, std::optional<double> top);

}  // namespace quillet::organize::outline
