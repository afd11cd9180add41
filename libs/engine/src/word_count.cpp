#include "engine/word_count.hpp"

#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cos/document.hpp"
#include "pages/pages.hpp"

namespace quillet::engine {

namespace {

struct IdHash {
  size_t operator()(const cos::ObjectId& id) const noexcept {
    return std::hash<uint64_t>{}((uint64_t(id.num) << 16) ^ id.gen);
  }
};

// One value waiting to be walked; owner keeps the object it lies in alive.
struct WalkEntry {
  cos::ObjectRef owner;
  const cos::Object* value = nullptr;
  std::optional<cos::ObjectId> page;
  bool excluded = false;
  uint32_t depth = 0;
};

// A dictionary given directly or by reference (resolved by object number),
// with the object that holds it.
struct DictAt {
  cos::ObjectRef owner;
  const cos::Dictionary* dict = nullptr;
};

DictAt dictionary_at(const cos::Document& doc, const cos::ObjectRef& owner, const cos::Object* value) {
  if (!value) return {};
  if (auto id = value->as_reference()) {
    cos::ObjectRef target = doc.get_object(id->num);
    const cos::Dictionary* d = target ? target->dict_or_stream_dict() : nullptr;
    return d ? DictAt{target, d} : DictAt{};
  }
  const cos::Dictionary* d = value->dict_or_stream_dict();
  return d ? DictAt{owner, d} : DictAt{};
}

class Walk {
 public:
  Walk(const cos::Document& doc, ExclusionKinds kinds, const cos::Dictionary* role_map,
       std::unordered_map<cos::ObjectId, uint64_t, IdHash> pages)
      : doc_(doc), kinds_(kinds), role_map_(role_map), pages_(std::move(pages)) {}

  void run(WalkEntry root) {
    std::vector<WalkEntry> stack;
    stack.push_back(std::move(root));
    uint64_t processed = 0;
    std::unordered_set<cos::ObjectId, IdHash> visited;
    while (!stack.empty()) {
      WalkEntry entry = std::move(stack.back());
      stack.pop_back();
      if (processed >= kMaxStructureEntries || entry.depth > kMaxStructureDepth) {
        result.approximate = true;
        return;
      }
      ++processed;

      const cos::Object* value = entry.value;
      cos::ObjectRef owner = entry.owner;
      if (auto id = value->as_reference()) {
        if (!visited.insert(*id).second) {
          result.approximate = true;
          continue;
        }
        owner = doc_.get_object(id->num);
        if (!owner) continue;
        value = owner.get();
      }

      if (auto mcid = value->as_integer()) {
        record(*mcid, entry.page, entry.excluded);
      } else if (const cos::Array* array = value->as_array()) {
        if (array->size() + stack.size() > kMaxStructureEntries) {
          result.approximate = true;
          return;
        }
        for (size_t i = array->size(); i-- > 0;) {
          stack.push_back({owner, &(*array)[i], entry.page, entry.excluded, entry.depth + 1});
        }
      } else if (const cos::Dictionary* element = value->as_dict()) {
        std::optional<cos::ObjectId> page = entry.page;
        if (const cos::Object* pg = element->get("Pg")) {
          if (auto id = pg->as_reference()) page = *id;
        }
        if (element->get("Stm")) {
          // Marked content in other streams is not resolved.
          result.approximate = true;
          continue;
        }
        if (const cos::Object* mcid = element->get("MCID")) {
          if (auto whole = whole_number(*mcid)) {
            record(*whole, page, entry.excluded);
            continue;
          }
        }
        if (const cos::Object* kids = element->get("K")) {
          const bool excluded = entry.excluded || classify(*element);
          stack.push_back({owner, kids, page, excluded, entry.depth + 1});
        }
      }
    }
  }

  WordCountExclusions result;

 private:
  static std::optional<int64_t> whole_number(const cos::Object& value) {
    if (auto i = value.as_integer()) return *i;
    if (auto r = value.as_real()) {
      if (!std::isfinite(*r) || std::trunc(*r) != *r) return std::nullopt;
      if (*r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
      if (*r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
      return static_cast<int64_t>(*r);
    }
    return std::nullopt;
  }

  void record(int64_t mcid, const std::optional<cos::ObjectId>& page, bool excluded) {
    if (!excluded) return;
    auto index = page ? pages_.find(*page) : pages_.end();
    if (index == pages_.end() || mcid < 0 || mcid > kMaxMcid) {
      result.approximate = true;
      return;
    }
    result.mcids_by_page[index->second].insert(static_cast<uint32_t>(mcid));
  }

  // Whether the element's structure type, mapped through the role map, is
  // one of the excluded kinds.
  bool classify(const cos::Dictionary& element) const {
    auto s = element.get_name("S");
    if (!s) return false;
    std::string name(*s);
    if (role_map_) {
      for (uint32_t step = 0; step < kMaxRoleMapSteps; ++step) {
        const cos::Object* mapped = role_map_->get(name);
        if (!mapped) break;
        cos::ObjectRef target = doc_.resolve(*mapped);
        auto next = target ? target->as_name() : std::nullopt;
        if (!next || *next == name) break;
        name = std::string(*next);
      }
    }
    if (kinds_.tables) {
      for (std::string_view t : {"Table", "TR", "TH", "TD", "THead", "TBody", "TFoot"}) {
        if (name == t) return true;
      }
    }
    if (kinds_.code && name == "Code") return true;
    if (kinds_.figures && name == "Figure") return true;
    return false;
  }

  const cos::Document& doc_;
  ExclusionKinds kinds_;
  const cos::Dictionary* role_map_;
  std::unordered_map<cos::ObjectId, uint64_t, IdHash> pages_;
};

bool has_form_xobject(const cos::Document& doc, const cos::Dictionary& page) {
  // The page record outlives this call, so a direct value needs no owner.
  DictAt resources = dictionary_at(doc, nullptr, page.get("Resources"));
  if (!resources.dict) return false;
  DictAt xobjects = dictionary_at(doc, resources.owner, resources.dict->get("XObject"));
  if (!xobjects.dict) return false;
  for (const auto& [key, value] : *xobjects.dict) {
    cos::ObjectRef target = doc.resolve(value);
    const cos::Stream* stream = target ? target->as_stream() : nullptr;
    if (!stream) continue;
    if (auto subtype = stream->dict.get_name("Subtype"); subtype && *subtype == "Form") return true;
  }
  return false;
}

}  // namespace

std::expected<WordCountExclusions, std::string> word_count_exclusions(const cos::SharedBytes& file,
                                                                      const std::optional<crypt::SecretBytes>& password,
                                                                      ExclusionKinds kinds) {
  auto opened = cos::Document::open(
      file, password ? cos::OpenCredentials::password(*password) : cos::OpenCredentials::none(), cos::kFullDecodeLimit);
  if (!opened) return std::unexpected(opened.error().message());
  const cos::Document& doc = *opened;

  WordCountExclusions none;
  const cos::Object* root = doc.trailer.get("Root");
  auto root_id = root ? root->as_reference() : std::nullopt;
  cos::ObjectRef catalog_object = root_id ? doc.get_object(root_id->num) : nullptr;
  const cos::Dictionary* catalog = catalog_object ? catalog_object->dict_or_stream_dict() : nullptr;
  DictAt tree = catalog ? dictionary_at(doc, catalog_object, catalog->get("StructTreeRoot")) : DictAt{};
  if (!tree.dict) {
    // Without tags no table or code can be told apart; figures without tags
    // are simply not there.
    none.approximate = kinds.tables || kinds.code;
    return none;
  }
  const cos::Object* kids = tree.dict->get("K");
  if (!kids) return none;
  DictAt role_map = dictionary_at(doc, tree.owner, tree.dict->get("RoleMap"));

  const std::vector<pages::PageRef> page_list = pages::page_list(doc);
  std::unordered_map<cos::ObjectId, uint64_t, IdHash> page_index;
  for (size_t i = 0; i < page_list.size(); ++i) page_index[page_list[i].id] = i;

  Walk walk(doc, kinds, role_map.dict, std::move(page_index));
  walk.run({tree.owner, kids, std::nullopt, false, 0});
  WordCountExclusions result = std::move(walk.result);

  if (!result.mcids_by_page.empty()) {
    // Marked content inside form XObjects cannot be told apart from the
    // page's own, so such a page keeps all of its text in the count.
    for (size_t i = 0; i < page_list.size(); ++i) {
      auto entry = result.mcids_by_page.find(i);
      if (entry == result.mcids_by_page.end()) continue;
      if (has_form_xobject(doc, page_list[i].dict)) {
        result.mcids_by_page.erase(entry);
        result.approximate = true;
      }
    }
  }
  return result;
}

}  // namespace quillet::engine
