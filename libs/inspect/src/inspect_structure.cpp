// The structure pass: document information and the sections of the report
// in their fixed order (page labels, bookmarks, comments, transitions, form
// fields, layers, fonts, embedded files and the open action).

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cos/page_labels.hpp"
#include "cos/text.hpp"
#include "fonts/licence.hpp"
#include "fonts/standard.hpp"
#include "inspect/objects.hpp"
#include "inspect_text.hpp"

namespace quillet::inspect {

void Inspector::document_structure(InspectionReport& report) const {
  report.encrypted = source.is_encrypted();
  if (const SourceValue* info = source.trailer().get("Info")) {
    if (const SourceDictionary* d = dictionary_of(*info)) {
      report.title = text_of(*d, "Title");
      report.author = text_of(*d, "Author");
      report.subject = text_of(*d, "Subject");
      report.keywords = text_of(*d, "Keywords");
      report.creator = text_of(*d, "Creator");
      report.producer = text_of(*d, "Producer");
      report.custom_properties = custom_properties(*d);
    }
  }
  auto catalog = source.catalog();
  if (!catalog) return;
  const SourceDictionary& cat = **catalog;
  report.marked = false;
  if (const SourceValue* mark = cat.get("MarkInfo")) {
    if (const SourceDictionary* d = resolve_or_keep(*mark).dict_or_stream_dict()) {
      if (const SourceValue* marked = d->get("Marked"))
        report.marked = resolve_or_keep(*marked).as_bool().value_or(false);
    }
  }
  page_labels(cat, report);
  bookmarks(cat, report);
  uint64_t budget = kTextBudget;
  comments(report, budget);
  transitions(report);
  forms(cat, report);
  layers(cat, report);
  fonts(report);
  embedded_files(cat, report, budget);
  open_action(cat, report);
}

std::vector<CustomProperty> Inspector::custom_properties(const SourceDictionary& info) const {
  static constexpr std::string_view kStandard[] = {"Title",    "Author",       "Subject", "Keywords", "Creator",
                                                   "Producer", "CreationDate", "ModDate", "Trapped"};
  std::vector<CustomProperty> out;
  for (const auto& [key, value] : info) {
    if (std::find(std::begin(kStandard), std::end(kStandard), key) != std::end(kStandard)) continue;
    const cos::String* s = resolve_or_keep(value).as_string();
    if (!s) continue;
    std::string text = trim_space(decode_text_bytes(s->bytes));
    if (text.empty()) continue;
    out.push_back({cos::lossy_utf8(key), std::move(text)});
    if (out.size() >= kMaxCustomProperties) break;
  }
  return out;
}

// ---- page labels ----

void Inspector::page_labels(const SourceDictionary& catalog, InspectionReport& report) const {
  const SourceValue* entry = catalog.get("PageLabels");
  if (!entry) return;
  static constexpr std::string_view kMissing = "a number tree reference is missing or cyclic";
  std::vector<std::string> notes;
  std::vector<std::pair<size_t, std::string>> labels;
  auto run = [&]() -> std::optional<std::string_view> {
    auto resolved = source.resolve(*entry);
    if (!resolved) return kMissing;
    const SourceDictionary* root = resolved->value->dict_or_stream_dict();
    if (!root) return std::nullopt;

    struct Node {
      const SourceDictionary* dict;
      uint32_t depth;
    };
    std::vector<Node> stack{{root, 0}};
    NodeSet visited;
    uint64_t budget = kPageLabelBudget;
    std::map<uint64_t, const SourceDictionary*> starts;
    while (!stack.empty()) {
      const Node node = stack.back();
      stack.pop_back();
      if (budget == 0) return "the number tree has too many entries";
      if (node.depth > kMaxTreeDepth) return "the number tree is too deep";
      if (!visited.insert(node.dict).second) return "the number tree repeats a node or contains a cycle";
      --budget;
      if (const SourceValue* nums = node.dict->get("Nums")) {
        auto r = source.resolve(*nums);
        if (!r) return kMissing;
        if (const cos::Array* array = r->value->as_array()) {
          const uint64_t pairs = (array->size() + 1) / 2;
          if (budget < pairs) return "the number tree has too many entries";
          budget -= pairs;
          for (size_t i = 0; i + 1 < array->size(); i += 2) {
            auto key = source.resolve((*array)[i]);
            auto value = source.resolve((*array)[i + 1]);
            if (!key || !value) return kMissing;
            auto start = key->value->as_integer();
            const SourceDictionary* dict = value->value->dict_or_stream_dict();
            if (!start || *start < 0 || !dict) continue;
            if (!starts.insert_or_assign(static_cast<uint64_t>(*start), dict).second) {
              notes.push_back(fmt::format("a range starts on page {} twice; the later one is used",
                                          static_cast<uint64_t>(*start) + 1));
            }
          }
        }
      }
      if (const SourceValue* kids = node.dict->get("Kids")) {
        auto r = source.resolve(*kids);
        if (!r) return kMissing;
        const cos::Array* array = r->value->as_array();
        if (!array) continue;
        const uint64_t k = array->size();
        if (k > budget) return "the number tree has too many entries";
        budget -= k;
        const uint64_t room = stack.size() > kPageLabelBudget ? 0 : kPageLabelBudget - stack.size();
        if (k > room) return "the number tree has too many pending nodes";
        if (node.depth == kMaxTreeDepth && k > 0) return "the number tree is too deep";
        for (const SourceValue& kid : *array) {
          auto kr = source.resolve(kid);
          if (!kr) return kMissing;
          if (const SourceDictionary* d = kr->value->dict_or_stream_dict()) stack.push_back({d, node.depth + 1});
        }
      }
    }

    struct Range {
      std::string prefix;
      uint64_t first = 1;
      std::optional<std::string> style;
    };
    std::map<uint64_t, Range> ranges;
    uint64_t prefix_total = 0;
    for (const auto& [start, dict] : starts) {
      Range range;
      if (const SourceValue* st = dict->get("St")) {
        if (auto v = resolve_or_keep(*st).as_integer(); v && *v >= 2) range.first = static_cast<uint64_t>(*v);
      }
      if (const SourceValue* p = dict->get("P")) {
        const SourceValue& pv = resolve_or_keep(*p);
        if (const cos::String* s = pv.as_string()) {
          if (s->bytes.size() > kMaxRawPrefix) return "a raw prefix exceeds 2050 bytes";
          range.prefix = trim_nul(decode_text_bytes(s->bytes));
        } else if (auto n = pv.as_name()) {
          if (n->size() > kMaxRawPrefix) return "a raw prefix exceeds 2050 bytes";
          range.prefix = trim_nul(cos::lossy_utf8(*n));
        }
        if (range.prefix.size() > kMaxLabelBytes) return "a decoded prefix exceeds 1024 UTF-8 bytes";
        prefix_total += range.prefix.size();
        if (prefix_total > kMaxLabelTotal) return "decoded prefixes exceed 4 MiB in total";
      }
      if (const SourceValue* s = dict->get("S")) {
        if (auto n = resolve_or_keep(*s).as_name()) range.style = std::string(*n);
      }
      ranges.emplace(start, std::move(range));
    }

    uint64_t label_total = 0;
    for (size_t i = 0; i < report.pages.size(); ++i) {
      auto it = ranges.upper_bound(i);
      if (it == ranges.begin()) continue;
      --it;
      const uint64_t start = it->first;
      const Range& range = it->second;
      const uint64_t room = kMaxLabelBytes - range.prefix.size();
      std::optional<std::string> number = std::string();
      if (range.style && range.style->size() == 1) {
        const uint64_t n = range.first + (i - start);
        switch ((*range.style)[0]) {
          case 'D':
            number = std::to_string(n);
            break;
          case 'r':
            number = cos::page_labels::roman_numeral(n, room);
            break;
          case 'R':
            number = cos::page_labels::roman_numeral(n, room);
            if (number) std::transform(number->begin(), number->end(), number->begin(), ::toupper);
            break;
          case 'a':
            number = cos::page_labels::letter_label(n, room);
            break;
          case 'A':
            number = cos::page_labels::letter_label(n, room);
            if (number) std::transform(number->begin(), number->end(), number->begin(), ::toupper);
            break;
          default:
            break;
        }
      }
      if (!number || number->size() > room) {
        std::string note = fmt::format(
            "labels from page {} exceed {} UTF-8 bytes; those pages show their physical page numbers", start + 1,
            kMaxLabelBytes);
        if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(std::move(note));
        continue;
      }
      std::string label = range.prefix + *number;
      if (label.empty()) continue;
      label_total += label.size();
      if (label_total > kMaxLabelTotal) return "custom labels exceed 4 MiB in total";
      labels.emplace_back(i, std::move(label));
    }
    return std::nullopt;
  };
  if (auto error = run()) {
    report.warnings.push_back(fmt::format("Page labels were skipped: {}; using physical page numbers.", *error));
    return;
  }
  for (auto& [i, label] : labels) report.pages[i].label = std::move(label);
  for (const std::string& note : notes) report.warnings.push_back(fmt::format("Page labels: {}.", note));
}

// ---- bookmarks ----

void Inspector::bookmarks(const SourceDictionary& catalog, InspectionReport& report) const {
  const SourceValue* outlines = catalog.get("Outlines");
  if (!outlines) return;
  const SourceDictionary* root = dictionary_of(*outlines);
  if (!root) return;
  const SourceValue* first = root->get("First");
  if (!first) return;

  struct Item {
    OutlineNode node;
    size_t level;
  };
  std::vector<const SourceValue*> stack{first};  // null: an ended chain
  std::set<cos::ObjectId> seen;
  std::vector<Item> items;
  bool truncated = false;
  while (!stack.empty()) {
    const SourceValue* cursor = stack.back();
    stack.back() = nullptr;
    if (!cursor) {
      stack.pop_back();
      continue;
    }
    if (auto id = cursor->as_reference(); id && !seen.insert(*id).second) continue;
    const SourceDictionary* d = dictionary_of(*cursor);
    if (!d) continue;
    if (items.size() >= kMaxOutlineItems) {
      truncated = true;
      break;
    }
    stack.back() = d->get("Next");
    const size_t level = stack.size() - 1;
    Item item{{}, level};
    OutlineNode& node = item.node;
    if (const SourceValue* dest = d->get("Dest")) node.destination = resolve_destination(*dest, 0);
    if (!node.destination) {
      if (const SourceValue* action = d->get("A")) {
        if (const SourceDictionary* a = dictionary_of(*action)) {
          if (const SourceValue* dest = a->get("D")) node.destination = resolve_destination(*dest, 0);
        }
      }
    }
    if (const SourceValue* child = d->get("First")) {
      if (stack.size() >= kMaxOutlineLevels) {
        truncated = true;
      } else {
        stack.push_back(child);
      }
    }
    if (const SourceValue* count = d->get("Count")) node.open = count->as_integer().value_or(0) > 0;
    node.title = text_of(*d, "Title").value_or("");
    if (const SourceValue* c = d->get("C")) {
      if (const cos::Array* rgb = resolve_or_keep(*c).as_array(); rgb && rgb->size() == 3) {
        std::array<float, 3> colour{};
        bool numbers = true;
        for (size_t k = 0; k < 3 && numbers; ++k) {
          const SourceValue& component = resolve_or_keep((*rgb)[k]);
          if (!component.is_number()) numbers = false;
          colour[k] = std::clamp(number_or_zero(component), 0.0f, 1.0f);
        }
        if (numbers && (colour[0] != 0 || colour[1] != 0 || colour[2] != 0)) node.colour = colour;
      }
    }
    if (const SourceValue* f = d->get("F")) {
      if (auto flags = resolve_or_keep(*f).as_integer()) {
        node.italic = (*flags & 1) != 0;
        node.bold = (*flags & 2) != 0;
      }
    }
    items.push_back(std::move(item));
  }

  std::vector<std::pair<size_t, OutlineNode>> pending;
  std::vector<OutlineNode> roots;
  auto close_last = [&] {
    OutlineNode node = std::move(pending.back().second);
    pending.pop_back();
    (pending.empty() ? roots : pending.back().second.children).push_back(std::move(node));
  };
  for (Item& item : items) {
    while (!pending.empty() && pending.back().first >= item.level) close_last();
    pending.emplace_back(item.level, std::move(item.node));
  }
  while (!pending.empty()) close_last();
  report.outlines = std::move(roots);
  report.outlines_truncated = truncated;
}

// ---- page transitions ----

void Inspector::transitions(InspectionReport& report) const {
  for (size_t index = 0; index < page_refs.size(); ++index) {
    auto page = source.dictionary(page_refs[index]);
    if (!page) continue;
    const SourceDictionary& d = **page;
    std::optional<float> duration;
    if (const SourceValue* dur = d.get("Dur")) {
      const SourceValue& v = resolve_or_keep(*dur);
      if (v.is_number()) {
        const float f = number_or_zero(v);
        if (std::isfinite(f) && !(f < 0)) duration = f;
      }
    }
    const SourceDictionary* trans = nullptr;
    if (const SourceValue* t = d.get("Trans")) trans = resolve_or_keep(*t).dict_or_stream_dict();
    TransitionInfo info;
    info.page = index;
    info.duration = duration;
    if (!trans) {
      if (duration) report.transitions.push_back(info);
      continue;
    }
    info.style = transition_style(name_of(*trans, "S").value_or("R"));
    if (auto dv = number_of(*trans, "D"); dv && *dv >= 0) info.effect_duration = *dv;
    info.horizontal = name_of(*trans, "Dm") != "V";
    info.inward = name_of(*trans, "M") != "O";
    info.direction = 0;
    if (const SourceValue* di = trans->get("Di")) {
      const SourceValue& v = resolve_or_keep(*di);
      if (v.is_name("None")) {
        info.direction.reset();
      } else if (auto angle = v.as_integer();
                 angle && (*angle == 90 || *angle == 180 || *angle == 270 || *angle == 315)) {
        info.direction = static_cast<uint16_t>(*angle);
      }
    }
    if (auto ss = number_of(*trans, "SS"); ss && *ss > 0) info.scale = *ss;
    if (const SourceValue* b = trans->get("B")) info.opaque = resolve_or_keep(*b).as_bool().value_or(false);
    report.transitions.push_back(info);
  }
}

// ---- form fields and the XFA flag ----

std::optional<cos::ObjectId> Inspector::field_root_of(cos::ObjectId widget,
                                                      const std::set<cos::ObjectId>& visited) const {
  cos::ObjectId current = widget;
  std::set<cos::ObjectId> chain{current};
  while (true) {
    const SourceValue ref = SourceValue(current);
    const SourceDictionary* d = dictionary_of(ref);
    if (!d) return std::nullopt;
    const SourceValue* parent = d->get("Parent");
    auto id = parent ? parent->as_reference() : std::nullopt;
    if (!id) break;
    current = *id;
    if (!chain.insert(current).second || chain.size() > kMaxFieldParentChain) return std::nullopt;
    if (visited.contains(current)) return std::nullopt;
  }
  if (visited.contains(current)) return std::nullopt;
  return current;
}

namespace {

// The text of an XFA packet's bytes by their byte-order mark or first bytes.
std::string packet_text(std::string_view bytes) {
  auto utf16 = [](std::string_view data, bool big) {
    std::string out;
    const size_t n = data.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const auto hi = static_cast<unsigned char>(data[2 * i + (big ? 0 : 1)]);
      const auto lo = static_cast<unsigned char>(data[2 * i + (big ? 1 : 0)]);
      char32_t unit = static_cast<char32_t>(hi << 8 | lo);
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n) {
        const auto hi2 = static_cast<unsigned char>(data[2 * (i + 1) + (big ? 0 : 1)]);
        const auto lo2 = static_cast<unsigned char>(data[2 * (i + 1) + (big ? 1 : 0)]);
        const char32_t next = static_cast<char32_t>(hi2 << 8 | lo2);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          cos::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
          ++i;
          continue;
        }
      }
      if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
      cos::append_utf8(out, unit);
    }
    return out;
  };
  auto starts = [&](std::string_view prefix) { return bytes.size() >= 2 && bytes.starts_with(prefix); };
  using namespace std::string_view_literals;
  if (starts("\xFE\xFF"sv)) return utf16(bytes.substr(2), true);
  if (starts("\xFF\xFE"sv)) return utf16(bytes.substr(2), false);
  if (starts("\x00\x3C"sv)) return utf16(bytes, true);
  if (starts("\x3C\x00"sv)) return utf16(bytes, false);
  if (bytes.starts_with("\xEF\xBB\xBF"sv)) return cos::lossy_utf8(bytes.substr(3));
  return cos::lossy_utf8(bytes);
}

}  // namespace

void Inspector::forms(const SourceDictionary& catalog, InspectionReport& report) const {
  std::set<cos::ObjectId> visited;
  if (const SourceValue* acro = catalog.get("AcroForm")) {
    if (const SourceDictionary* form = resolve_or_keep(*acro).dict_or_stream_dict()) {
      if (const SourceValue* fields = form->get("Fields")) {
        if (const cos::Array* array = resolve_or_keep(*fields).as_array()) {
          for (const SourceValue& field : *array) form_fields(field, nullptr, report.form_fields, visited, 0);
        }
      }
    }
  }
  for (const cos::ObjectId& page_id : page_refs) {
    const cos::Array* array = page_annots(page_id);
    if (!array) continue;
    for (const SourceValue& element : *array) {
      const SourceDictionary* d = dictionary_of(element);
      if (!d || name_of(*d, "Subtype") != "Widget") continue;
      if (!d->contains("FT") && !d->contains("T") && !d->contains("Parent")) continue;
      auto id = element.as_reference();
      if (!id) continue;
      if (auto root = field_root_of(*id, visited)) {
        form_fields(SourceValue(*root), nullptr, report.form_fields, visited, 0);
      }
    }
  }
  if (std::any_of(report.form_fields.begin(), report.form_fields.end(),
                  [](const FieldInfo& f) { return f.has_actions; })) {
    report.has_javascript = true;
  }
  bool needs_rendering = false;
  if (const SourceValue* nr = catalog.get("NeedsRendering")) {
    needs_rendering = resolve_or_keep(*nr).as_bool().value_or(false);
  }
  const SourceValue* acro = catalog.get("AcroForm");
  const SourceDictionary* form = acro ? resolve_or_keep(*acro).dict_or_stream_dict() : nullptr;
  if (!form || !form->contains("XFA")) return;

  std::optional<std::string> setting;
  const SourceValue* packet = nullptr;
  std::optional<cos::ObjectId> packet_id;
  auto xfa = source.resolve(*form->get("XFA"));
  const SourceValue& xfa_value = xfa ? *xfa->value : *form->get("XFA");
  if (const cos::Array* parts = xfa_value.as_array()) {
    for (size_t i = 0; i < parts->size(); ++i) {
      const cos::String* s = resolve_or_keep((*parts)[i]).as_string();
      if (!s || s->bytes != "config") continue;
      if (i + 1 < parts->size()) {
        auto r = source.resolve((*parts)[i + 1]);
        packet = r ? r->value : &(*parts)[i + 1];
        if (r) packet_id = r->id;
      }
      break;
    }
  } else if (xfa_value.is_stream()) {
    packet = &xfa_value;
    if (xfa) packet_id = xfa->id;
  }
  if (packet && packet->is_stream()) {
    const cos::Stream& stream = *packet->as_stream();
    std::optional<std::string> bytes;
    if (!stream.dict.contains("Filter")) {
      bytes = std::string(stream.data.bytes().substr(0, kMaxXfaPacket));
    } else if (auto decoded = source.decode_stream(packet_id, stream, kMaxXfaPacket)) {
      bytes = std::move(*decoded);
    }
    if (bytes) {
      const std::string text = packet_text(*bytes);
      static constexpr std::string_view kLong[] = {"xdp", "config", "acrobat", "acrobat7", "dynamicRender"};
      static constexpr std::string_view kShort[] = {"config", "acrobat", "acrobat7", "dynamicRender"};
      setting = xml_path_text(text, kLong);
      if (!setting) setting = xml_path_text(text, kShort);
    }
  }
  const bool forbidden = setting == "forbidden";
  report.dynamic_xfa = needs_rendering || (report.form_fields.empty() && !forbidden);
}

void Inspector::form_fields(const SourceValue& field, const InheritedFieldState* inherited,
                            std::vector<FieldInfo>& fields, std::set<cos::ObjectId>& visited, uint32_t depth) const {
  if (depth > kMaxTreeDepth) return;
  auto field_id = field.as_reference();
  if (field_id && !visited.insert(*field_id).second) return;
  const SourceDictionary* d = dictionary_of(field);
  if (!d) return;
  const std::string_view parent_name = inherited ? inherited->parent_name : std::string_view();
  auto partial = text_of(*d, "T");
  std::string full_name;
  if (partial) {
    full_name = parent_name.empty() ? *partial : fmt::format("{}.{}", parent_name, *partial);
  } else {
    full_name = std::string(parent_name);
  }
  std::optional<std::string> ft = name_of(*d, "FT");
  if (!ft && inherited) ft = inherited->ft;
  std::optional<int64_t> ff;
  if (const SourceValue* own = d->get("Ff"); own && own->is_integer()) {
    ff = own->as_integer();
  } else if (inherited) {
    ff = inherited->ff;
  }

  const cos::Array* kids = nullptr;
  if (const SourceValue* k = d->get("Kids")) kids = resolve_or_keep(*k).as_array();
  if (kids) {
    std::vector<const SourceValue*> children;
    for (const SourceValue& kid : *kids) {
      const SourceDictionary* kd = dictionary_of(kid);
      if (kd && kd->contains("T")) children.push_back(&kid);
    }
    if (!children.empty()) {
      const InheritedFieldState next{ft, full_name, ff};
      for (const SourceValue* child : children) form_fields(*child, &next, fields, visited, depth + 1);
      return;
    }
  }

  FieldInfo info;
  info.full_name = std::move(full_name);
  const uint32_t flags = static_cast<uint32_t>(ff.value_or(0));
  if (ft == "Tx") {
    info.kind = FieldKind::Text;
  } else if (ft == "Btn") {
    info.kind = (flags & 0x10000) ? FieldKind::PushButton : (flags & 0x8000) ? FieldKind::Radio : FieldKind::CheckBox;
  } else if (ft == "Ch") {
    info.kind = (flags & 0x20000) ? FieldKind::Combo : FieldKind::List;
  } else if (ft == "Sig") {
    info.kind = FieldKind::Signature;
  }
  if (const SourceValue* v = d->get("V")) {
    const SourceValue& value = resolve_or_keep(*v);
    if (auto n = value.as_name()) {
      info.value = cos::lossy_utf8(*n);
    } else if (const cos::String* s = value.as_string()) {
      info.value = decode_text_bytes(s->bytes);
    } else if (const cos::Array* a = value.as_array()) {
      std::string joined;
      bool any = false;
      for (const SourceValue& element : *a) {
        const cos::String* s = resolve_or_keep(element).as_string();
        if (!s) continue;
        if (any) joined += ", ";
        joined += decode_text_bytes(s->bytes);
        any = true;
      }
      info.value = std::move(joined);
    } else if (value.is_dict()) {
      if (ft == "Sig") info.value = "signed";
    }
  }
  const SourceDictionary* widget = nullptr;
  if (d->contains("Rect")) {
    widget = d;
  } else if (kids && !kids->empty()) {
    widget = dictionary_of((*kids)[0]);
  }
  if (widget) {
    if (const SourceValue* p = widget->get("P")) info.page = page_index_of(*p);
  }
  if (!info.page) {
    const auto& map = annotation_pages();
    auto consider = [&](const SourceValue& candidate) {
      if (auto id = candidate.as_reference()) {
        if (auto it = map.find(*id); it != map.end() && (!info.page || it->second < *info.page)) info.page = it->second;
      }
    };
    consider(field);
    if (kids) {
      for (const SourceValue& kid : *kids) consider(kid);
    }
  }
  info.has_actions = d->contains("AA") || (widget && (widget->contains("AA") || widget->contains("A")));
  if (widget) {
    if (const SourceValue* r = widget->get("Rect")) info.rect = rect_of(resolve_or_keep(*r));
  }
  info.tooltip = text_of(*d, "TU");
  fields.push_back(std::move(info));
}

// ---- layers and radio-button groups ----

void Inspector::layers(const SourceDictionary& catalog, InspectionReport& report) const {
  const SourceValue* ocp = catalog.get("OCProperties");
  const SourceDictionary* props = ocp ? resolve_or_keep(*ocp).dict_or_stream_dict() : nullptr;
  if (!props) return;
  std::set<cos::ObjectId> on, off;
  bool base_on = true;
  const SourceDictionary* config = nullptr;
  if (const SourceValue* d = props->get("D")) config = resolve_or_keep(*d).dict_or_stream_dict();
  auto read_set = [&](std::string_view key, std::set<cos::ObjectId>& out) {
    const SourceValue* v = config->get(key);
    const cos::Array* a = v ? resolve_or_keep(*v).as_array() : nullptr;
    if (!a) return;
    for (const SourceValue& element : *a) {
      if (auto id = element.as_reference()) out.insert(*id);
    }
  };
  if (config) {
    read_set("OFF", off);
    base_on = name_of(*config, "BaseState") != "OFF";
    read_set("ON", on);
  }
  if (const SourceValue* groups = props->get("OCGs")) {
    if (const cos::Array* array = resolve_or_keep(*groups).as_array()) {
      for (const SourceValue& element : *array) {
        const SourceDictionary* group = dictionary_of(element);
        auto id = element.as_reference();
        if (!group || !id) continue;
        bool visible = base_on;
        if (off.contains(*id)) {
          visible = false;
        } else if (on.contains(*id)) {
          visible = true;
        }
        report.layers.push_back({text_of(*group, "Name").value_or("Layer"), *id, visible, visible});
      }
    }
  }
  if (!config) return;
  const SourceValue* rb = config->get("RBGroups");
  const cos::Array* rb_groups = rb ? resolve_or_keep(*rb).as_array() : nullptr;
  if (!rb_groups) return;
  std::vector<std::vector<cos::ObjectId>> kept;
  size_t budget = kMaxRadioGroupMembers;
  for (const SourceValue& element : *rb_groups) {
    if (budget == 0) break;
    const cos::Array* group = resolve_or_keep(element).as_array();
    if (!group) continue;
    std::vector<cos::ObjectId> members;
    for (const SourceValue& member : *group) {
      if (members.size() >= budget) break;
      if (auto id = member.as_reference()) members.push_back(*id);
    }
    budget -= members.size();
    if (members.size() >= 2) kept.push_back(std::move(members));
  }
  report.radio_groups = std::move(kept);
}

// ---- fonts ----

namespace {

constexpr std::string_view kNoteExact =
    "names one of the standard 14 fonts, or a well-known alias of one, whose metrics are exact";
constexpr std::string_view kNoteHint =
    "not embedded and not a known family, but its name hints at one (Serif, Roman or Mono),                  so "
    "the nearest standard-14 face was chosen from that hint";
constexpr std::string_view kNoteScript =
    "no licensed face is available for the script this font declares, so nothing is drawn for it rather than the "
    "wrong glyphs";
constexpr std::string_view kNoteFlags =
    "not embedded and not a known family, so the nearest standard-14 face was chosen by its descriptor flags";

constexpr std::string_view kStandardNames[14] = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats"};

}  // namespace

void Inspector::fonts(InspectionReport& report) const {
  std::set<std::tuple<std::string, std::string, bool>> seen;
  std::vector<FontInfo> out;
  for (const cos::ObjectId& page : page_refs) {
    auto fonts = source.page_fonts(page);
    if (!fonts) continue;
    for (const auto& [resource, font] : *fonts) {
      FontInfo info;
      const SourceValue* base = font->get("BaseFont");
      auto base_name = base ? base->as_name() : std::nullopt;
      info.name = base_name ? cos::lossy_utf8(*base_name) : "(unnamed)";
      if (info.name.size() >= 8 && info.name[6] == '+' &&
          std::all_of(info.name.begin(), info.name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
        info.name.erase(0, 7);
        info.subset = true;
      }
      info.subtype = name_of(*font, "Subtype").value_or("");
      if (const SourceValue* enc = font->get("Encoding")) {
        const SourceValue& v = resolve_or_keep(*enc);
        if (v.is_stream()) {
          info.encoding = "Embedded CMap";
        } else if (v.is_dict()) {
          info.encoding = "Custom";
        } else if (auto n = v.as_name()) {
          info.encoding = cos::lossy_utf8(*n);
        }
      }
      const SourceDictionary* descendant = nullptr;
      if (const SourceValue* df = font->get("DescendantFonts")) {
        if (const cos::Array* a = resolve_or_keep(*df).as_array(); a && !a->empty()) {
          descendant = resolve_or_keep((*a)[0]).dict_or_stream_dict();
        }
      }
      auto descriptor_of = [&](const SourceDictionary* d) -> const SourceDictionary* {
        if (!d) return nullptr;
        const SourceValue* fd = d->get("FontDescriptor");
        return fd ? resolve_or_keep(*fd).dict_or_stream_dict() : nullptr;
      };
      const SourceDictionary* descriptor = descriptor_of(font);
      if (!descriptor) descriptor = descriptor_of(descendant);
      if (info.subtype == "Type3") {
        info.embedded = true;
      } else if (descriptor) {
        info.embedded = descriptor->contains("FontFile") || descriptor->contains("FontFile2") ||
                        descriptor->contains("FontFile3");
      }
      uint32_t flags = 0;
      if (descriptor) {
        if (const SourceValue* f = descriptor->get("Flags")) {
          if (auto v = resolve_or_keep(*f).as_integer(); v && *v >= 0 && *v <= 4'294'967'295) {
            flags = static_cast<uint32_t>(*v);
          }
        }
      }
      std::optional<std::string> ordering;
      if (descendant) {
        if (const SourceValue* info_value = descendant->get("CIDSystemInfo")) {
          if (const SourceDictionary* csi = resolve_or_keep(*info_value).dict_or_stream_dict()) {
            if (const SourceValue* o = csi->get("Ordering")) {
              if (auto text = text_of_value(resolve_or_keep(*o)); text && !text->empty()) ordering = std::move(text);
            }
          }
        }
      }
      fonts::FontFacts facts;
      facts.base_font = info.name;
      if (ordering) facts.ordering = *ordering;
      facts.flags = flags;
      facts.embedded = info.embedded;
      const fonts::FontSubstitution verdict = fonts::substitution_verdict(facts);
      if (verdict.kind == fonts::FontSubstitution::Kind::Standard && verdict.standard < 14) {
        info.substitute = std::string(kStandardNames[verdict.standard]);
      }
      if (!info.embedded) {
        switch (verdict.reason) {
          case fonts::SubstitutionReason::ExactMetrics:
            info.note = std::string(kNoteExact);
            break;
          case fonts::SubstitutionReason::NameHint:
            info.note = std::string(kNoteHint);
            break;
          case fonts::SubstitutionReason::NoFaceForScript:
            info.note = std::string(kNoteScript);
            break;
          case fonts::SubstitutionReason::DescriptorFlags:
            info.note = std::string(kNoteFlags);
            break;
          default:
            break;
        }
      }
      if (!seen.emplace(info.name, info.subtype, info.embedded).second) continue;
      out.push_back(std::move(info));
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const FontInfo& a, const FontInfo& b) { return a.name < b.name; });
  report.fonts = std::move(out);
}

// ---- embedded files and the open action ----

void Inspector::embedded_files(const SourceDictionary& catalog, InspectionReport& report, uint64_t& budget) const {
  const SourceValue* names_entry = catalog.get("Names");
  const SourceDictionary* names = names_entry ? resolve_or_keep(*names_entry).dict_or_stream_dict() : nullptr;
  if (!names) return;
  if (const SourceValue* ef = names->get("EmbeddedFiles")) {
    if (const SourceDictionary* root = resolve_or_keep(*ef).dict_or_stream_dict()) {
      NodeSet visited;
      for (auto& [key, value] : name_tree_entries(*root, visited, 0, budget)) {
        AttachmentInfo info;
        const SourceDictionary* filespec = resolve_or_keep(*value).dict_or_stream_dict();
        if (filespec) {
          if (const SourceValue* efv = filespec->get("EF")) {
            if (const SourceDictionary* efd = resolve_or_keep(*efv).dict_or_stream_dict()) {
              const SourceValue* file = efd->get("F");
              if (!file) file = efd->get("UF");
              const cos::Stream* stream = file ? resolve_or_keep(*file).as_stream() : nullptr;
              if (stream) {
                std::optional<int64_t> size;
                if (const SourceValue* params = stream->dict.get("Params")) {
                  if (const SourceDictionary* pd = resolve_or_keep(*params).dict_or_stream_dict()) {
                    if (const SourceValue* s = pd->get("Size")) size = s->as_integer();
                  }
                }
                info.size = size ? static_cast<uint64_t>(*size) : stream->data.size();
              }
            }
          }
          auto name = budgeted_text_of(*filespec, "UF", budget);
          if (!name) name = budgeted_text_of(*filespec, "F", budget);
          if (name) info.name = std::move(*name);
          info.description = budgeted_text_of(*filespec, "Desc", budget);
        }
        if (info.name.empty()) {
          if (budget >= key.size()) {
            budget -= key.size();
            info.name = key;
          }
          if (info.name.empty()) info.name = "attachment";
        }
        info.source.value = AttachmentSource::Named{std::move(key)};
        report.attachments.push_back(std::move(info));
      }
    }
  }
  if (names->contains("JavaScript")) report.has_javascript = true;
}

void Inspector::open_action(const SourceDictionary& catalog, InspectionReport& report) const {
  const SourceValue* entry = catalog.get("OpenAction");
  if (!entry) {
    report.open_destination.reset();
    return;
  }
  const SourceValue& action = resolve_or_keep(*entry);
  if (const SourceDictionary* d = action.dict_or_stream_dict()) {
    if (const SourceValue* s = d->get("S"); s && resolve_or_keep(*s).is_name("JavaScript"))
      report.has_javascript = true;
  }
  const SourceValue* dest = nullptr;
  if (const SourceDictionary* d = action.as_dict()) {
    const SourceValue* s = d->get("S");
    if (s && resolve_or_keep(*s).is_name("GoTo")) dest = d->get("D");
  } else {
    dest = &action;
  }
  std::optional<ResolvedDestination> resolved;
  if (dest) resolved = resolve_destination(*dest, 0);
  if (resolved && resolved->page >= page_refs.size()) resolved.reset();
  report.open_destination = resolved;
}

}  // namespace quillet::inspect
