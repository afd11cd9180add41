// Which XObject names the pages of an extracted document draw.

#include "content/content.hpp"
#include "import_util.hpp"
#include "organize/import.hpp"

namespace quillet::organize::import {

using cos::Object;

std::optional<std::pair<cos::Dictionary, ResourceLocation>> xobject_dictionary(const cos::Document& doc,
                                                                              const cos::Dictionary& resources,
                                                                              ResourceLocation location) {
  const Object* x = resources.get("XObject");
  if (!x) return std::nullopt;
  if (auto r = x->as_reference()) {
    auto obj = doc.get_object(r->num);
    if (auto d = detail::dict_of(*obj)) return std::pair{*d, ResourceLocation{0, r->num, r->gen}};
    return std::nullopt;
  }
  if (auto d = detail::dict_of(*x)) {
    return std::pair{*d, ResourceLocation{location.level + 1, location.num, location.gen}};
  }
  return std::nullopt;
}

void XObjectUsage::keep_xobject_dictionary(const cos::Dictionary& resources, ResourceLocation location) {
  if (auto x = xobject_dictionary(doc_, resources, location)) keep_.insert(x->second);
}

void XObjectUsage::walk_references(const Object& object, std::vector<cos::ObjectId>& work) {
  if (exhausted_ || budget_ == 0) {
    exhausted_ = true;
    return;
  }
  --budget_;
  std::vector<const Object*> stack{&object};
  while (!stack.empty()) {
    const Object* o = stack.back();
    stack.pop_back();
    if (auto a = o->as_array()) {
      if (budget_ < a->size()) {
        exhausted_ = true;
        return;
      }
      budget_ -= a->size();
      for (const auto& e : *a) stack.push_back(&e);
    } else if (auto d = detail::dict_of(*o)) {
      if (budget_ < d->len()) {
        exhausted_ = true;
        return;
      }
      budget_ -= d->len();
      for (const auto& [k, v] : *d) stack.push_back(&v);
    } else if (auto r = o->as_reference()) {
      for (int32_t level = 0; level <= 2; ++level) keep_.insert({level, r->num, r->gen});
      if (walked_.insert(*r).second) work.push_back(*r);
    }
  }
}

void XObjectUsage::keep_reachable(const Object& object) {
  std::vector<cos::ObjectId> work;
  walk_references(object, work);
  while (!work.empty() && !exhausted_) {
    const cos::ObjectId id = work.back();
    work.pop_back();
    auto obj = doc_.get_object(id.num);
    walk_references(*obj, work);
  }
}

void XObjectUsage::scan_type3_fonts(const cos::Dictionary& resources, ResourceLocation location) {
  if (exhausted_) return;
  const Object* f = resources.get("Font");
  if (!f) return;
  auto fonts = doc_.resolve(*f);
  const cos::Dictionary* fd = detail::dict_of(*fonts);
  if (!fd) return;
  if (fd->len() > kMaxType3ScanFonts) {
    exhausted_ = true;
    return;
  }
  for (const auto& [name, value] : *fd) {
    if (exhausted_) return;
    auto font = doc_.resolve(value);
    const cos::Dictionary* d = detail::dict_of(*font);
    if (!d) continue;
    auto subtype = d->get("Subtype");
    if (!subtype || !subtype->is_name("Type3")) continue;
    const Object* own = d->get("Resources");
    if (!own) {
      // Glyphs read the page's resources: everything they can reach stays.
      if (auto x = xobject_dictionary(doc_, resources, location)) keep_.insert(x->second);
      for (const auto& [k, v] : resources) {
        keep_reachable(v);
        if (exhausted_) return;
      }
      continue;
    }
    if (auto r = value.as_reference()) {
      if (!type3_.insert(*r).second) continue;
    }
    keep_reachable(*own);
  }
}

void XObjectUsage::scan_content(cos::ByteView content, const cos::Dictionary& resources, ResourceLocation location,
                                int32_t depth) {
  scan_type3_fonts(resources, location);
  // Patterns and soft masks draw with their own content, which this scan
  // does not read: what they reach stays whole.
  for (auto key : {"Pattern", "ExtGState"}) {
    if (auto v = resources.get(key); v && !exhausted_) keep_reachable(*v);
  }
  auto x = xobject_dictionary(doc_, resources, location);
  if (!x) return;
  const auto& [xdict, xloc] = *x;
  if (depth > kMaxFormScanDepth) {
    keep_.insert(xloc);
    return;
  }
  auto parsed = content::Content::parse(content);
  for (const auto& op : parsed.operations) {
    if (op.operator_ != "Do" || op.operands.empty()) continue;
    auto name = op.operands[0].as_name();
    if (!name) continue;
    used_[xloc].insert(cos::Bytes(*name));
    const Object* value = xdict.get(*name);
    if (!value) continue;
    auto ref = value->as_reference();
    if (!ref) continue;
    auto form = doc_.get_object(ref->num);
    auto stream = form->as_stream();
    if (!stream) continue;
    auto subtype = stream->dict.get("Subtype");
    if (!subtype || !subtype->is_name("Form")) continue;
    cos::Dictionary form_resources = resources;
    ResourceLocation form_location = location;
    if (const Object* fr = stream->dict.get("Resources")) {
      if (auto rr = fr->as_reference()) {
        auto robj = doc_.get_object(rr->num);
        auto rd = detail::dict_of(*robj);
        if (!rd) continue;
        form_resources = *rd;
        form_location = {0, rr->num, rr->gen};
      } else if (auto rd = fr->as_dict()) {
        form_resources = *rd;
        form_location = {1, ref->num, ref->gen};
      }
    }
    if (!forms_.insert({*ref, form_location}).second) continue;
    auto decoded = stream->decode_with_limit(kFormDecodeLimit);
    if (decoded) {
      scan_content(*decoded, form_resources, form_location, depth + 1);
    } else {
      scan_type3_fonts(form_resources, form_location);
      keep_xobject_dictionary(form_resources, form_location);
    }
  }
}

}  // namespace quillet::organize::import
