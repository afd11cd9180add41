#include "annot/links.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "annot/access.hpp"
#include "annot/readers.hpp"
#include "cos/decode.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"
#include "textutil/utf8.hpp"
#include "textutil/white_space.hpp"

namespace quillet::annot::links {

namespace {

AnnotError message(std::string_view text) { return AnnotError::message(std::string(text)); }

// The object a value leads to: a reference loaded, anything else as it is.
struct Resolved {
  const cos::Object* object = nullptr;
  cos::ObjectRef holder;
};

Resolved resolve(const cos::Document& doc, const cos::Object* value) {
  Resolved r{value, nullptr};
  if (value) {
    if (const auto id = value->as_reference()) {
      r.holder = doc.get_object(id->num);
      r.object = r.holder.get();
    }
  }
  return r;
}

bool is_link(const cos::Object* object) {
  const cos::Dictionary* dict = object ? object->dict_or_stream_dict() : nullptr;
  if (!dict) return false;
  const auto subtype = dict->get_name("Subtype");
  return subtype && *subtype == "Link";
}

char highlight_letter(LinkHighlight highlight) {
  switch (highlight) {
    case LinkHighlight::None:
      return 'N';
    case LinkHighlight::Invert:
      return 'I';
    case LinkHighlight::Outline:
      return 'O';
    case LinkHighlight::Push:
      return 'P';
  }
  return 'I';
}

// The text with Unicode white space trimmed from both ends.
std::string trimmed(std::string_view text) {
  const std::u32string chars = cos::utf8_to_code_points(text);
  std::string out;
  for (const char32_t c : textutil::trim_white_space(chars)) textutil::append_utf8(out, c);
  return out;
}

// ---- reading a listed link ----

LinkTarget read_target(const cos::Document& doc, std::span<const cos::ObjectId> pages, const cos::Dictionary& dict,
                       uint64_t& budget) {
  if (const cos::Object* dest = dict.get("Dest")) {
    if (const auto page = dest_page_index(doc, pages, *dest)) return LinkTarget::page(*page);
    return LinkTarget::other(std::string(kNamedDestination));
  }
  const cos::Object* action_value = dict.get("A");
  if (!action_value) return LinkTarget::other(std::string(kNoAction));
  const Resolved action = resolve(doc, action_value);
  const cos::Dictionary* a = action.object ? action.object->dict_or_stream_dict() : nullptr;
  if (!a) return LinkTarget::other(std::string(kNoAction));
  const auto kind = a->get_name("S");
  if (!kind) return LinkTarget::other(std::string(kNoAction));
  if (*kind == "URI") {
    const Resolved uri = resolve(doc, a->get("URI"));
    const cos::String* s = uri.object ? uri.object->as_string() : nullptr;
    const std::string_view bytes = s ? std::string_view(s->bytes) : std::string_view();
    if (bytes.size() > budget) return LinkTarget::other(std::string(kAddressTooLong));
    std::string text = cos::lossy_utf8(bytes);
    // Replacement characters can make the text longer than its bytes.
    if (text.size() > budget) return LinkTarget::other(std::string(kAddressTooLong));
    budget -= text.size();
    return LinkTarget::web_address(std::move(text));
  }
  if (*kind == "GoTo") {
    if (const cos::Object* d = a->get("D")) {
      if (const auto page = dest_page_index(doc, pages, *d)) return LinkTarget::page(*page);
    }
    return LinkTarget::other(std::string(kNamedDestination));
  }
  return LinkTarget::other(cos::lossy_utf8(*kind));
}

LinkStyle read_style(const cos::Document& doc, const cos::Dictionary& dict) {
  LinkStyle style;
  double width = 1;
  std::optional<std::string> letter;
  const Resolved bs = resolve(doc, dict.get("BS"));
  if (const cos::Dictionary* border = bs.object ? bs.object->dict_or_stream_dict() : nullptr) {
    const cos::Object* w = border->get("W");
    if (const auto n = w ? w->as_number() : std::nullopt) width = *n;
    if (const auto s = border->get_name("S")) letter = std::string(*s);
  } else {
    const std::vector<double> numbers = read_numbers(doc, dict.get("Border"));
    if (numbers.size() >= 3) width = numbers[2];
  }
  if (width > 0) {
    style.width = width;
    style.visible = true;
  } else {
    style.width = 1;
    style.visible = false;
  }
  style.dashed = letter == "D";
  style.underline = letter == "U";
  const std::vector<double> colour = read_numbers(doc, dict.get("C"));
  style.colour = colour.size() == 3 ? Rgb{colour[0], colour[1], colour[2]} : Rgb{0, 0, 1};
  style.highlight = LinkHighlight::Invert;
  if (const auto h = dict.get_name("H"); h && h->size() == 1) {
    if (*h == "N") style.highlight = LinkHighlight::None;
    if (*h == "O") style.highlight = LinkHighlight::Outline;
    if (*h == "P") style.highlight = LinkHighlight::Push;
  }
  return style;
}

}  // namespace

// ---- the area, the look and the target ----

Result<Box> check_link_area(const Rect& rect) {
  for (const double v : {rect.x0, rect.y0, rect.x1, rect.y1})
    if (!std::isfinite(v)) return fail(message(kNotFiniteArea));
  const Box box{std::min(rect.x0, rect.x1), std::min(rect.y0, rect.y1), std::max(rect.x0, rect.x1),
                std::max(rect.y0, rect.y1)};
  const double width = box[2] - box[0];
  const double height = box[3] - box[1];
  // Corners near the ends of the double range overflow the subtraction.
  if (!std::isfinite(width) || !std::isfinite(height) || width < kMinLinkSide || height < kMinLinkSide)
    return fail(message(kBadAreaSize));
  return box;
}

void apply_link_style(cos::Dictionary& dict, const LinkStyle& style) {
  cos::Dictionary border;
  border.insert("W", cos::Object::real(style.visible ? std::clamp(style.width, kMinBorderWidth, kMaxBorderWidth) : 0));
  border.insert("S", cos::Object::name(style.dashed ? "D" : style.underline ? "U" : "S"));
  if (style.dashed) border.insert("D", cos::Object(cos::Array{cos::Object::integer(3)}));
  dict.insert("BS", cos::Object(std::move(border)));
  dict.remove("Border");
  cos::Array colour;
  for (const double c : style.colour) colour.push_back(cos::Object::real(std::clamp(c, 0.0, 1.0)));
  dict.insert("C", cos::Object(std::move(colour)));
  const char letter = highlight_letter(style.highlight);
  dict.insert("H", cos::Object::name(std::string_view(&letter, 1)));
}

std::string encode_uri(std::string_view address) {
  std::string out;
  out.reserve(address.size());
  for (const char ch : address) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x21 && byte <= 0x7E) {
      out += ch;
    } else {
      out += fmt::format("%{:02X}", byte);
    }
  }
  return out;
}

Result<void> apply_link_target(const cos::Document& doc, cos::Dictionary& dict, const LinkTarget& target) {
  if (const auto* page = std::get_if<LinkTarget::Page>(&target.value)) {
    auto pages = page_ids(doc);
    if (!pages) return fail(pages.error());
    if (page->index >= pages->size()) return fail(AnnotError::page_out_of_range(page->index));
    dict.remove("A");
    dict.insert("Dest", cos::Object(cos::Array{cos::Object((*pages)[page->index]), cos::Object::name("Fit")}));
    return {};
  }
  if (const auto* web = std::get_if<LinkTarget::WebAddress>(&target.value)) {
    const std::string address = trimmed(web->address);
    if (address.empty()) return fail(message(kEmptyAddress));
    dict.remove("Dest");
    cos::Dictionary action;
    action.insert("S", cos::Object::name("URI"));
    action.insert("URI", cos::Object::string(encode_uri(address)));
    dict.insert("A", cos::Object(std::move(action)));
  }
  return {};
}

Result<cos::ObjectId> new_link_dictionary(cos::Document& doc, cos::ObjectId page, const Rect& rect,
                                          const LinkTarget& target, const LinkStyle& style) {
  auto box = check_link_area(rect);
  if (!box) return fail(box.error());
  if (std::holds_alternative<LinkTarget::Other>(target.value)) return fail(message(kChooseTarget));
  cos::Dictionary dict;
  dict.insert("Type", cos::Object::name("Annot"));
  dict.insert("Subtype", cos::Object::name("Link"));
  dict.insert("Rect", real_array(*box));
  dict.insert("P", cos::Object(page));
  dict.insert("F", cos::Object::integer(4));
  apply_link_style(dict, style);
  if (auto written = apply_link_target(doc, dict, target); !written) return fail(written.error());
  return cos::ObjectId{doc.add_dictionary(std::move(dict)), 0};
}

// ---- one link ----

Result<uint64_t> add_link(cos::Document& doc, uint64_t page, const Rect& rect, const LinkTarget& target,
                          const LinkStyle& style) {
  auto pages = page_ids(doc);
  if (!pages) return fail(pages.error());
  if (page >= pages->size()) return fail(AnnotError::page_out_of_range(page));
  const cos::ObjectId page_id = (*pages)[page];
  auto link = new_link_dictionary(doc, page_id, rect, target, style);
  if (!link) return fail(link.error());
  std::vector<cos::Object> entries = page_annots(doc, page_id);
  const uint64_t position = entries.size();
  entries.push_back(cos::Object(*link));
  if (auto written = set_page_annots(doc, page_id, std::move(entries)); !written) return fail(written.error());
  return position;
}

Result<LinkRef> find_link(const cos::Document& doc, uint64_t page, uint64_t index) {
  auto pages = page_ids(doc);
  if (!pages) return fail(pages.error());
  if (page >= pages->size()) return fail(AnnotError::page_out_of_range(page));
  const cos::ObjectId page_id = (*pages)[page];
  const std::vector<cos::Object> entries = page_annots(doc, page_id);
  if (index >= entries.size()) return fail(AnnotError::no_comment(page, index));
  const auto id = entries[index].as_reference();
  if (!id) return fail(message(kInlineLink));
  if (!is_link(doc.get_object(id->num).get())) return fail(message(kNotALink));
  return LinkRef{page_id, *id};
}

Result<void> change_link(cos::Document& doc, uint64_t page, uint64_t index, const std::optional<Rect>& rect,
                         const std::optional<LinkTarget>& target, const std::optional<LinkStyle>& style) {
  auto found = find_link(doc, page, index);
  if (!found) return fail(found.error());
  cos::Dictionary dict = object_dictionary(doc, found->link);
  if (rect) {
    auto box = check_link_area(*rect);
    if (!box) return fail(box.error());
    dict.insert("Rect", real_array(*box));
  }
  if (style) apply_link_style(dict, *style);
  if (target) {
    if (auto written = apply_link_target(doc, dict, *target); !written) return fail(written.error());
  }
  doc.set_object(found->link.num, found->link.gen, cos::Object(std::move(dict)));
  return {};
}

Result<void> delete_link(cos::Document& doc, uint64_t page, uint64_t index) {
  auto found = find_link(doc, page, index);
  if (!found) return fail(found.error());
  std::vector<cos::Object> entries = page_annots(doc, found->page);
  entries.erase(entries.begin() + static_cast<ptrdiff_t>(index));
  return set_page_annots(doc, found->page, std::move(entries));
}

// ---- every link ----

Result<uint64_t> remove_all_links(cos::Document& doc, const std::optional<std::vector<uint64_t>>& pages) {
  auto ids = page_ids(doc);
  if (!ids) return fail(ids.error());
  uint64_t removed = 0;
  for (uint64_t i = 0; i < ids->size(); ++i) {
    if (pages && std::find(pages->begin(), pages->end(), i) == pages->end()) continue;
    const cos::ObjectId page_id = (*ids)[i];
    std::vector<cos::Object> entries = page_annots(doc, page_id);
    std::vector<cos::Object> kept;
    kept.reserve(entries.size());
    for (cos::Object& entry : entries) {
      const Resolved r = resolve(doc, &entry);
      if (!is_link(r.object)) kept.push_back(std::move(entry));
    }
    const uint64_t dropped = entries.size() - kept.size();
    if (dropped == 0) continue;
    if (auto written = set_page_annots(doc, page_id, std::move(kept)); !written) return fail(written.error());
    removed += dropped;
  }
  return removed;
}

std::vector<LinkInfo> list_links(const cos::Document& doc) {
  auto pages = page_ids(doc);
  if (!pages) return {};
  std::vector<LinkInfo> out;
  std::unordered_set<cos::ObjectId, cos::ObjectIdHash> seen;
  uint64_t budget = kListingAddressBudget;
  for (uint64_t page = 0; page < pages->size(); ++page) {
    const std::vector<cos::Object> entries = page_annots(doc, (*pages)[page]);
    for (uint64_t index = 0; index < entries.size(); ++index) {
      const cos::Object& entry = entries[index];
      const std::optional<cos::ObjectId> id = entry.as_reference();
      cos::ObjectRef loaded;
      const cos::Object* object = &entry;
      if (id) {
        // One annotation listed on two pages, or twice on one, is listed once.
        if (!seen.insert(*id).second) continue;
        auto read = doc.load_object(id->num);
        if (!read) continue;
        loaded = std::move(*read);
        object = loaded.get();
      }
      if (!is_link(object)) continue;
      const cos::Dictionary& dict = *object->dict_or_stream_dict();
      const std::vector<double> rect = read_numbers(doc, dict.get("Rect"));
      if (rect.size() != 4) continue;
      LinkInfo info;
      info.page = page;
      info.index = index;
      info.id = id;
      info.rect = Box{std::min(rect[0], rect[2]), std::min(rect[1], rect[3]), std::max(rect[0], rect[2]),
                      std::max(rect[1], rect[3])};
      info.target = read_target(doc, *pages, dict, budget);
      info.style = read_style(doc, dict);
      out.push_back(std::move(info));
    }
  }
  return out;
}

std::vector<double> read_numbers(const cos::Document& doc, const cos::Object* object) {
  const Resolved value = resolve(doc, object);
  const cos::Array* array = value.object ? value.object->as_array() : nullptr;
  if (!array) return {};
  std::vector<double> out;
  out.reserve(array->size());
  for (const cos::Object& element : *array) {
    const Resolved e = resolve(doc, &element);
    if (!e.object) continue;
    if (const auto n = e.object->as_number()) out.push_back(*n);
  }
  return out;
}

}  // namespace quillet::annot::links
