// The comment list of a document: every comment in reading order, with
// replies resolved to the page and position of the comment they answer.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "annot/access.hpp"
#include "annot/comments.hpp"
#include "annot/readers.hpp"
#include "appearance_internal.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"
#include "textutil/utf8.hpp"

namespace quillet::annot {

namespace {

constexpr int kMaxReferenceLoads = 8;
constexpr int64_t kLockedBit = 128;
constexpr int64_t kNoRotateBit = 16;

struct IdHash {
  size_t operator()(const cos::ObjectId& id) const noexcept {
    return std::hash<uint64_t>{}((static_cast<uint64_t>(id.num) << 16) | id.gen);
  }
};
using PositionMap = std::unordered_map<cos::ObjectId, AnnotKey, IdHash>;

// An Integer, or a finite Real without fraction, saturating; else 0.
int64_t whole_flags(const cos::Object& f) {
  if (auto i = f.as_integer()) return *i;
  if (auto r = f.as_real(); r && std::isfinite(*r) && std::trunc(*r) == *r) {
    if (*r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (*r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(*r);
  }
  return 0;
}

// An Integer, or a Real cut towards zero (saturating, NaN as 0).
int64_t cut_flags(const cos::Object& f) {
  if (auto i = f.as_integer()) return *i;
  if (auto r = f.as_real()) {
    if (std::isnan(*r)) return 0;
    if (*r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (*r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(*r);
  }
  return 0;
}

// A DA token as a decimal number; what doesn't parse counts as 0.
float decimal_or_zero(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  float value = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc() || end != token.data() + token.size()) return 0;
  return value;
}

// The colour of the first "rg" of a DA text with three operands before it.
std::optional<std::array<float, 3>> da_rgb(std::string_view da) {
  std::vector<std::string> tokens;
  std::string current;
  textutil::for_each_code_point(da, [&](char32_t cp, bool) {
    if (appearance::detail::is_white_space(cp)) {
      if (!current.empty()) tokens.push_back(std::move(current));
      current.clear();
    } else {
      textutil::append_utf8(current, cp);
    }
  });
  if (!current.empty()) tokens.push_back(std::move(current));
  const auto rg = std::find(tokens.begin(), tokens.end(), "rg");
  if (rg == tokens.end() || rg - tokens.begin() < 3) return std::nullopt;
  return std::array<float, 3>{decimal_or_zero(*(rg - 3)), decimal_or_zero(*(rg - 2)), decimal_or_zero(*(rg - 1))};
}

std::string uniform_line_ends(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

float min_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float max_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// The key of a float in IEEE total order (negative NaN first, positive NaN last).
int32_t total_order_key(float value) {
  auto bits = std::bit_cast<int32_t>(value);
  return bits ^ static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
}

// The object an entry stands for: a reference followed to its final object
// and loaded, an inline value as it is.
cos::ObjectRef entry_object(const cos::Document& doc, const cos::Object& entry) {
  if (auto ref = entry.as_reference()) return doc.get_object(final_object_id(doc, *ref).num);
  return std::make_shared<const cos::Object>(entry);
}

CommentInfo read_comment(const cos::Document& doc, const cos::Dictionary& dict, std::string subtype, uint64_t page,
                         uint64_t index, const PositionMap& positions) {
  CommentInfo info;
  info.subtype = std::move(subtype);
  info.page = page;
  info.index = index;

  const std::vector<float> rect = float_list(doc, dict, "Rect");
  if (rect.size() == 4)
    info.rect = {min_nan(rect[0], rect[2]), min_nan(rect[1], rect[3]), max_nan(rect[0], rect[2]),
                 max_nan(rect[1], rect[3])};
  if (const std::vector<float> c = float_list(doc, dict, "C"); c.size() == 3) info.color = {{c[0], c[1], c[2]}};
  const std::vector<float> quads = float_list(doc, dict, "QuadPoints");
  for (size_t i = 0; i + 8 <= quads.size(); i += 8) {
    AnnotQuad quad;
    std::copy_n(quads.begin() + static_cast<std::ptrdiff_t>(i), 8, quad.begin());
    info.quad_points.push_back(quad);
  }
  if (info.subtype == "PolyLine" || info.subtype == "Polygon") {
    const std::vector<float> v = float_list(doc, dict, "Vertices");
    for (size_t i = 0; i + 2 <= v.size(); i += 2) info.vertices.push_back({v[i], v[i + 1]});
  } else if (info.subtype == "Line") {
    if (const std::vector<float> l = float_list(doc, dict, "L"); l.size() == 4)
      info.vertices = {{l[0], l[1]}, {l[2], l[3]}};
  }
  if (info.subtype == "FreeText")
    if (auto da = text_entry(doc, dict, "DA"))
      if (auto rgb = da_rgb(*da)) info.color = rgb;

  if (const cos::Object* irt = dict.get("IRT")) {
    cos::ObjectRef parent;
    if (auto ref = irt->as_reference()) {
      const cos::ObjectId target = final_object_id(doc, *ref);
      if (auto hit = positions.find(target); hit != positions.end()) info.reply_to = hit->second;
      parent = doc.get_object(target.num);
    } else {
      parent = doc.resolve(*irt);
    }
    if (const cos::Dictionary* p = parent ? parent->dict_or_stream_dict() : nullptr)
      info.reply_to_name = text_entry(doc, *p, "NM");
  }

  info.author = text_entry(doc, dict, "T");
  if (auto contents = text_entry(doc, dict, "Contents")) info.contents = uniform_line_ends(std::move(*contents));
  info.modified = text_entry(doc, dict, "M");
  info.name = text_entry(doc, dict, "NM");
  info.state = text_entry(doc, dict, "State");
  if (const cos::Object* it = dict.get("IT")) {
    const cos::ObjectRef value = doc.resolve(*it);
    if (auto name = value ? value->as_name() : std::nullopt) info.intent = cos::lossy_utf8(*name);
  }
  if (const cos::Object* rt = dict.get("RT")) info.group_reply = rt->is_name("Group");
  if (const cos::Object* f = dict.get("F")) {
    if (const cos::ObjectRef flags = doc.resolve(*f)) {
      info.locked = (whole_flags(*flags) & kLockedBit) != 0;
      const int64_t cut = cut_flags(*flags);
      info.no_rotate = cut >= 0 && cut <= 4294967295LL && (cut & kNoRotateBit) != 0;
    }
  }
  info.fill_sign = is_fill_sign(doc, dict);
  return info;
}

}  // namespace

cos::ObjectId final_object_id(const cos::Document& doc, cos::ObjectId id) {
  for (int loads = 0; loads < kMaxReferenceLoads; ++loads) {
    const cos::ObjectRef object = doc.get_object(id.num);
    const auto next = object ? object->as_reference() : std::nullopt;
    if (!next) return id;
    id = *next;
  }
  return id;
}

std::vector<CommentInfo> list_comments(const cos::Document& doc) {
  const auto pages = page_ids(doc);
  if (!pages) return {};
  std::vector<std::vector<cos::Object>> entries;
  entries.reserve(pages->size());
  PositionMap positions;
  for (uint64_t p = 0; p < pages->size(); ++p) {
    entries.push_back(page_annots(doc, (*pages)[p]));
    const auto& list = entries.back();
    for (uint64_t i = 0; i < list.size(); ++i)
      if (auto ref = list[i].as_reference()) positions.try_emplace(final_object_id(doc, *ref), AnnotKey{p, i});
  }

  std::vector<CommentInfo> out;
  for (uint64_t p = 0; p < entries.size(); ++p) {
    for (uint64_t i = 0; i < entries[p].size(); ++i) {
      const cos::ObjectRef object = entry_object(doc, entries[p][i]);
      const cos::Dictionary* dict = object ? object->dict_or_stream_dict() : nullptr;
      if (!dict) continue;
      const auto name = dict->get_name("Subtype");
      if (!name || !is_comment_subtype(*name)) continue;
      out.push_back(read_comment(doc, *dict, cos::lossy_utf8(*name), p, i, positions));
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const CommentInfo& a, const CommentInfo& b) {
    if (a.page != b.page) return a.page < b.page;
    return total_order_key(a.rect[3]) > total_order_key(b.rect[3]);
  });
  return out;
}

}  // namespace quillet::annot
