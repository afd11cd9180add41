#include "engine/history.hpp"

#include <array>

#include "history_entry.hpp"

namespace quillet::engine {

std::string fill_label_template(std::optional<std::string_view> argument, std::string_view template_text) {
  if (!argument) return std::string(template_text);
  const size_t open = template_text.find('{');
  const size_t close = template_text.find('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::string(template_text);
  }
  std::string text;
  text.reserve(template_text.size() + argument->size());
  text.append(template_text.substr(0, open));
  text.append(*argument);
  text.append(template_text.substr(close + 1));
  return text;
}

HistoryLabel HistoryLabel::with_argument(StaticText template_text, std::string argument) {
  std::string text = fill_label_template(std::string_view(argument), template_text.view());
  return HistoryLabel(std::move(text), std::move(argument), template_text);
}

namespace {

constexpr std::array<StaticText, 4> kMarkupLabels{"Add highlight", "Add underline", "Add strikethrough",
                                                  "Add squiggly underline"};
constexpr std::array<StaticText, 4> kFillSignLabels{"Add checkmark", "Add cross", "Add dot", "Add line"};

}  // namespace

StaticText add_comment_label(AnnotTag tag, uint8_t sub_index, uint8_t line_end) {
  switch (tag) {
    case AnnotTag::Note:
      return "Add sticky note";
    case AnnotTag::TextMarkup:
      return sub_index < kMarkupLabels.size() ? kMarkupLabels[sub_index] : kMarkupLabels[0];
    case AnnotTag::Rectangle:
      return "Add rectangle";
    case AnnotTag::Oval:
      return "Add oval";
    case AnnotTag::Line:
      if (sub_index == static_cast<uint8_t>(LineEnding::None) &&
          line_end == static_cast<uint8_t>(LineEnding::OpenArrow)) {
        return "Add arrow";
      }
      return "Add line";
    case AnnotTag::Pencil:
      return "Add drawing";
    case AnnotTag::TextBox:
      return "Add text box";
    case AnnotTag::Typewriter:
      return "Add text";
    case AnnotTag::FillSignMark:
      return sub_index < kFillSignLabels.size() ? kFillSignLabels[sub_index] : kFillSignLabels[0];
    case AnnotTag::DrawnSignature:
    case AnnotTag::TypedSignature:
      return "Add signature";
    case AnnotTag::StandardStamp:
    case AnnotTag::PictureStamp:
      return "Add stamp";
    case AnnotTag::Redact:
      return "Add redaction mark";
    case AnnotTag::Polygon:
      return sub_index != 0 ? StaticText("Add cloud") : StaticText("Add polygon");
    case AnnotTag::PolyLine:
      return "Add connected lines";
    case AnnotTag::Callout:
      return "Add callout";
    case AnnotTag::Caret:
      return "Add inserted text";
    case AnnotTag::FileAttachment:
      return "Add file attachment";
  }
  return "Add sticky note";
}

void push_step(HistoryStack& undo, HistoryStack& redo, HistoryEntry entry) {
  const bool full = undo.size() >= kMaxUndoEntries;
  undo.push_back(std::move(entry));
  if (full) undo.pop_front();
  redo.clear();
}

}  // namespace quillet::engine
