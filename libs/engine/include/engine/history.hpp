#pragma once
// The labels of undoable steps. A label is English; the template it was made
// from is the translation key, so the interface translates the template and
// fills in the argument by the same placeholder rule.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "annot/annot.hpp"

namespace quillet::engine {

// A text that lives as long as the program: only string literals (and other
// StaticText values) make one.
class StaticText {
 public:
  template <size_t N>
  consteval StaticText(const char (&literal)[N]) : view_(literal, N - 1) {}
  constexpr std::string_view view() const { return view_; }
  constexpr operator std::string_view() const { return view_; }
  friend constexpr bool operator==(StaticText a, StaticText b) { return a.view_ == b.view_; }

 private:
  std::string_view view_;
};

// The text for an optional argument and a template: a copy of the template,
// or, with an argument, the template with its first brace-delimited span
// replaced by the argument (inserted verbatim, never scanned again).
std::string fill_label_template(std::optional<std::string_view> argument, std::string_view template_text);

class HistoryLabel {
 public:
  // A fixed label: text and template are the given text.
  static HistoryLabel fixed(StaticText text) { return HistoryLabel(std::string(text.view()), std::nullopt, text); }
  // The singular when count is exactly 1, else the plural.
  static HistoryLabel counted(StaticText singular, StaticText plural, uint64_t count) {
    return fixed(count == 1 ? singular : plural);
  }
  // The template filled with the argument; both are kept.
  static HistoryLabel with_argument(StaticText template_text, std::string argument);

  // The label as shown in English.
  const std::string& text() const { return text_; }
  // The value put into the placeholder; absent for fixed labels.
  const std::optional<std::string>& argument() const { return argument_; }
  // The English source text: the translation key.
  std::string_view template_text() const { return template_.view(); }

  friend bool operator==(const HistoryLabel& a, const HistoryLabel& b) {
    return a.text_ == b.text_ && a.argument_ == b.argument_ && a.template_ == b.template_;
  }

 private:
  HistoryLabel(std::string text, std::optional<std::string> argument, StaticText template_text)
      : text_(std::move(text)), argument_(std::move(argument)), template_(template_text) {}
  std::string text_;
  std::optional<std::string> argument_;
  StaticText template_;
};

// Templates the apply path uses when inserted pages had fields renamed.
inline constexpr StaticText kInsertPagesTemplate = "Insert pages from {name}";
inline constexpr StaticText kInsertPagesOneRenamedTemplate = "Insert pages from {name} \u2014 1 field renamed";
inline constexpr StaticText kInsertPagesRenamedTemplate = "Insert pages from {name} \u2014 fields renamed";
// A batch's label: its own name.
inline constexpr StaticText kBatchTemplate = "{batch}";

// The annotation kinds a new comment can be, by tag, and their sub-kinds
// by index: the annotation library's.
using AnnotTag = annot::AnnotTag;
using MarkupKind = annot::MarkupKind;
using FillSignMarkKind = annot::FillSignMark;
using LineEnding = annot::LineEnding;

// The fixed label of a new comment from its kind tag, sub-index and
// line-end style. A sub-index outside its list gives the list's first label.
StaticText add_comment_label(AnnotTag tag, uint8_t sub_index, uint8_t line_end);

}  // namespace quillet::engine
