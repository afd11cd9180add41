#include "fonts/markers.hpp"

#include <cmath>

#include "cos/document.hpp"
#include "cos/text.hpp"
#include "utf.hpp"

namespace quillet::fonts {

std::optional<char32_t> undrawn_char(const cos::Dictionary& dict) {
  const cos::Object* v = dict.get(kUndrawnKey);
  if (!v || !v->is_string()) return std::nullopt;
  const std::string text = cos::decode_text_string(v->as_string()->bytes);
  if (text.empty()) return std::nullopt;
  size_t pos = 0;
  return detail::next_code_point(text, pos);
}

void set_undrawn_char(cos::Dictionary& dict, std::optional<char32_t> ch) {
  if (!ch) {
    dict.remove(kUndrawnKey);
    return;
  }
  cos::String s = cos::encode_text_string(detail::utf8_of(*ch));
  s.hex = false;
  dict.insert(std::string(kUndrawnKey), cos::Object(std::move(s)));
}

bool FullFontMatcher::matches(const cos::Document& doc, cos::ObjectId id, const cos::Object& object) {
  if (auto it = verdicts.find(id); it != verdicts.end()) return it->second;
  auto verdict = [&]() {
    const cos::Stream* s = object.as_stream();
    if (!s || !s->dict.contains(kFullFontKey)) return false;
    const cos::Object* len = s->dict.get("Length1");
    if (!len) return false;
    cos::ObjectRef resolved;
    if (auto ref = len->as_reference()) {
      resolved = doc.get_object(ref->num);
      len = resolved.get();
    }
    std::optional<double> n;
    if (auto i = len->as_integer())
      n = static_cast<double>(*i);
    else if (auto r = len->as_real(); r && std::trunc(*r) == *r)
      n = *r;
    if (!n || *n != static_cast<double>(program.size())) return false;
    if (decodes >= kMaxMatcherDecodes) return false;
    ++decodes;
    auto data = s->decode_with_limit(program.size());
    return data && *data == program;
  }();
  verdicts.emplace(id, verdict);
  return verdict;
}

std::optional<EmbeddedFontParts> embedded_font_parts(const cos::Document& doc, std::string_view name,
                                                     const cos::Object& value) {
  auto font = doc.resolve_dictionary(value);
  if (!font) return std::nullopt;
  const cos::Object* df = font->get("DescendantFonts");
  if (!df) return std::nullopt;
  cos::ObjectRef arr = doc.resolve(*df);
  if (!arr->is_array() || arr->as_array()->empty()) return std::nullopt;
  auto descendant = doc.resolve_dictionary(arr->as_array()->front());
  if (!descendant) return std::nullopt;
  const cos::Object* fdv = descendant->get("FontDescriptor");
  if (!fdv) return std::nullopt;
  auto fd = doc.resolve_dictionary(*fdv);
  if (!fd) return std::nullopt;
  const cos::Object* file = fd->get("FontFile2");
  if (!file) file = fd->get("FontFile3");
  if (!file) return std::nullopt;
  auto ref = file->as_reference();
  if (!ref) return std::nullopt;
  return EmbeddedFontParts{std::string(name), std::move(*font), std::move(*descendant), *ref};
}

}  // namespace quillet::fonts
