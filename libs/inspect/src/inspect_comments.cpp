// Comments, links and file-attachment annotations of all pages.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "cos/text.hpp"
#include "inspect/objects.hpp"
#include "inspect_text.hpp"

namespace quillet::inspect {
namespace {

// IEEE 754 total order of a 32-bit float as a signed integer key.
int32_t total_order_key(float f) {
  auto bits = std::bit_cast<int32_t>(f);
  return bits < 0 ? bits ^ 0x7fffffff : bits;
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// A decimal floating-point word (optional sign, digits with an optional
// point, optional exponent), or 0.
float decimal_or_zero(std::string_view word) {
  size_t i = 0;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
  size_t digits = 0;
  while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i, ++digits;
  if (i < word.size() && word[i] == '.') {
    ++i;
    while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    size_t j = i + 1;
    if (j < word.size() && (word[j] == '+' || word[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < word.size() && word[j] >= '0' && word[j] <= '9') ++j, ++exp_digits;
    if (exp_digits == 0) return 0;
    i = j;
  }
  if (i != word.size()) return 0;
  const std::string copy(word);
  return std::strtof(copy.c_str(), nullptr);
}

// Words of a text split at Unicode white space.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (char32_t c : cos::utf8_to_code_points(text)) {
    if (is_unicode_space(c)) {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      cos::append_utf8(current, c);
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

bool flag_set_in_u32(const SourceValue& value, uint64_t bit) {
  int64_t v = 0;
  if (auto i = value.as_integer()) {
    v = *i;
  } else if (auto r = value.as_real()) {
    const double d = *r;
    if (std::isnan(d)) {
      v = 0;
    } else if (d >= 9223372036854775807.0) {
      v = std::numeric_limits<int64_t>::max();
    } else if (d <= -9223372036854775808.0) {
      v = std::numeric_limits<int64_t>::min();
    } else {
      v = static_cast<int64_t>(d);
    }
  } else {
    return false;
  }
  return v >= 0 && v < (int64_t{1} << 32) && (static_cast<uint64_t>(v) & bit) != 0;
}

std::optional<std::string> limited_text(const cos::String& s) {
  if (s.bytes.size() > kMaxFileNameBytes) return std::nullopt;
  std::string text = decode_text_bytes(s.bytes);
  if (text.size() > kMaxFileNameBytes) return std::nullopt;
  return text;
}

bool is_skipped_subtype(std::string_view subtype) {
  static constexpr std::string_view kSkipped[] = {"3D",      "Popup",     "Movie",     "Widget",     "Screen",
                                                  "TrapNet", "RichMedia", "Watermark", "PrinterMark"};
  return std::find(std::begin(kSkipped), std::end(kSkipped), subtype) != std::end(kSkipped);
}

}  // namespace

void Inspector::comments(InspectionReport& report, uint64_t& budget) const {
  std::vector<std::pair<uint64_t, cos::ObjectId>> pages;
  pages.reserve(page_index.size());
  for (const auto& [id, index] : page_index) pages.emplace_back(index, id);
  std::sort(pages.begin(), pages.end());

  struct Work {
    uint64_t page;
    uint64_t index;
    const SourceValue* element;
  };
  std::set<cos::ObjectId> visited_arrays;
  std::map<cos::ObjectId, AnnotKey> annotation_ids;
  std::vector<Work> work;
  for (const auto& [page, id] : pages) {
    auto dict = source.dictionary(id);
    if (!dict) continue;
    const SourceValue* annots = (*dict)->get("Annots");
    if (!annots) continue;
    if (auto r = source.resolve(*annots); r && r->id && !visited_arrays.insert(*r->id).second) continue;
    const cos::Array* array = resolve_or_keep(*annots).as_array();
    if (!array) continue;
    for (size_t pos = 0; pos < array->size(); ++pos) {
      const SourceValue& element = (*array)[pos];
      if (auto r = source.resolve(element); r && r->id) {
        if (annotation_ids.contains(*r->id)) continue;
        annotation_ids.emplace(*r->id, AnnotKey{page, pos});
      }
      work.push_back({page, pos, &element});
    }
  }

  uint64_t running = 0;
  bool limit_reached = false;
  for (const Work& w : work) {
    const SourceDictionary* d = dictionary_of(*w.element);
    if (!d) continue;
    auto subtype = name_of(*d, "Subtype");
    if (!subtype || is_skipped_subtype(*subtype)) continue;
    if (*subtype == "Link") {
      if (auto link = link_info(*d, w.page, w.index, report, budget)) report.links.push_back(std::move(*link));
      continue;
    }
    if (*subtype == "FileAttachment") {
      if (auto attachment = attachment_info(*d, w.page, w.index, budget)) {
        report.attachments.push_back(std::move(*attachment));
      }
    }
    if (limit_reached) continue;
    CommentInfo c = comment_info(*d, std::move(*subtype), w.page, w.index, annotation_ids);
    uint64_t cost = 320;
    for (const std::optional<std::string>* text :
         {&c.author, &c.contents, &c.modified, &c.name, &c.reply_to_name, &c.state, &c.intent}) {
      if (*text) cost = saturating_add(cost, (*text)->size());
    }
    cost = saturating_add(cost, c.subtype.size());
    cost = saturating_add(cost, 32 * static_cast<uint64_t>(c.quad_points.size()));
    cost = saturating_add(cost, 8 * static_cast<uint64_t>(c.vertices.size()));
    running = saturating_add(running, cost);
    if (running > kCommentBytesLimit) {
      limit_reached = true;
      continue;
    }
    report.comments.push_back(std::move(c));
  }
  std::stable_sort(report.comments.begin(), report.comments.end(), [](const CommentInfo& a, const CommentInfo& b) {
    if (a.page != b.page) return a.page < b.page;
    return total_order_key(a.rect[3]) > total_order_key(b.rect[3]);
  });
  check_reply_links(report.comments);
}

CommentInfo Inspector::comment_info(const SourceDictionary& d, std::string subtype, uint64_t page, uint64_t index,
                                    const std::map<cos::ObjectId, AnnotKey>& annotation_ids) const {
  CommentInfo c;
  c.subtype = std::move(subtype);
  c.page = page;
  c.index = index;
  if (const SourceValue* rect = d.get("Rect")) c.rect = rect_of(resolve_or_keep(*rect));
  if (const SourceValue* colour = d.get("C")) {
    if (const cos::Array* a = resolve_or_keep(*colour).as_array(); a && a->size() == 3) {
      c.color = std::array<float, 3>{number_or_zero((*a)[0]), number_or_zero((*a)[1]), number_or_zero((*a)[2])};
    }
  }
  if (c.subtype == "FreeText") {
    if (auto da = text_of(d, "DA")) {
      const std::vector<std::string> words = words_of(*da);
      auto rg = std::find(words.begin(), words.end(), "rg");
      if (rg != words.end() && rg - words.begin() >= 3) {
        c.color = std::array<float, 3>{decimal_or_zero(*(rg - 3)), decimal_or_zero(*(rg - 2)),
                                       decimal_or_zero(*(rg - 1))};
      }
    }
  }
  if (const SourceValue* quads = d.get("QuadPoints")) {
    if (const cos::Array* a = resolve_or_keep(*quads).as_array()) {
      for (size_t i = 0; i + 8 <= a->size(); i += 8) {
        AnnotQuad q{};
        for (size_t k = 0; k < 8; ++k) q[k] = number_or_zero((*a)[i + k]);
        c.quad_points.push_back(q);
      }
    }
  }
  if (const SourceValue* irt = d.get("IRT")) {
    if (const SourceDictionary* parent = dictionary_of(*irt)) c.reply_to_name = text_of(*parent, "NM");
    if (auto r = source.resolve(*irt); r && r->id) {
      if (auto it = annotation_ids.find(*r->id); it != annotation_ids.end()) c.reply_to = it->second;
    }
  }
  if (const SourceValue* fs = d.get("QLFillSign"); fs && resolve_or_keep(*fs).as_bool() == true) {
    c.fill_sign = true;
  } else if (c.subtype == "Ink") {
    c.fill_sign = text_of(d, "Subj") == "Signature";
  } else if (c.subtype == "Stamp") {
    const auto name = name_of(d, "Name");
    if (name == "QLDot" || name == "QLLine" || name == "QLCheck" || name == "QLCross" || name == "QLTypedSignature") {
      c.fill_sign = true;
    } else if (name == "QLCustomSignature" || name == "QLCustomInitials") {
      const SourceValue* picture = d.get("QLPictureImage");
      c.fill_sign = picture && resolve_or_keep(*picture).as_bool() == true;
    }
  } else if (c.subtype == "FreeText") {
    c.fill_sign = name_of(d, "IT") == "FreeTextTypeWriter";
  }
  const bool line = c.subtype == "Line";
  if (line || c.subtype == "PolyLine" || c.subtype == "Polygon") {
    if (const SourceValue* v = d.get(line ? "L" : "Vertices")) {
      if (const cos::Array* a = resolve_or_keep(*v).as_array()) {
        for (size_t i = 0; i + 2 <= a->size(); i += 2)
          c.vertices.push_back({number_or_zero((*a)[i]), number_or_zero((*a)[i + 1])});
        if (line && c.vertices.size() != 2) c.vertices.clear();
      }
    }
  }
  c.author = text_of(d, "T");
  if (auto contents = text_of(d, "Contents")) {
    std::string out;
    out.reserve(contents->size());
    for (size_t i = 0; i < contents->size(); ++i) {
      const char ch = (*contents)[i];
      if (ch == '\r') {
        out += '\n';
        if (i + 1 < contents->size() && (*contents)[i + 1] == '\n') ++i;
      } else {
        out += ch;
      }
    }
    c.contents = std::move(out);
  }
  if (auto m = text_of(d, "M")) c.modified = parse_pdf_date(*m);
  c.name = text_of(d, "NM");
  c.group_reply = name_of(d, "RT") == "Group";
  c.state = text_of(d, "State");
  if (const SourceValue* f = d.get("F")) {
    const SourceValue& flags = resolve_or_keep(*f);
    if (auto v = flags.as_integer()) c.locked = (*v & 128) != 0;
    c.no_rotate = flag_set_in_u32(flags, 16);
  }
  c.intent = name_of(d, "IT");
  return c;
}

// ---- links ----

std::optional<std::string> Inspector::budgeted_text_of(const SourceDictionary& dict, std::string_view key,
                                                       uint64_t& budget) const {
  const SourceValue* entry = dict.get(key);
  if (!entry) return std::nullopt;
  const SourceValue& v = resolve_or_keep(*entry);
  uint64_t l = 0;
  if (const cos::String* s = v.as_string()) {
    l = s->bytes.size();
  } else if (auto n = v.as_name()) {
    l = n->size();
  } else {
    return std::nullopt;
  }
  if (l > budget) return std::nullopt;
  std::optional<std::string> text = text_of_value(v);
  const uint64_t t = text ? text->size() : 0;
  if (t > budget) {
    budget -= l;
    return std::nullopt;
  }
  budget -= std::max(l, t);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::optional<std::string> Inspector::string_bytes_of(const SourceValue& value) const {
  if (const cos::String* s = resolve_or_keep(value).as_string()) return s->bytes;
  return std::nullopt;
}

std::optional<bool> Inspector::new_window_of(const SourceDictionary& action) const {
  const SourceValue* v = action.get("NewWindow");
  return v ? resolve_or_keep(*v).as_bool() : std::nullopt;
}

std::optional<std::string> Inspector::action_file_name(const SourceDictionary& action) const {
  if (name_of(action, "FS") == "URL") return std::nullopt;
  const SourceValue* f = action.get("F");
  if (!f) return std::nullopt;
  const SourceValue& v = resolve_or_keep(*f);
  if (const cos::String* s = v.as_string()) return limited_text(*s);
  const SourceDictionary* filespec = v.dict_or_stream_dict();
  if (!filespec) return std::nullopt;
  if (name_of(*filespec, "FS") == "URL") return std::nullopt;
  if (const SourceValue* uf = filespec->get("UF")) {
    if (const cos::String* s = resolve_or_keep(*uf).as_string()) {
      if (auto text = limited_text(*s)) return text;
    }
  }
  const SourceValue* file = filespec->get("F");
  if (!file) return std::nullopt;
  const cos::String* s = resolve_or_keep(*file).as_string();
  return s ? limited_text(*s) : std::nullopt;
}

std::optional<LinkTarget> Inspector::launch_target(const SourceDictionary& action) const {
  if (action.contains("Win")) return std::nullopt;
  auto file = action_file_name(action);
  if (!file) return std::nullopt;
  const std::optional<bool> new_window = new_window_of(action);
  if (file->find('/') == std::string::npos) std::replace(file->begin(), file->end(), '\\', '/');
  const size_t slash = file->rfind('/');
  std::string last = slash == std::string::npos ? *file : file->substr(slash + 1);
  if (last.size() < 5) return std::nullopt;
  std::string ext = last.substr(last.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  if (ext != ".pdf") return std::nullopt;
  return LinkTarget{LinkTarget::File{std::move(*file), std::nullopt, true, new_window}};
}

std::array<std::optional<float>, 4> Inspector::remote_dest_numbers(const cos::Array& dest, size_t length) const {
  std::array<std::optional<float>, 4> out{};
  for (size_t k = 0; k < 4; ++k) {
    const size_t i = k + 2;
    if (i >= length || i >= dest.size()) break;
    const SourceValue& v = resolve_or_keep(dest[i]);
    if (auto n = v.as_integer()) {
      out[k] = static_cast<float>(*n);
    } else if (auto r = v.as_real()) {
      out[k] = static_cast<float>(*r);
    }
  }
  return out;
}

std::optional<LinkTarget> Inspector::remote_goto_target(const SourceDictionary& action) const {
  auto file = action_file_name(action);
  if (!file) return std::nullopt;
  std::optional<RemoteDestination> dest;
  if (const SourceValue* d = action.get("D")) {
    const SourceValue& v = resolve_or_keep(*d);
    std::optional<std::string> name;
    if (auto n = v.as_name()) {
      if (n->size() <= kMaxRemoteNameBytes) name = cos::lossy_utf8(*n);
    } else if (const cos::String* s = v.as_string()) {
      if (s->bytes.size() <= kMaxRemoteNameBytes) name = decode_text_bytes(s->bytes);
    }
    if (name && !name->empty() && name->size() <= kMaxRemoteNameBytes) {
      dest = RemoteDestination{RemoteDestination::Named{std::move(*name)}};
    } else if (const cos::Array* a = v.as_array(); a && !a->empty()) {
      auto page = resolve_or_keep((*a)[0]).as_integer();
      if (!page || *page < 0) return std::nullopt;
      std::optional<std::string_view> view_name;
      if (a->size() > 1) {
        if (auto n = expect_name(resolve_or_keep((*a)[1]))) view_name = *n;
      }
      const auto numbers = remote_dest_numbers(*a, a->size());
      dest = RemoteDestination{
          RemoteDestination::Explicit{static_cast<uint64_t>(*page), parse_destination_view(view_name, numbers)}};
    } else {
      return std::nullopt;
    }
  }
  return LinkTarget{LinkTarget::File{std::move(*file), std::move(dest), false, new_window_of(action)}};
}

LinkTarget Inspector::ocg_state_target(const SourceDictionary& action) const {
  LinkTarget::SetOcgState target;
  if (const SourceValue* state = action.get("State")) {
    if (const cos::Array* a = resolve_or_keep(*state).as_array()) {
      // The operator in force; none before the first or after an unknown name.
      OcgStateOp op = OcgStateOp::On;
      bool have_op = false;
      const size_t n = std::min(a->size(), kMaxOcgStateElements);
      for (size_t i = 0; i < n; ++i) {
        const SourceValue& element = (*a)[i];
        if (auto name = element.as_name()) {
          have_op = true;
          if (*name == "ON") {
            op = OcgStateOp::On;
          } else if (*name == "OFF") {
            op = OcgStateOp::Off;
          } else if (*name == "Toggle") {
            op = OcgStateOp::Toggle;
          } else {
            have_op = false;
          }
        } else if (auto id = element.as_reference(); id && have_op) {
          target.changes.push_back({op, *id});
        }
      }
    }
  }
  if (const SourceValue* p = action.get("PreserveRB"))
    target.preserve_rb = resolve_or_keep(*p).as_bool().value_or(true);
  return LinkTarget{std::move(target)};
}

std::optional<LinkInfo> Inspector::link_info(const SourceDictionary& d, uint64_t page, uint64_t index,
                                             InspectionReport& report, uint64_t& budget) const {
  const SourceValue* rect = d.get("Rect");
  if (!rect) return std::nullopt;
  LinkInfo link;
  link.page = page;
  link.index = index;
  link.rect = rect_of(resolve_or_keep(*rect));
  if (const SourceValue* dest = d.get("Dest")) {
    auto resolved = resolve_destination(*dest, 0);
    if (!resolved) return std::nullopt;
    link.target.value = LinkTarget::Destination{*resolved};
    return link;
  }
  const SourceValue* a = d.get("A");
  if (!a) return std::nullopt;
  const SourceDictionary* action = dictionary_of(*a);
  if (!action) return std::nullopt;
  auto s = name_of(*action, "S");
  if (!s) return std::nullopt;
  auto other = [&](std::string text) { return LinkTarget{LinkTarget::OtherAction{std::move(text)}}; };
  if (*s == "URI") {
    const SourceValue* uri = action->get("URI");
    if (!uri) return std::nullopt;
    auto bytes = string_bytes_of(*uri);
    if (!bytes) return std::nullopt;
    if (auto text = budgeted_lossy_text(*bytes, budget)) {
      link.target.value = LinkTarget::Uri{std::move(*text)};
    } else {
      link.target = other("URI");
    }
  } else if (*s == "GoTo") {
    const SourceValue* dest = action->get("D");
    if (!dest) return std::nullopt;
    auto resolved = resolve_destination(*dest, 0);
    if (!resolved) return std::nullopt;
    link.target.value = LinkTarget::Destination{*resolved};
  } else if (*s == "GoToR") {
    link.target = remote_goto_target(*action).value_or(other("GoToR"));
  } else if (*s == "Launch") {
    link.target = launch_target(*action).value_or(other("Launch"));
  } else if (*s == "SetOCGState") {
    link.target = ocg_state_target(*action);
  } else {
    link.target = other(*s);
  }
  if (auto* o = std::get_if<LinkTarget::OtherAction>(&link.target.value); o && o->action == "JavaScript") {
    report.has_javascript = true;
  }
  return link;
}

std::optional<AttachmentInfo> Inspector::attachment_info(const SourceDictionary& d, uint64_t page, uint64_t index,
                                                         uint64_t& budget) const {
  const SourceValue* fs = d.get("FS");
  if (!fs) return std::nullopt;
  AttachmentInfo info;
  info.source.value = AttachmentSource::Annotation{page, index};
  const SourceDictionary* filespec = dictionary_of(*fs);
  std::optional<std::string> name;
  if (filespec) {
    if (const SourceValue* ef = filespec->get("EF")) {
      if (const SourceDictionary* e = dictionary_of(*ef)) {
        const SourceValue* entry = e->get("F");
        if (!entry) entry = e->get("UF");
        if (entry) {
          if (const cos::Stream* stream = resolve_or_keep(*entry).as_stream()) {
            std::optional<int64_t> size;
            if (const SourceValue* params = stream->dict.get("Params")) {
              if (const SourceDictionary* p = dictionary_of(*params)) {
                if (const SourceValue* s = p->get("Size")) size = s->as_integer();
              }
            }
            info.size = size ? static_cast<uint64_t>(*size) : stream->data.size();
          }
        }
      }
    }
    name = budgeted_text_of(*filespec, "UF", budget);
    if (!name) name = budgeted_text_of(*filespec, "F", budget);
  }
  if (!name) name = budgeted_text_of(d, "Contents", budget);
  info.name = name.value_or("attachment");
  if (filespec) info.description = budgeted_text_of(*filespec, "Desc", budget);
  return info;
}

}  // namespace quillet::inspect
