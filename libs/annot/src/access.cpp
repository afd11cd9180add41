#include "annot/access.hpp"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "cos/decode.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"
#include "textutil/utf8.hpp"
#include "textutil/white_space.hpp"

namespace quillet::annot {

namespace {

const cos::Dictionary* dict_of(const cos::ObjectRef& object) { return object ? object->dict_or_stream_dict() : nullptr; }

// One walk of the page tree: a stack of Kids arrays with the next position in
// each, bounded so a hostile tree cannot make it run away.
class PageWalk {
 public:
  PageWalk(const cos::Document& doc, cos::ObjectId pages) : doc_(doc) {
    stack_.push_back(Entry{std::make_shared<const cos::Object>(cos::Array{cos::Object(pages)}), 0});
  }

  std::optional<cos::ObjectId> next() {
    while (!stack_.empty()) {
      Entry& top = stack_.back();
      const cos::Array* kids = top.array ? top.array->as_array() : nullptr;
      if (!kids || top.position >= kids->size()) {
        stack_.pop_back();
        continue;
      }
      const cos::Object element = (*kids)[top.position];
      ++top.position;
      ++steps_;
      const auto id = element.as_reference();
      if (!id) continue;
      if (steps_ > kMaxPageWalkSteps || visited_.size() > kMaxPageWalkVisited - 1) {
        stack_.clear();
        return std::nullopt;
      }
      if (!visited_.insert(*id).second) continue;
      const cos::ObjectRef node = doc_.get_object(id->num);
      const cos::Dictionary* dict = dict_of(node);
      if (!dict) continue;
      const cos::Object* node_kids = dict->get("Kids");
      const auto type = dict->get_name("Type");
      if (!node_kids || (type && *type == "Page")) return *id;
      if (const auto kids_id = node_kids->as_reference()) {
        if (!visited_.insert(*kids_id).second) continue;
        stack_.push_back(Entry{doc_.get_object(kids_id->num), 0});
      } else {
        stack_.push_back(Entry{std::make_shared<const cos::Object>(*node_kids), 0});
      }
    }
    return std::nullopt;
  }

 private:
  struct Entry {
    cos::ObjectRef array;
    size_t position = 0;
  };
  const cos::Document& doc_;
  std::vector<Entry> stack_;
  std::unordered_set<cos::ObjectId, cos::ObjectIdHash> visited_;
  uint64_t steps_ = 0;
};

// The page's /Annots value: the referenced id when it is a reference.
std::optional<cos::ObjectId> annots_reference(const cos::Document& doc, cos::ObjectId page) {
  const cos::Dictionary* dict = dict_of(doc.get_object(page.num));
  if (!dict) return std::nullopt;
  return dict->get_reference("Annots");
}

// Whether a page other than `page` lists its annotations in the array object `array`.
bool array_listed_elsewhere(const cos::Document& doc, cos::ObjectId page, cos::ObjectId array) {
  const auto pages = page_ids(doc);
  if (!pages) return false;
  for (const cos::ObjectId other : *pages) {
    if (other == page) continue;
    if (annots_reference(doc, other) == array) return true;
  }
  return false;
}

}  // namespace

Result<std::vector<cos::ObjectId>> page_ids(const cos::Document& doc) {
  const auto root = doc.trailer.get_reference("Root");
  if (!root) return fail(AnnotError::no_page_tree());
  const cos::Dictionary* catalog = dict_of(doc.get_object(root->num));
  if (!catalog) return fail(AnnotError::no_page_tree());
  const auto pages = catalog->get_reference("Pages");
  if (!pages) return fail(AnnotError::no_page_tree());
  std::vector<cos::ObjectId> ids;
  PageWalk walk(doc, *pages);
  while (const auto id = walk.next()) ids.push_back(*id);
  return ids;
}

std::vector<cos::Object> page_annots(const cos::Document& doc, cos::ObjectId page) {
  const cos::ObjectRef page_object = doc.get_object(page.num);
  const cos::Dictionary* dict = dict_of(page_object);
  if (!dict) return {};
  const cos::Object* annots = dict->get("Annots");
  if (!annots) return {};
  cos::ObjectRef resolved;
  if (const auto id = annots->as_reference()) {
    resolved = doc.get_object(id->num);
    annots = resolved.get();
  }
  const cos::Array* array = annots ? annots->as_array() : nullptr;
  if (!array) return {};
  return *array;
}

Result<void> set_page_annots(cos::Document& doc, cos::ObjectId page, std::vector<cos::Object> entries) {
  const cos::ObjectRef page_object = doc.get_object(page.num);
  const cos::Dictionary* dict = dict_of(page_object);
  if (dict) {
    if (const auto array_id = dict->get_reference("Annots")) {
      const cos::ObjectRef target = doc.get_object(array_id->num);
      // An array several pages share stays theirs: this page gets its own.
      if (target && target->is_array() && !array_listed_elsewhere(doc, page, *array_id)) {
        doc.set_object(array_id->num, array_id->gen, cos::Object(cos::Array(std::move(entries))));
        return {};
      }
    }
  }
  if (!dict) return fail(AnnotError::document(cos::Error::not_dictionary(page)));
  cos::Object changed = *page_object;
  cos::Dictionary* changed_dict = changed.dict_or_stream_dict();
  if (entries.empty()) {
    changed_dict->remove("Annots");
  } else {
    changed_dict->insert("Annots", cos::Object(cos::Array(std::move(entries))));
  }
  doc.set_object(page.num, page.gen, std::move(changed));
  return {};
}

Result<AnnotRef> annotation_ref_at(cos::Document& doc, uint64_t page, uint64_t index) {
  auto pages = page_ids(doc);
  if (!pages) return fail(pages.error());
  if (page >= pages->size()) return fail(AnnotError::page_out_of_range(page));
  const cos::ObjectId page_id = (*pages)[page];
  std::vector<cos::Object> entries = page_annots(doc, page_id);
  if (index >= entries.size()) return fail(AnnotError::no_comment(page, index));
  cos::Object& entry = entries[index];
  if (const auto id = entry.as_reference()) {
    const cos::ObjectRef target = doc.get_object(id->num);
    if (target && (target->is_dict() || target->is_stream())) return AnnotRef{page_id, *id};
    return fail(AnnotError::no_comment(page, index));
  }
  if (const cos::Dictionary* direct = entry.as_dict()) {
    const uint32_t num = doc.add_dictionary(*direct);
    entry = cos::Object::reference(num, 0);
    if (auto written = set_page_annots(doc, page_id, std::move(entries)); !written) return fail(written.error());
    return AnnotRef{page_id, cos::ObjectId{num, 0}};
  }
  return fail(AnnotError::no_comment(page, index));
}

cos::Dictionary base_annotation_dict(std::string_view subtype, const std::array<double, 4>& rect,
                                     cos::ObjectId page, std::string_view contents, std::string_view author,
                                     const EditStamp& stamp) {
  cos::Dictionary dict;
  dict.insert("Type", cos::Object::name("Annot"));
  dict.insert("Subtype", cos::Object::name(subtype));
  dict.insert("Rect", real_array(rect));
  dict.insert("Contents", cos::Object(cos::encode_text_string(contents)));
  if (!author.empty()) dict.insert("T", cos::Object(cos::encode_text_string(author)));
  if (stamp.date) {
    dict.insert("M", cos::Object::string(*stamp.date));
    dict.insert("CreationDate", cos::Object::string(*stamp.date));
  }
  if (!stamp.name.empty()) dict.insert("NM", cos::Object(cos::encode_text_string(stamp.name)));
  dict.insert("P", cos::Object(page));
  dict.insert("F", cos::Object::integer(4));
  return dict;
}

void set_modified_date(cos::Dictionary& dict, const EditStamp& stamp) {
  if (stamp.date) dict.insert("M", cos::Object::string(*stamp.date));
}

cos::Object real_array(std::span<const double> numbers) {
  cos::Array array;
  array.reserve(numbers.size());
  for (const double n : numbers) array.push_back(cos::Object::real(n));
  return cos::Object(std::move(array));
}

cos::Dictionary object_dictionary(const cos::Document& doc, cos::ObjectId id) {
  const cos::Dictionary* dict = dict_of(doc.get_object(id.num));
  return dict ? *dict : cos::Dictionary{};
}

int64_t annotation_flags(const cos::Document& doc, cos::ObjectId id) {
  const cos::ObjectRef object = doc.get_object(id.num);
  const cos::Dictionary* dict = dict_of(object);
  if (!dict) return 0;
  const cos::Object* flags = dict->get("F");
  if (!flags) return 0;
  cos::ObjectRef resolved;
  if (const auto ref = flags->as_reference()) {
    resolved = doc.get_object(ref->num);
    flags = resolved.get();
  }
  if (!flags) return 0;
  if (const auto i = flags->as_integer()) return *i;
  if (const auto r = flags->as_real()) {
    if (!std::isfinite(*r) || std::trunc(*r) != *r) return 0;
    if (*r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (*r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(*r);
  }
  return 0;
}

std::optional<std::string> text_entry(const cos::Document& doc, const cos::Dictionary& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  if (!value) return std::nullopt;
  cos::ObjectRef resolved;
  if (const auto ref = value->as_reference()) {
    resolved = doc.get_object(ref->num);
    value = resolved.get();
  }
  if (!value) return std::nullopt;
  std::string text;
  if (const cos::String* s = value->as_string()) {
    text = cos::decode_text_string(s->bytes);
  } else if (const auto name = value->as_name()) {
    text = cos::lossy_utf8(*name);
  } else {
    return std::nullopt;
  }
  const std::u32string chars = cos::utf8_to_code_points(text);
  std::u32string_view kept = chars;
  while (!kept.empty() && kept.front() == 0) kept.remove_prefix(1);
  while (!kept.empty() && kept.back() == 0) kept.remove_suffix(1);
  kept = textutil::trim_white_space(kept);
  if (kept.empty()) return std::nullopt;
  std::string out;
  for (char32_t c : kept) textutil::append_utf8(out, c);
  return out;
}

bool is_fill_sign(const cos::Document& doc, const cos::Dictionary& dict) {
  if (const cos::Object* flag = dict.get("QLFillSign")) {
    cos::ObjectRef resolved;
    if (const auto ref = flag->as_reference()) {
      resolved = doc.get_object(ref->num);
      flag = resolved.get();
    }
    if (flag && flag->as_bool() == true) return true;
  }
  const auto subtype = dict.get_name("Subtype");
  if (!subtype) return false;
  const auto name = dict.get_name("Name");
  if (*subtype == "Stamp" && name) {
    if (*name == "QLDot" || *name == "QLLine" || *name == "QLCheck" || *name == "QLCross" ||
        *name == "QLTypedSignature")
      return true;
    if (*name == "QLCustomSignature" || *name == "QLCustomInitials") {
      const cos::Object* image = dict.get("QLPictureImage");
      cos::ObjectRef resolved;
      if (image) {
        if (const auto ref = image->as_reference()) {
          resolved = doc.get_object(ref->num);
          image = resolved.get();
        }
      }
      if (image && image->as_bool() == true) return true;
    }
  }
  if (*subtype == "FreeText") {
    const auto intent = dict.get_name("IT");
    if (intent && *intent == "FreeTextTypeWriter") return true;
  }
  if (*subtype == "Ink") return text_entry(doc, dict, "Subj") == "Signature";
  return false;
}

bool is_comment_subtype(std::string_view subtype) {
  static constexpr std::string_view kNotComments[] = {"3D",     "Link",    "Popup",     "Movie",     "Widget",
                                                      "Screen", "TrapNet", "RichMedia", "Watermark", "PrinterMark"};
  for (const std::string_view name : kNotComments)
    if (subtype == name) return false;
  return true;
}

}  // namespace quillet::annot
