#include <fmt/core.h>

#include "annot/annot.hpp"

namespace quillet::annot {

namespace {

template <size_t N>
std::string_view pick(const std::string_view (&names)[N], uint8_t index, uint8_t fallback = 0) {
  return index < N ? names[index] : names[fallback];
}

constexpr std::string_view kNoteIcons[] = {"Comment", "Note",       "Help",  "Insert",    "Key",
                                           "NewParagraph", "Paragraph", "Check", "Circle", "Cross",
                                           "CrossHairs",   "Star",      "RightArrow", "UpArrow"};
constexpr std::string_view kLineEndings[] = {"None",        "Square", "Circle",     "Diamond",      "OpenArrow",
                                             "ClosedArrow", "Butt",   "ROpenArrow", "RClosedArrow", "Slash"};
constexpr std::string_view kFillSignNames[] = {"QLCheck", "QLCross", "QLDot", "QLLine"};
constexpr std::string_view kFillSignSubjects[] = {"Checkmark", "Cross", "Dot", "Line"};
constexpr std::string_view kAttachmentIcons[] = {"PushPin", "Paperclip", "Graph", "Tag"};
constexpr std::string_view kOverlayFonts[] = {"Helv", "TiRo", "Cour"};
constexpr std::string_view kReviewStatuses[] = {"None", "Accepted", "Rejected", "Cancelled", "Completed"};

}  // namespace

std::string error_text(const AnnotError& error) {
  switch (error.kind) {
    case AnnotError::Kind::NoPageTree:
      return "the document has no page tree";
    case AnnotError::Kind::PageOutOfRange:
      return fmt::format("page {} does not exist", error.page + 1);
    case AnnotError::Kind::NoComment:
      // Both counted from 1, as the comments panel shows them.
      return fmt::format("there is no comment {} on page {}", error.annotation + 1, error.page + 1);
    case AnnotError::Kind::Message:
    case AnnotError::Kind::Undrawable:
      return error.text;
    case AnnotError::Kind::CannotRestyle:
      return fmt::format("{} comments can't be restyled yet (their appearance can't be regenerated)", error.text);
    case AnnotError::Kind::Document:
      return error.cos ? error.cos->message() : std::string();
  }
  return error.text;
}

std::string_view note_icon_name(uint8_t icon) { return pick(kNoteIcons, icon, NoteIcon::Note); }

uint8_t LineEnding::from_name(std::string_view name) {
  for (uint8_t i = 0; i < kCount; ++i)
    if (kLineEndings[i] == name) return i;
  return kUnknown;
}

std::string_view LineEnding::name(uint8_t ending) { return pick(kLineEndings, ending); }
std::string_view FillSignMark::name(uint8_t mark) { return pick(kFillSignNames, mark); }
std::string_view FillSignMark::subject(uint8_t mark) { return pick(kFillSignSubjects, mark); }
std::string_view AttachmentIcon::name(uint8_t icon) { return pick(kAttachmentIcons, icon); }
std::string_view OverlayFont::name(uint8_t font) { return pick(kOverlayFonts, font); }
std::string_view ReviewStatus::name(uint8_t status) { return pick(kReviewStatuses, status); }

}  // namespace quillet::annot
