#pragma once
// Moving pages between documents: the page copy (with annotations, form
// fields and layers), inserting, duplicating and replacing pages, extracting
// pages to a new document, splitting, combining, and the outline records
// that travel with the pages.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "cos/decode.hpp"
#include "cos/document.hpp"
#include "organize/copy.hpp"
#include "organize/identification.hpp"
#include "organize/import_request.hpp"
#include "organize/names.hpp"
#include "organize/organize.hpp"

namespace quillet::organize {

// Levels of a form field tree walked, the root field being level 0.
inline constexpr uint32_t kMaxFieldLevel = 32;
// Parent steps from a widget to its root field.
inline constexpr uint32_t kMaxFieldClimb = 32;
// Ancestors of a page whose resources are merged into its copy.
inline constexpr size_t kMaxPageAncestors = 256;
// Items of a source outline read for import, in pre-order.
inline constexpr uint64_t kMaxImportedBookmarks = 10000;
// Levels of a source outline read for import, the top being level 0.
inline constexpr uint32_t kMaxImportedBookmarkLevel = 32;
// Nodes the XObject analysis of extracted pages may visit.
inline constexpr uint64_t kXObjectUsageBudget = 10000;
// Deepest form XObject level whose content the analysis scans.
inline constexpr int32_t kMaxFormScanDepth = 8;
// Fonts of one resource dictionary beyond which the analysis gives up.
inline constexpr uint64_t kMaxType3ScanFonts = 10000;
// Output allowance of one form XObject's decode in the analysis.
inline constexpr uint64_t kFormDecodeLimit = 1073741824;  // 1 GiB

// A copied field that got a new name (fully qualified names).
struct FieldRename {
  std::string old_name;
  std::string new_name;
  friend bool operator==(const FieldRename&, const FieldRename&) = default;
};

// A Form XObject made from a page: its id, and the displayed size.
struct FormXObject {
  cos::ObjectId id;
  double width = 0;
  double height = 0;
};

// The page as a Form XObject in the target: content, copied resources and a
// matrix that undoes the rotation and moves the visible box to the origin.
std::expected<FormXObject, Error> page_to_form_xobject(cos::Document& target, const cos::Document& source,
                                                       uint64_t page_index);

// Writes output conditions read from `source` into a new document: the
// OutputIntents value is copied through a copy seeded with `objects` (what
// the page copy already brought is reused), then the PDF/X identification,
// Trapped and a packet holding them.
std::expected<void, Error> write_output_conditions(cos::Document& target, const cos::Document* source,
                                                   const OutputConditions& conditions, const ObjectMap& objects);

// How to cut a document into parts.
struct SplitEveryN {
  uint64_t n = 1;
};
struct SplitBefore {
  std::vector<uint64_t> indices;
};
using SplitSpec = std::variant<SplitEveryN, SplitBefore>;
// Half-open page range [first, end).
struct PageRange {
  uint64_t first = 0;
  uint64_t end = 0;
  friend bool operator==(const PageRange&, const PageRange&) = default;
};
std::vector<PageRange> split_points(uint64_t page_count, const SplitSpec& spec);

namespace import {

struct CopyResult {
  std::vector<cos::ObjectId> new_pages;
  ObjectMap pages;
  ObjectMap objects;
  std::vector<FieldRename> field_renames;
};

// One source bookmark ready for the target.
struct ImportedBookmark {
  std::optional<cos::Object> title;
  std::optional<cos::Object> colour;
  std::optional<cos::Object> flags;
  std::optional<cos::Object> destination;
  bool open = false;
  std::vector<ImportedBookmark> children;
};

struct PartBookmark {
  std::string title;
  std::vector<ImportedBookmark> items;
  cos::ObjectId first_page;
};

struct WrittenItems {
  cos::ObjectId first;
  cos::ObjectId last;
  uint64_t count = 0;
};

// Copies the pages (0-based, in request order; repeats allowed) into the
// target before `position`, with everything they reach.
std::expected<CopyResult, Error> copy_object_graph(cos::Document& target, const cos::Document& source,
                                                   const std::vector<uint64_t>& page_indices, uint64_t position,
                                                   bool keep_field_names);

// ---- annotations and form widgets
std::pair<cos::Dictionary, cos::Dictionary> split_field_widget(const cos::Document& target,
                                                               const cos::Dictionary& entries);
std::expected<void, Error> append_kid(cos::Document& target, cos::ObjectId parent, uint32_t kid);
std::expected<void, Error> fix_copied_annotations(CopyContext& context, cos::Document& target,
                                                  const ObjectMap& annotation_pages);

// ---- optional content
std::expected<void, Error> merge_optional_content(cos::Document& target, const cos::Document& source,
                                                  const std::vector<OcgCopy>& ocgs);

// ---- form fields
std::expected<std::vector<cos::ObjectId>, Error> root_fields(const cos::Document& doc);
std::string join_field_name(const std::string& parent, const std::string& partial);
std::expected<std::vector<FieldRename>, Error> rename_clashing_fields(cos::Document& target,
                                                                      const std::vector<cos::ObjectId>& new_roots);
std::vector<std::vector<FieldRename>> collect_field_names(const std::vector<const cos::Document*>& documents);
std::expected<void, Error> append_root_fields(cos::Document& target, const std::vector<cos::ObjectId>& new_roots);

// ---- insert, duplicate and replace
using NumberSnapshot = std::unordered_set<uint32_t>;
NumberSnapshot number_snapshot(const cos::Document& doc);
std::vector<cos::ObjectId> objects_added_since(const cos::Document& doc, const NumberSnapshot& snapshot);

struct InsertResult {
  std::vector<cos::ObjectId> new_pages;
  std::vector<FieldRename> field_renames;
};
std::expected<InsertResult, Error> insert_pages(cos::Document& target, const cos::Document& source,
                                                const std::string& display_name,
                                                const std::vector<uint64_t>& page_indices, uint64_t position,
                                                bool keep_field_names);
std::expected<InsertResult, Error> copy_pages_with_rollback(cos::Document& target, const cos::Document& source,
                                                            const std::vector<uint64_t>& page_indices,
                                                            uint64_t position, bool keep_field_names);
// The copy behind duplicate and replace: field names kept, a failed copy's
// objects deleted again, identical resources merged.
std::expected<std::vector<cos::ObjectId>, Error> import_pages(cos::Document& target, const cos::Document& source,
                                                              const std::vector<uint64_t>& page_indices,
                                                              uint64_t position);
std::expected<std::optional<WrittenItems>, Error> write_bookmark_items(cos::Document& doc, cos::ObjectId parent,
                                                                       const std::vector<ImportedBookmark>& items);

// ---- outline records
std::vector<ImportedBookmark> read_source_outline(const cos::Document& source, const ObjectMap& pages);
std::vector<ImportedBookmark> prune_outline(std::vector<ImportedBookmark> items);
std::expected<void, Error> add_part_bookmarks(cos::Document& target, const std::vector<PartBookmark>& parts);

// ---- extraction
std::expected<cos::Document, Error> extract_pages(const cos::Document& source,
                                                  const std::vector<uint64_t>& page_indices);

// Where a dictionary lives: the object itself (0), the direct value of one
// of its entries (1), or one level further down (2).
struct ResourceLocation {
  int32_t level = 0;
  uint32_t num = 0;
  uint16_t gen = 0;
  friend bool operator==(const ResourceLocation&, const ResourceLocation&) = default;
};
struct ResourceLocationHash {
  size_t operator()(const ResourceLocation& l) const noexcept {
    return std::hash<uint64_t>{}((uint64_t(l.num) << 20) ^ (uint64_t(l.gen) << 4) ^ uint64_t(uint32_t(l.level)));
  }
};

// The XObject dictionary of a resources dictionary, with its location.
std::optional<std::pair<cos::Dictionary, ResourceLocation>> xobject_dictionary(const cos::Document& doc,
                                                                              const cos::Dictionary& resources,
                                                                              ResourceLocation location);

// Which XObject names the pages of a document draw, and which XObject
// dictionaries must stay whole.
class XObjectUsage {
 public:
  explicit XObjectUsage(const cos::Document& doc) : doc_(doc) {}

  void scan_content(cos::ByteView content, const cos::Dictionary& resources, ResourceLocation location,
                    int32_t depth);
  void scan_type3_fonts(const cos::Dictionary& resources, ResourceLocation location);
  void keep_xobject_dictionary(const cos::Dictionary& resources, ResourceLocation location);
  void keep_reachable(const cos::Object& object);
  void walk_references(const cos::Object& object, std::vector<cos::ObjectId>& work);

  const std::unordered_map<ResourceLocation, std::set<cos::Bytes>, ResourceLocationHash>& used_names() const {
    return used_;
  }
  bool kept(const ResourceLocation& l) const { return keep_.contains(l); }
  bool exhausted() const { return exhausted_; }
  uint64_t budget() const { return budget_; }

 private:
  struct FormVisit {
    cos::ObjectId form;
    ResourceLocation location;
    friend bool operator==(const FormVisit&, const FormVisit&) = default;
  };
  struct FormVisitHash {
    size_t operator()(const FormVisit& v) const noexcept {
      return ResourceLocationHash{}(v.location) ^ (std::hash<uint64_t>{}((uint64_t(v.form.num) << 16) | v.form.gen) << 1);
    }
  };
  const cos::Document& doc_;
  std::unordered_map<ResourceLocation, std::set<cos::Bytes>, ResourceLocationHash> used_;
  std::unordered_set<ResourceLocation, ResourceLocationHash> keep_;
  std::unordered_set<cos::ObjectId, cos::ObjectIdHash> walked_;
  std::unordered_set<cos::ObjectId, cos::ObjectIdHash> type3_;
  std::unordered_set<FormVisit, FormVisitHash> forms_;
  uint64_t budget_ = kXObjectUsageBudget;
  bool exhausted_ = false;
};

// ---- combining
struct CombineSource {
  std::string display_name;
  const cos::Document* document = nullptr;
  uint64_t key = 0;
  std::optional<std::vector<uint64_t>> pages;
};

struct CombineResult {
  cos::Document document;
  std::vector<FieldRename> field_renames;
};

std::expected<CombineResult, Error> combine_documents(const std::vector<CombineSource>& sources,
                                                      bool keep_field_names);

// Assembles a document one source at a time.
struct CombineBuilder {
  cos::Document target;
  std::vector<PartBookmark> parts;
  std::vector<NameTreeEntry> embedded_files;
  std::vector<FieldRename> field_renames;
  bool has_first = false;
  OutputConditions first_conditions;
  // A snapshot of the first source, kept only when its conditions carry
  // output intents to copy.
  std::optional<cos::Document> first_source;
  ObjectMap first_objects;
  bool all_equal = true;
  bool keep_field_names = false;
};

std::expected<void, Error> pages_to_new_document(CombineBuilder& builder, const std::string& display_name,
                                                 const cos::Document& source,
                                                 const std::optional<std::vector<uint64_t>>& pages);
std::expected<CombineResult, Error> finish_combined_document(CombineBuilder builder);
std::expected<cos::Document, Error> split_into_documents(CombineBuilder builder);

}  // namespace import
}  // namespace quillet::organize
