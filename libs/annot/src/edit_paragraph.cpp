// One line of a comment's text as a paragraph of its XHTML rich text.

#include <string>
#include <string_view>

#include "annot/edit.hpp"

namespace quillet::annot {

std::string rich_text_paragraph(std::string_view line) {
  // A line split off a CR LF text keeps no CR.
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string out = "<p dir=\"ltr\">";
  for (char c : line) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  out += "</p>";
  return out;
}

}  // namespace quillet::annot
