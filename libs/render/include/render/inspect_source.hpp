#pragma once
// The narrow reading interface of document inspection, over two document
// models: our own parsed document, and a document opened by the page
// interpreter's object library (MuPDF) where the inspector falls back to it.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"

namespace quillet::render {

// Name of an object kind in type errors: "Null", "Boolean", ... "Reference".
std::string_view kind_name(cos::Object::Kind kind) noexcept;

struct SourceError {
  enum class Kind : uint8_t { NotFound, WrongKind, Library };
  Kind kind = Kind::NotFound;
  uint32_t num = 0;  // NotFound
  uint16_t gen = 0;
  std::string_view expected;  // WrongKind
  std::string_view found;
  std::string message;        // Library
  std::string text() const;
};

template <class T>
using SourceResult = std::expected<T, SourceError>;

using FontList = std::vector<std::pair<std::string, cos::Dictionary>>;

class ObjectSource {
 public:
  virtual ~ObjectSource() = default;
  virtual const cos::Dictionary& trailer() const = 0;
  virtual SourceResult<cos::ObjectRef> object(uint32_t num, uint16_t gen) const = 0;
  virtual bool is_encrypted() const = 0;
  // The object itself, or the object a reference leads to.
  virtual SourceResult<cos::ObjectRef> resolve(const cos::Object& object) const = 0;
  // The object as a dictionary (a stream's dictionary counts).
  virtual SourceResult<cos::Dictionary> dictionary(uint32_t num, uint16_t gen) const = 0;
  // The trailer's Root.
  virtual SourceResult<cos::Dictionary> catalog() const = 0;
  // Page objects in page-tree order.
  virtual SourceResult<std::vector<cos::ObjectId>> page_references() const = 0;
  // A page's fonts by resource name, resources inherited through Parent included.
  virtual SourceResult<FontList> page_fonts(cos::ObjectId page) const = 0;
};

// Page-tree walk entry.
struct PageWalkEntry {
  uint32_t num = 0;
  uint16_t gen = 0;
  uint64_t depth = 0;
};
// Pushes the references of `kids` from last to first at parent_depth + 1, so
// popping the stack visits them in array order; other elements are skipped.
void push_child_references(std::vector<PageWalkEntry>& stack, const cos::Array& kids, uint64_t parent_depth);

// Bounds of the page-tree walks of both adapters.
inline constexpr uint64_t kMaxPageTreeDepth = 256;
inline constexpr uint64_t kMaxPageTreeNodes = 1'000'000;
// Nesting bound of objects converted from the object library.
inline constexpr uint64_t kMaxObjectDepth = 256;

// Over our own parsed document; objects are parsed on first access (once,
// also under concurrent readers) and shared.
std::unique_ptr<ObjectSource> own_object_source(std::shared_ptr<const cos::Document> document);

// Over the object library's parse of the bytes; null when they do not open
// with the password. Stream data is carried undecoded, so decoding goes
// through our filters and their limits.
std::unique_ptr<ObjectSource> library_object_source(std::shared_ptr<const std::string> bytes,
                                                    std::string_view password);

}  // namespace quillet::render
