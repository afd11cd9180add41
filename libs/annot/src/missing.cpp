// Drawing the appearances other programs left out, for the page renderer.

#include "annot/missing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>

#include "annot/access.hpp"
#include "annot/appearance.hpp"
#include "annot/number.hpp"

namespace quillet::annot {
namespace {

constexpr Rgb kGreen{0.13, 0.55, 0.13};
constexpr Rgb kRed{0.8, 0.1, 0.1};
constexpr Rgb kBlue{0.1, 0.3, 0.7};

constexpr std::array<LegacyStampLabel, 14> kLegacyStamps{{
    {"Approved", "APPROVED", kGreen},
    {"AsIs", "AS IS", kBlue},
    {"Confidential", "CONFIDENTIAL", kRed},
    {"Departmental", "DEPARTMENTAL", kBlue},
    {"Draft", "DRAFT", kBlue},
    {"Experimental", "EXPERIMENTAL", kBlue},
    {"Expired", "EXPIRED", kRed},
    {"Final", "FINAL", kGreen},
    {"ForComment", "FOR COMMENT", kBlue},
    {"ForPublicRelease", "FOR PUBLIC RELEASE", kBlue},
    {"NotApproved", "NOT APPROVED", kRed},
    {"NotForPublicRelease", "NOT FOR PUBLIC RELEASE", kRed},
    {"Sold", "SOLD", kGreen},
    {"TopSecret", "TOP SECRET", kRed},
}};

// The grey of the box drawn for stamp names nobody knows.
constexpr Rgb kPlaceholderGrey{0.45, 0.45, 0.45};

cos::Object loaded(const cos::Document& doc, const cos::Object& value) {
  if (auto id = value.as_reference()) return *doc.get_object(id->num);
  return value;
}

bool has_normal_appearance(const cos::Document& doc, const cos::Dictionary& dict) {
  const cos::Object* ap = dict.get("AP");
  if (!ap) return false;
  const cos::Object appearances = loaded(doc, *ap);
  const cos::Dictionary* states = appearances.dict_or_stream_dict();
  return states && states->contains("N");
}

std::string placeholder_content(const appearance::Box& box, bool translucent) {
  const double a = box[0] + 0.5, b = box[1] + 0.5, c = box[2] - 0.5, d = box[3] - 0.5;
  std::string out;
  if (translucent) out += "/GS0 gs\n";
  out += appearance::stroke_colour_op(kPlaceholderGrey);
  out += "1 w\n";
  out += fmt_num(a) + " " + fmt_num(b) + " " + fmt_num(c - a) + " " + fmt_num(d - b) + " re\n";
  out += fmt_num(a) + " " + fmt_num(b) + " m " + fmt_num(c) + " " + fmt_num(d) + " l\n";
  out += fmt_num(a) + " " + fmt_num(d) + " m " + fmt_num(c) + " " + fmt_num(b) + " l\n";
  out += "S\n";
  return out;
}

// Stamps of other programs: a standard name is drawn as its label, any other
// as a crossed grey box. The program's own stamps are never drawn here.
std::optional<cos::Stream> foreign_stamp(const cos::Dictionary& dict) {
  if (dict.get_name("Subtype") != std::optional<cos::ByteView>("Stamp")) return std::nullopt;
  const cos::Object* own = dict.get("QLStamp");
  if ((own && own->as_bool() == true) || dict.contains("QLPicture") || dict.contains("QLOutline")) return std::nullopt;

  const cos::Object* rect = dict.get("Rect");
  const cos::Array* corners = rect ? rect->as_array() : nullptr;
  if (!corners || corners->size() != 4) return std::nullopt;
  appearance::Box v{};
  for (size_t i = 0; i < 4; ++i) {
    auto n = (*corners)[i].as_number();
    if (!n || !std::isfinite(*n)) return std::nullopt;
    v[i] = *n;
  }
  const appearance::Box box{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
  if (box[2] - box[0] < 1 || box[3] - box[1] < 1) return std::nullopt;

  const cos::Object* ca = dict.get("CA");
  const double opacity = std::clamp(ca && ca->as_number() ? *ca->as_number() : 1.0, 0.0, 1.0);
  cos::Dictionary resources;
  if (auto gstate = appearance::opacity_gstate(opacity, false)) resources.insert("ExtGState", cos::Object(*gstate));

  std::optional<appearance::Rgb> colour;
  if (auto read = appearance::number_array_checked(dict, "C"); read.present()) colour = read.rgb;

  std::optional<std::string> name;
  if (auto n = dict.get_name("Name")) {
    name = std::string(*n);
  } else if (auto intent = dict.get_name("IT"); !intent || *intent == "Stamp") {
    name = "Draft";
  }
  if (name) {
    if (auto legacy = legacy_stamp_label(*name)) {
      return appearance::stamp_appearance(legacy->label, false, box, colour.value_or(legacy->colour), std::nullopt,
                                          opacity, resources);
    }
  }
  return appearance::form_xobject(box, placeholder_content(box, opacity < 1), std::move(resources));
}

}  // namespace

std::optional<LegacyStampLabel> legacy_stamp_label(std::string_view name) {
  for (const LegacyStampLabel& stamp : kLegacyStamps) {
    if (stamp.name == name) return stamp;
  }
  return std::nullopt;
}

std::optional<cos::Document> regenerate_missing_appearances(const cos::Document& doc, AppearanceCache& cache) {
  auto pages = page_ids(doc);
  if (!pages) return std::nullopt;

  std::optional<cos::Document> out;
  std::set<cos::ObjectId> seen;
  for (const cos::ObjectId page : *pages) {
    for (const cos::Object& entry : page_annots(doc, page)) {
      const auto id = entry.as_reference();
      if (!id || !seen.insert(*id).second) continue;
      const cos::Dictionary dict = object_dictionary(doc, *id);
      const auto subtype = dict.get_name("Subtype");
      if (subtype == std::optional<cos::ByteView>("Popup") || subtype == std::optional<cos::ByteView>("Link") ||
          subtype == std::optional<cos::ByteView>("Widget"))
        continue;
      if (has_normal_appearance(doc, dict)) continue;

      std::optional<cos::Stream> stream;
      if (auto cached = cache.entries.find(*id); cached != cache.entries.end()) {
        ++cache.hits;
        stream = cached->second;
      } else {
        stream = fresh_appearance(doc, dict);
        if (!stream) stream = foreign_stamp(dict);
        if (!stream) continue;
        ++cache.draws;
        if (cache.entries.size() >= kMaxCachedAppearances) cache = AppearanceCache{};
        const uint64_t size = stream->data.size();
        if (cache.cached_bytes + size <= kMaxCachedAppearanceBytes) {
          cache.entries.insert_or_assign(*id, *stream);
          cache.cached_bytes += size;
        }
      }
      if (!out) out = doc.clone();
      // An install that fails leaves the annotation without appearance.
      (void)install_appearance(*out, id->num, id->gen, dict, std::move(*stream));
    }
  }
  return out;
}

std::optional<cos::Document> regenerate_missing_appearances_uncached(const cos::Document& doc) {
  AppearanceCache cache;
  return regenerate_missing_appearances(doc, cache);
}

}  // namespace quillet::annot
