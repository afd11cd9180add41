#include "pages/pages.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string_view>
#include <utility>

#include "cos/document.hpp"
#include "walk.hpp"

namespace quillet::pages {

namespace {

using cos::Array;
using cos::Dictionary;
using cos::Document;
using cos::Object;
using cos::ObjectId;
using cos::ObjectRef;

constexpr uint64_t kCostUnit = 56;
constexpr uint64_t kInfinite = std::numeric_limits<uint64_t>::max();

uint64_t add_saturating(uint64_t a, uint64_t b) { return a > kInfinite - b ? kInfinite : a + b; }

const Object& null_object() {
  static const Object null;
  return null;
}

// A value with a reference followed by number (the generation is not
// compared); a missing or unreadable object reads as Null.
class Resolved {
 public:
  Resolved(const Object& value, const Document& doc) : object_(&value) {
    if (auto id = value.as_reference()) {
      held_ = doc.get_object(id->num);
      object_ = held_ ? held_.get() : &null_object();
    }
  }
  const Object& operator*() const { return *object_; }
  const Object* operator->() const { return object_; }

 private:
  ObjectRef held_;
  const Object* object_;
};

// The attributes a page inherits from its ancestors, in copy order.
constexpr std::string_view kInheritable[] = {"Resources", "MediaBox", "CropBox", "Rotate"};
constexpr size_t kInheritableCount = std::size(kInheritable);

uint64_t dictionary_cost(const Dictionary& dict, uint64_t depth) {
  uint64_t cost = kCostUnit;
  for (const auto& [key, value] : dict) {
    cost = add_saturating(cost, add_saturating(key.size(), value_cost(value, depth + 1)));
    if (cost == kInfinite) break;
  }
  return cost;
}

// The nearest node on the path that has an attribute, with the cost of
// copying its value; the value itself is copied only into pages that need it.
struct Inherited {
  ObjectRef holder;
  uint64_t cost = 0;
};
using InheritedSet = std::array<std::optional<Inherited>, kInheritableCount>;

// The elements a container gives: an Array its own, a Dictionary those of
// its Kids entry when that is an Array; anything else none (nullptr).
const Array* container_elements(const Object& container) {
  if (const Array* array = container.as_array()) return array;
  if (const Dictionary* dict = container.as_dict()) {
    if (const Object* kids = dict->get("Kids")) return kids->as_array();
  }
  return nullptr;
}

struct WalkFrame {
  WalkFrame(ObjectRef container, InheritedSet inherited_set)
      : kids(std::move(container)), elements(container_elements(*kids)), inherited(std::move(inherited_set)) {}

  bool exhausted() const { return elements == nullptr || position >= elements->size(); }

  // An Array of kids, or a node Dictionary whose Kids entry is an Array.
  ObjectRef kids;
  // Inside kids, which is immutable and held for the frame's lifetime.
  const Array* elements;
  uint64_t position = 0;
  InheritedSet inherited;
};

bool is_inner_node(const Dictionary& node) {
  const Object* type = node.get("Type");
  if (type && type->is_name("Pages")) return true;
  if (!node.contains("Kids")) return false;
  return !(type && type->is_name("Page"));
}

// The references a walk has followed: an open-addressing set of object ids
// (number and generation packed into one key), hashed with keys drawn per
// walk so that a file cannot pick ids that all collide. Flat storage keeps a
// million entries cheap.
class VisitedSet {
 public:
  VisitedSet() : slots_(64, 0) {
    try {
      std::random_device device;
      key0_ = (uint64_t{device()} << 32) ^ device();
      key1_ = (uint64_t{device()} << 32) ^ device();
    } catch (...) {
      key0_ = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      key1_ = reinterpret_cast<uintptr_t>(this) * 0x9E3779B97F4A7C15ull;
    }
  }

  size_t size() const { return size_; }

  // False when the id was already there.
  bool insert(ObjectId id) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    return place(((uint64_t{id.num} << 16) | id.gen) + 1);
  }

 private:
  size_t slot_of(uint64_t key) const {
    uint64_t x = key ^ key0_;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return static_cast<size_t>(x ^ key1_) & (slots_.size() - 1);
  }

  bool place(uint64_t key) {
    for (size_t i = slot_of(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == key) return false;
      if (slots_[i] == 0) {
        slots_[i] = key;
        ++size_;
        return true;
      }
    }
  }

  void grow() {
    std::vector<uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    size_ = 0;
    for (uint64_t key : old) {
      if (key != 0) place(key);
    }
  }

  // 0 marks an empty slot; keys are the packed id plus one.
  std::vector<uint64_t> slots_;
  size_t size_ = 0;
  uint64_t key0_ = 0, key1_ = 0;
};

// Walks the page tree depth first. The frames carry the inherited
// attributes down, so no Parent entry is ever followed; every reference is
// followed at most once, and both the number of references and the bytes
// copied into pages are bounded.
class PageWalker {
 public:
  PageWalker(const Document& doc, ObjectId pages, detail::WalkLimits limits)
      : doc_(doc), max_references_(limits.max_references), budget_(limits.copy_budget) {
    stack_.emplace_back(std::make_shared<const Object>(Array{Object(pages)}), InheritedSet{});
  }

  std::optional<PageRef> next() {
    while (!stack_.empty()) {
      WalkFrame& top = stack_.back();
      if (top.exhausted()) {
        stack_.pop_back();
        continue;
      }
      const Object& kid = (*top.elements)[top.position++];
      const std::optional<ObjectId> id = kid.as_reference();
      if (!id) continue;
      if (visited_.size() >= max_references_) return finish();
      // A node reached a second time (a cycle or a shared subtree) adds nothing.
      if (!visited_.insert(*id)) continue;

      ObjectRef node = doc_.get_object(id->num);
      const Dictionary* dict = node ? node->dict_or_stream_dict() : nullptr;
      if (dict == nullptr) continue;

      InheritedSet inherited = top.inherited;
      for (size_t i = 0; i < kInheritableCount; ++i) {
        if (const Object* value = dict->get(kInheritable[i])) inherited[i] = Inherited{node, value_cost(*value, 0)};
      }

      if (!is_inner_node(*dict)) return make_page(*dict, *id, inherited);

      const Object* kids = dict->get("Kids");
      ObjectRef container;
      if (kids && kids->is_array()) {
        container = node;
      } else if (kids && kids->is_reference()) {
        // An indirect Kids container is walked once: a second walk could only
        // meet references already followed, and many nodes sharing one large
        // array would otherwise cost nodes times its length.
        const uint32_t num = kids->as_reference()->num;
        if (shared_containers_.insert(ObjectId{num, 0})) container = doc_.get_object(num);
      }
      if (!container) continue;
      // A frame with nothing left to walk is dropped now rather than later,
      // so a long chain of single kids keeps the stack short.
      if (top.exhausted()) stack_.pop_back();
      stack_.emplace_back(std::move(container), std::move(inherited));
    }
    return std::nullopt;
  }

 private:
  std::optional<PageRef> finish() {
    stack_.clear();
    return std::nullopt;
  }

  std::optional<PageRef> make_page(const Dictionary& page, ObjectId id, const InheritedSet& inherited) {
    // The page's own dictionary is charged too: one object listed under many
    // generations would otherwise be copied without bound.
    uint64_t cost = dictionary_cost(page, 0);
    for (size_t i = 0; i < kInheritableCount; ++i) {
      if (inherited[i] && !page.contains(kInheritable[i])) cost = add_saturating(cost, inherited[i]->cost);
    }
    if (cost > budget_) return finish();
    budget_ -= cost;

    PageRef ref{page, id};
    for (size_t i = 0; i < kInheritableCount; ++i) {
      if (!inherited[i] || ref.dict.contains(kInheritable[i])) continue;
      const Dictionary* holder = inherited[i]->holder->dict_or_stream_dict();
      const Object* value = holder ? holder->get(kInheritable[i]) : nullptr;
      if (value) ref.dict.insert(cos::Bytes(kInheritable[i]), *value);
    }
    return ref;
  }

  const Document& doc_;
  std::vector<WalkFrame> stack_;
  VisitedSet visited_;
  // Objects reached as a Kids reference, by number.
  VisitedSet shared_containers_;
  uint64_t max_references_;
  uint64_t budget_;
};

// A number as a float: Integers converted, Reals as they are.
std::optional<double> number_of(const Object& value) { return value.as_number(); }

}  // namespace

uint64_t value_cost(const Object& value, uint64_t depth) {
  if (depth > kMaxCostDepth) return kInfinite;
  switch (value.kind()) {
    case Object::Kind::String:
      return add_saturating(kCostUnit, value.as_string()->bytes.size());
    case Object::Kind::Name:
      return add_saturating(kCostUnit, value.as_name()->size());
    case Object::Kind::Array: {
      uint64_t cost = kCostUnit;
      for (const Object& element : *value.as_array()) {
        cost = add_saturating(cost, value_cost(element, depth + 1));
        if (cost == kInfinite) break;
      }
      return cost;
    }
    case Object::Kind::Dictionary:
      return dictionary_cost(*value.as_dict(), depth);
    case Object::Kind::Stream:
      return dictionary_cost(value.as_stream()->dict, depth);
    default:
      return kCostUnit;
  }
}

std::vector<PageRef> page_list(const Document& doc) { return detail::page_list(doc, detail::WalkLimits{}); }

std::vector<PageRef> detail::page_list(const Document& doc, WalkLimits limits) {
  std::vector<PageRef> pages;
  const Object* root = doc.trailer.get("Root");
  if (root == nullptr || !root->is_reference()) return pages;
  const Resolved catalog(*root, doc);
  const Dictionary* catalog_dict = catalog->dict_or_stream_dict();
  if (catalog_dict == nullptr) return pages;
  const std::optional<ObjectId> tree = catalog_dict->get_reference("Pages");
  if (!tree) return pages;

  PageWalker walker(doc, *tree, limits);
  while (std::optional<PageRef> page = walker.next()) pages.push_back(std::move(*page));
  return pages;
}

std::optional<Rect> read_rect(const Object* value, const Document& doc) {
  if (value == nullptr) return std::nullopt;
  const Resolved resolved(*value, doc);
  const Array* array = resolved->as_array();
  if (array == nullptr || array->size() > kMaxRectElements) return std::nullopt;
  double numbers[4];
  size_t count = 0;
  for (const Object& element : *array) {
    const std::optional<double> number = number_of(*Resolved(element, doc));
    if (!number) continue;
    if (count == 4 || !std::isfinite(*number)) return std::nullopt;
    numbers[count++] = *number;
  }
  if (count != 4) return std::nullopt;
  return Rect{std::min(numbers[0], numbers[2]), std::min(numbers[1], numbers[3]), std::max(numbers[0], numbers[2]),
              std::max(numbers[1], numbers[3])};
}

Rect crop_box(const Dictionary& page, const Document& doc) {
  const Rect media = read_rect(page.get("MediaBox"), doc).value_or(kDefaultMediaBox);
  const std::optional<Rect> crop = read_rect(page.get("CropBox"), doc);
  if (!crop) return media;
  const Rect both{std::max(media.x0, crop->x0), std::max(media.y0, crop->y0), std::min(media.x1, crop->x1),
                  std::min(media.y1, crop->y1)};
  if (both.x1 > both.x0 && both.y1 > both.y0) return both;
  return media;
}

int rotation(const Dictionary& page, const Document& doc) {
  const Object* value = page.get("Rotate");
  if (value == nullptr) return 0;
  const Resolved resolved(*value, doc);
  int64_t degrees = 0;
  if (auto integer = resolved->as_integer()) {
    degrees = *integer;
  } else if (auto real = resolved->as_real(); real && std::isfinite(*real) && *real == std::trunc(*real)) {
    // 2^63 is exactly representable; anything at or beyond it clamps.
    constexpr double kTwo63 = 9223372036854775808.0;
    if (*real >= kTwo63) {
      degrees = std::numeric_limits<int64_t>::max();
    } else if (*real < -kTwo63) {
      degrees = std::numeric_limits<int64_t>::min();
    } else {
      degrees = static_cast<int64_t>(*real);
    }
  }
  int64_t reduced = degrees % 360;
  if (reduced < 0) reduced += 360;
  return reduced % 90 == 0 ? static_cast<int>(reduced) : 0;
}

double user_unit(const Dictionary& page, const Document& doc) {
  const Object* value = page.get("UserUnit");
  if (value == nullptr) return 1;
  const std::optional<double> unit = number_of(*Resolved(*value, doc));
  if (!unit || !(*unit >= 1)) return 1;
  return std::min(*unit, kMaxUserUnit);
}

PageSize page_size(const Dictionary& page, const Document& doc) {
  const Rect box = crop_box(page, doc);
  const double unit = user_unit(page, doc);
  const PageSize size{box.width() * unit, box.height() * unit};
  const int rotate = rotation(page, doc);
  if (rotate == 90 || rotate == 270) return PageSize{size.height, size.width};
  return size;
}

Matrix page_matrix(const Dictionary& page, const Document& doc) {
  const Rect box = crop_box(page, doc);
  Matrix m;
  switch (rotation(page, doc)) {
    case 90:
      m = {0, 1, -1, 0, box.x1, box.y0};
      break;
    case 180:
      m = {-1, 0, 0, -1, box.x1, box.y1};
      break;
    case 270:
      m = {0, -1, 1, 0, box.x0, box.y1};
      break;
    default:
      m = {1, 0, 0, 1, box.x0, box.y0};
      break;
  }
  const double unit = user_unit(page, doc);
  if (unit != 1) {
    for (size_t i = 0; i < 4; ++i) m[i] /= unit;
  }
  return m;
}

}  // namespace quillet::pages
