// The rich-text pair (DS and RC) of a free-text comment, rebuilt from its
// plain text, DA and Q so that other readers show what Contents says.

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "annot/appearance.hpp"
#include "annot/edit.hpp"
#include "annot/number.hpp"
#include "annot/style.hpp"
#include "cos/text.hpp"

namespace quillet::annot {

namespace {

// One colour component as a byte: halves away from zero, held to 0..255.
int colour_byte(double component) {
  const double clamped = std::isnan(component) ? 0.0 : std::clamp(component, 0.0, 1.0);
  return std::clamp(static_cast<int>(std::round(clamped * 255.0)), 0, 255);
}

std::string_view alignment(const cos::Dictionary& dict) {
  const cos::Object* q = dict.get("Q");
  std::optional<double> value;
  if (q) {
    if (auto i = q->as_integer())
      value = static_cast<double>(*i);
    else if (auto r = q->as_real(); r && std::isfinite(*r) && std::trunc(*r) == *r)
      value = *r;
  }
  if (value == 1.0) return "center";
  if (value == 2.0) return "right";
  return "left";
}

}  // namespace

void set_rich_text(cos::Dictionary& dict) {
  std::string text;
  if (const cos::Object* contents = dict.get("Contents"); contents && contents->as_string())
    text = cos::decode_text_string(contents->as_string()->bytes);

  const appearance::DaStyle da = appearance::parse_da(dict);
  const std::string colour = fmt::format("#{:02X}{:02X}{:02X}", colour_byte(da.colour[0]), colour_byte(da.colour[1]),
                                         colour_byte(da.colour[2]));
  const std::string size = fmt_num(da.size);
  const std::string_view align = alignment(dict);

  std::string body;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    body += rich_text_paragraph(std::string_view(text).substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }

  const std::string style = fmt::format(
      "font-size:{}pt;text-align:{};color:{};font-weight:normal;font-style:normal;font-family:Helvetica;"
      "font-stretch:normal",
      size, align, colour);
  dict.insert("DS", cos::Object(cos::encode_text_string(
                        fmt::format("font: Helvetica {}pt; text-align:{}; color:{}", size, align, colour))));
  dict.insert("RC",
              cos::Object(cos::encode_text_string(fmt::format(
                  "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
                  "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:spec=\"2.0.2\" style=\"{}\">{}</body>",
                  style, body))));
}

}  // namespace quillet::annot
