#pragma once
// The reading side of document inspection: the object sources every read
// goes through (our own document model, or the interpreter's object reader
// when ours cannot be used), the conversion of our values into the form the
// sources hand out, and the Inspector with its readers and section walks.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cos/object.hpp"
#include "inspect/inspect.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::inspect {

// Values are handed out in the object model's own form. Reals read by the
// inspection are 32-bit: conversion rounds them.
using SourceValue = cos::Object;
using SourceDictionary = cos::Dictionary;

// Limits of the source layer.
inline constexpr uint32_t kMaxConversionDepth = 100;
inline constexpr uint32_t kCosReferenceLimit = 127;     // references one resolve may follow (own model)
inline constexpr uint32_t kReaderReferenceLimit = 128;  // the same for the object reader
inline constexpr uint64_t kMaxPageTreeLevel = 256;
inline constexpr uint64_t kMaxPageCount = 4'294'967'295;
inline constexpr size_t kMaxParentChain = 100;

class SourceError {
 public:
  enum class Kind : uint8_t { ObjectNotFound, WrongKind, MissingKey, ReferenceCycle, ReferenceLimit, NestingLimit };

  static SourceError object_not_found(cos::ObjectId id) { return SourceError(Kind::ObjectNotFound, id); }
  static SourceError wrong_kind(std::string_view expected, std::string_view found) {
    SourceError e(Kind::WrongKind, {});
    e.expected_ = expected;
    e.found_ = found;
    return e;
  }
  static SourceError missing_key(std::string_view key) {
    SourceError e(Kind::MissingKey, {});
    e.key_ = key;
    return e;
  }
  static SourceError reference_cycle(cos::ObjectId id) { return SourceError(Kind::ReferenceCycle, id); }
  static SourceError reference_limit() { return SourceError(Kind::ReferenceLimit, {}); }
  static SourceError nesting_limit() { return SourceError(Kind::NestingLimit, {}); }

  Kind kind() const { return kind_; }
  cos::ObjectId id() const { return id_; }
  std::string_view expected() const { return expected_; }
  std::string_view found() const { return found_; }
  const std::string& key() const { return key_; }
  std::string message() const;

 private:
  SourceError(Kind kind, cos::ObjectId id) : kind_(kind), id_(id) {}
  Kind kind_;
  cos::ObjectId id_;
  std::string_view expected_;  // kind names are static texts
  std::string_view found_;
  std::string key_;
};

template <class T>
using SourceResult = std::expected<T, SourceError>;

// The name of a value's kind in messages: "Null", "Boolean", ... "Reference".
std::string_view value_kind_name(const SourceValue& value);

// What resolving reached: the id of the last reference followed (none when the
// value was direct) and the direct value, borrowed from the source or from the
// value given.
struct Resolved {
  std::optional<cos::ObjectId> id;
  const SourceValue* value = nullptr;
};

// A page's fonts by resource name, ascending by name bytes.
using PageFonts = std::vector<std::pair<std::string, const SourceDictionary*>>;

// Everything a source hands out is borrowed from it and lives as long as it.
class ObjectSource {
 public:
  virtual ~ObjectSource() = default;
  virtual const SourceDictionary& trailer() const = 0;
  virtual SourceResult<const SourceValue*> object(cos::ObjectId id) const = 0;
  virtual bool is_encrypted() const = 0;
  virtual SourceResult<Resolved> resolve(const SourceValue& value) const;
  virtual SourceResult<const SourceDictionary*> dictionary(cos::ObjectId id) const;
  virtual SourceResult<const SourceDictionary*> catalog() const;
  // Never fails: whatever cannot be read shortens the list.
  virtual std::vector<cos::ObjectId> page_references() const;
  virtual SourceResult<PageFonts> page_fonts(cos::ObjectId page) const;
  // The decoded data of a stream value, at most `limit` bytes (more is an
  // error); `id` names the stream's object when the caller knows it.
  virtual std::expected<std::string, std::string> decode_stream(std::optional<cos::ObjectId> id,
                                                                const cos::Stream& stream, uint64_t limit) const;

 protected:
  // References one resolve may follow.
  virtual uint32_t reference_limit() const = 0;
};

// Conversion of our values into the source form (at most 100 levels).
SourceResult<SourceValue> walk_object_tree(const cos::Object& object, uint32_t depth);
SourceResult<SourceDictionary> walk_dictionary(const cos::Dictionary& dict, uint32_t depth);

// Over our own opened document: objects are loaded and converted on first use.
class CosSource final : public ObjectSource {
 public:
  CosSource(std::shared_ptr<const cos::Document> document, SourceDictionary trailer);
  ~CosSource() override;

  const SourceDictionary& trailer() const override { return trailer_; }
  SourceResult<const SourceValue*> object(cos::ObjectId id) const override;
  bool is_encrypted() const override;
  std::expected<std::string, std::string> decode_stream(std::optional<cos::ObjectId> id, const cos::Stream& stream,
                                                        uint64_t limit) const override;
  // Set when an object could not be loaded or converted.
  bool conversion_failed() const;

 protected:
  uint32_t reference_limit() const override { return kCosReferenceLimit; }

 private:
  struct Slot {
    uint32_t num = 0;
    std::once_flag once;
    std::optional<SourceValue> value;
  };
  void fill_slot(Slot& slot) const;

  std::shared_ptr<const cos::Document> document_;
  SourceDictionary trailer_;
  std::unique_ptr<Slot[]> slots_;
  size_t slot_count_ = 0;
  mutable std::atomic<bool> failed_{false};
};

// The trailer converted and a CosSource over the document; the conversion's
// error when the trailer cannot be converted.
SourceResult<std::unique_ptr<CosSource>> cos_source(std::shared_ptr<const cos::Document> document);

// Over the interpreter's object reader, reading the bytes with the password
// (absent: none). The reader's message when it cannot read them. The bytes
// must outlive the source; `keep` may hold them.
std::expected<std::unique_ptr<ObjectSource>, std::string> reader_source(
    std::string_view bytes, std::optional<std::string_view> password,
    std::shared_ptr<const std::string> keep = nullptr);

SourceResult<std::string_view> expect_name(const SourceValue& value);
SourceResult<const cos::Array*> expect_array(const SourceValue& value);

// An entry of the page-tree walk: a node and its depth (the root is 0).
struct PageWalkEntry {
  cos::ObjectId id;
  uint64_t depth = 0;
};
// Pushes the references of `kids` from last to first at parent_depth + 1, so
// that popping the stack visits them in array order; other elements are skipped.
void push_child_references(std::vector<PageWalkEntry>& stack, const cos::Array& kids, uint64_t parent_depth);

// Text of a Name (lossy UTF-8) or String (PDF text), NULs then white space
// trimmed at both ends; may be empty. None for other kinds.
std::optional<std::string> text_of_value(const SourceValue& value);
// An Integer or Real element as a 32-bit float, anything else 0.
float number_or_zero(const SourceValue& value);
// The rectangle of a four-element array, normalised; (0, 0, 0, 0) otherwise.
AnnotRect rect_of(const SourceValue& value);
// Lossy UTF-8 of bytes charged against the budget.
std::optional<std::string> budgeted_lossy_text(std::string_view bytes, uint64_t& budget);
// The trimmed text of the element reached by the path of element names.
std::optional<std::string> xml_path_text(std::string_view xml, std::span<const std::string_view> path);

using NamedDestinations = std::map<std::string, const SourceValue*>;
using NodeSet = std::unordered_set<const void*>;

struct InheritedFieldState {
  std::optional<std::string> ft;
  std::string_view parent_name;
  std::optional<int64_t> ff;
};

// Bounds of the structure pass.
inline constexpr uint64_t kTextBudget = 16'777'216;
inline constexpr uint64_t kCommentBytesLimit = 67'108'864;
inline constexpr uint32_t kMaxTreeDepth = 32;
inline constexpr uint32_t kMaxDestinationDepth = 8;
inline constexpr size_t kMaxOutlineItems = 10'000;
inline constexpr size_t kMaxOutlineLevels = 33;
inline constexpr size_t kMaxCustomProperties = 256;
inline constexpr size_t kMaxRadioGroupMembers = 4'096;
inline constexpr uint64_t kMaxXfaPacket = 16'777'216;
inline constexpr size_t kMaxFieldParentChain = 64;
inline constexpr uint64_t kPageLabelBudget = 200'000;
inline constexpr uint64_t kMaxRawPrefix = 2'050;
inline constexpr uint64_t kMaxLabelBytes = 1'024;
inline constexpr uint64_t kMaxLabelTotal = 4'194'304;
inline constexpr size_t kMaxFileNameBytes = 4'096;
inline constexpr size_t kMaxRemoteNameBytes = 1'024;
inline constexpr size_t kMaxOcgStateElements = 1'024;

// The reading context of one structure pass.
class Inspector {
 public:
  explicit Inspector(const ObjectSource& source);
  Inspector(const Inspector&) = delete;
  Inspector& operator=(const Inspector&) = delete;

  std::vector<cos::ObjectId> page_refs;
  const ObjectSource& source;
  std::map<cos::ObjectId, uint64_t> page_index;
  NamedDestinations named_destinations;

  // ---- value readers ----
  const SourceValue& resolve_or_keep(const SourceValue& value) const;
  const SourceDictionary* dictionary_of(const SourceValue& value) const;
  std::optional<std::string> name_of(const SourceDictionary& dict, std::string_view key) const;
  std::optional<std::string> text_of(const SourceDictionary& dict, std::string_view key) const;
  std::optional<float> number_of(const SourceDictionary& dict, std::string_view key) const;
  std::optional<uint64_t> page_index_of(const SourceValue& value) const;
  // The Annots array of a page (taken with resolve_or_keep); null when there is none.
  const cos::Array* page_annots(cos::ObjectId page) const;
  const std::map<cos::ObjectId, uint64_t>& annotation_pages() const;

  // ---- name trees and destinations ----
  void collect_name_tree(const SourceDictionary& root, NodeSet& visited, uint32_t depth, NamedDestinations& out) const;
  std::vector<std::pair<std::string, const SourceValue*>> name_tree_entries(const SourceDictionary& root,
                                                                            NodeSet& visited, uint32_t depth,
                                                                            uint64_t& budget) const;
  const SourceValue* find_in_name_tree(const SourceDictionary& root, std::string_view key, NodeSet& visited,
                                       std::set<cos::ObjectId>& ids, uint32_t depth) const;
  std::optional<ResolvedDestination> resolve_destination(const SourceValue& value, uint32_t depth) const;

  // ---- the structure pass and its sections ----
  void document_structure(InspectionReport& report) const;
  std::vector<CustomProperty> custom_properties(const SourceDictionary& info) const;
  void page_labels(const SourceDictionary& catalog, InspectionReport& report) const;
  void bookmarks(const SourceDictionary& catalog, InspectionReport& report) const;
  void transitions(InspectionReport& report) const;
  void forms(const SourceDictionary& catalog, InspectionReport& report) const;
  void layers(const SourceDictionary& catalog, InspectionReport& report) const;
  void fonts(InspectionReport& report) const;
  void embedded_files(const SourceDictionary& catalog, InspectionReport& report, uint64_t& budget) const;
  void open_action(const SourceDictionary& catalog, InspectionReport& report) const;

  // ---- comments, links and attachment annotations ----
  void comments(InspectionReport& report, uint64_t& budget) const;
  std::optional<std::string> budgeted_text_of(const SourceDictionary& dict, std::string_view key,
                                              uint64_t& budget) const;
  std::optional<std::string> string_bytes_of(const SourceValue& value) const;
  std::optional<bool> new_window_of(const SourceDictionary& action) const;
  std::optional<std::string> action_file_name(const SourceDictionary& action) const;
  std::optional<LinkTarget> launch_target(const SourceDictionary& action) const;
  std::optional<LinkTarget> remote_goto_target(const SourceDictionary& action) const;
  std::array<std::optional<float>, 4> remote_dest_numbers(const cos::Array& dest, size_t length) const;
  LinkTarget ocg_state_target(const SourceDictionary& action) const;

  // ---- form fields ----
  void form_fields(const SourceValue& field, const InheritedFieldState* inherited, std::vector<FieldInfo>& fields,
                   std::set<cos::ObjectId>& visited, uint32_t depth) const;
  std::optional<cos::ObjectId> field_root_of(cos::ObjectId widget, const std::set<cos::ObjectId>& visited) const;

 private:
  std::optional<LinkInfo> link_info(const SourceDictionary& annot, uint64_t page, uint64_t index,
                                    InspectionReport& report, uint64_t& budget) const;
  std::optional<AttachmentInfo> attachment_info(const SourceDictionary& annot, uint64_t page, uint64_t index,
                                                uint64_t& budget) const;
  CommentInfo comment_info(const SourceDictionary& annot, std::string subtype, uint64_t page, uint64_t index,
                           const std::map<cos::ObjectId, AnnotKey>& annotation_ids) const;

  mutable std::optional<std::map<cos::ObjectId, uint64_t>> annotation_pages_;
};

}  // namespace quillet::inspect
