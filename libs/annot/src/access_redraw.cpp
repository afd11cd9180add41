#include <cmath>

#include <fmt/core.h>

#include "annot/access.hpp"
#include "annot/appearance.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"
#include "fonts/markers.hpp"
#include "fonts/escaped.hpp"
#include "fonts/winansi.hpp"

namespace quillet::annot {

namespace {

// The dictionary of AP (a reference loaded), when it is one or a stream's.
std::optional<cos::Dictionary> appearance_dict(const cos::Document& doc, const cos::Dictionary& dict) {
  const cos::Object* ap = dict.get("AP");
  if (!ap) return std::nullopt;
  cos::ObjectRef loaded;
  if (const auto ref = ap->as_reference()) {
    loaded = doc.get_object(ref->num);
    ap = loaded.get();
  }
  const cos::Dictionary* ap_dict = ap ? ap->dict_or_stream_dict() : nullptr;
  if (!ap_dict) return std::nullopt;
  return *ap_dict;
}

}  // namespace

Result<void> check_redraw(const cos::Document& doc, const cos::Dictionary& dict) {
  const auto ap = appearance_dict(doc, dict);
  if (!ap || !ap->contains("N")) return {};
  // The current appearance already shows the character as "?".
  if (fonts::undrawn_char(dict)) return {};
  const auto undrawable = undrawable_text(dict);
  if (!undrawable) return {};
  return fail(AnnotError::undrawable(fmt::format(
      "Quillet can't redraw this comment: the standard fonts can't draw \"{}\" (U+{:04X}) in {}, which would then "
      "show as ? (the comment was left as it is)",
      fonts::debug_escaped(undrawable->ch), static_cast<uint32_t>(undrawable->ch), undrawable->place)));
}

Result<void> rebuild_appearance(cos::Document& doc, cos::ObjectId id) {
  const cos::Dictionary dict = object_dictionary(doc, id);
  const auto subtype = dict.get_name("Subtype");
  std::optional<cos::Stream> stream = fresh_appearance(doc, dict);
  if (!stream) return fail(AnnotError::cannot_restyle(subtype ? cos::lossy_utf8(*subtype) : std::string()));
  return install_appearance(doc, id.num, id.gen, dict, std::move(*stream));
}

Result<void> redraw_appearance(cos::Document& doc, cos::ObjectId id) {
  const cos::Dictionary dict = object_dictionary(doc, id);
  if (auto checked = check_redraw(doc, dict); !checked) return checked;
  return rebuild_appearance(doc, id);
}

Result<void> redraw_or_restore(cos::Document& doc, cos::ObjectId id, cos::Dictionary earlier) {
  auto redrawn = redraw_appearance(doc, id);
  if (!redrawn) doc.set_object(id.num, id.gen, cos::Object(std::move(earlier)));
  return redrawn;
}

std::optional<cos::Stream> fresh_appearance(const cos::Document& doc, const cos::Dictionary& dict) {
  std::optional<cos::Stream> stream = appearance::build_appearance(dict);
  if (!stream || !dict.contains("QLPicture")) return stream;
  // A picture stamp's orientation lives in the Matrix of its appearance.
  const auto ap = appearance_dict(doc, dict);
  const cos::Object* normal = ap ? ap->get("N") : nullptr;
  if (!normal) return stream;
  cos::ObjectRef loaded;
  if (const auto ref = normal->as_reference()) {
    loaded = doc.get_object(ref->num);
    normal = loaded.get();
  }
  const cos::Stream* old = normal ? normal->as_stream() : nullptr;
  if (!old) return stream;
  if (const cos::Object* matrix = old->dict.get("Matrix")) stream->dict.insert("Matrix", *matrix);
  return stream;
}

Result<void> install_appearance(cos::Document& doc, uint32_t num, uint16_t gen, const cos::Dictionary& dict,
                                cos::Stream stream) {
  const auto undrawable = undrawable_text(dict);
  const uint32_t normal = doc.add_object(cos::Object(std::move(stream)));

  cos::Dictionary ap = appearance_dict(doc, dict).value_or(cos::Dictionary{});
  ap.remove("D");
  ap.remove("R");
  ap.insert("N", cos::Object::reference(normal, 0));

  // Icons keep their 20 by 20 box at the top-left corner of the old Rect.
  std::optional<cos::Object> icon_rect;
  const auto subtype = dict.get_name("Subtype");
  if (subtype && (*subtype == "Text" || *subtype == "FileAttachment")) {
    const cos::Object* rect = dict.get("Rect");
    const cos::Array* numbers = rect ? rect->as_array() : nullptr;
    if (numbers && numbers->size() == 4) {
      std::array<double, 4> v{};
      bool usable = true;
      for (size_t i = 0; i < 4 && usable; ++i) {
        const auto n = (*numbers)[i].as_number();
        usable = n && std::isfinite(*n) && std::abs(*n) < kMaxCoordinate;
        if (usable) v[i] = *n;
      }
      if (usable) {
        const double x = std::min(v[0], v[2]);
        const double y = std::max(v[1], v[3]);
        icon_rect = real_array(std::array<double, 4>{x, y - 20, x + 20, y});
      }
    }
  }

  const cos::ObjectRef annotation = doc.get_object(num);
  if (!annotation || !annotation->dict_or_stream_dict())
    return fail(AnnotError::document(cos::Error::not_dictionary(cos::ObjectId{num, gen})));
  cos::Object changed = *annotation;
  cos::Dictionary& target = *changed.dict_or_stream_dict();
  target.insert("AP", cos::Object(std::move(ap)));
  if (icon_rect) target.insert("Rect", std::move(*icon_rect));
  target.remove("AS");
  fonts::set_undrawn_char(target, undrawable ? std::optional<char32_t>(undrawable->ch) : std::nullopt);
  doc.set_object(num, gen, std::move(changed));
  return {};
}

}  // namespace quillet::annot
