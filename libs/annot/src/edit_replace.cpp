// Replace-text comments: a strike-out over the selected text and a caret at
// its end carrying the new wording, grouped with the strike-out.

#include <algorithm>

#include "annot/access.hpp"
#include "annot/create.hpp"
#include "annot/edit.hpp"
#include "cos/text.hpp"
#include "edit_support.hpp"

namespace quillet::annot {
namespace {

// The caret follows the text's height within these sizes.
constexpr double kCaretScale = 0.6;
constexpr double kMinCaret = 4;
constexpr double kMaxCaret = 24;

NewAnnot styled(uint64_t page, AnnotKind kind, std::string_view text, std::string_view author,
                const CommentStyle& style) {
  NewAnnot annot;
  annot.page = page;
  annot.kind = std::move(kind);
  annot.contents = std::string(text);
  annot.author = std::string(author);
  annot.colour = style.colour;
  annot.fill_colour = style.fill_colour;
  annot.opacity = style.opacity;
  annot.border_width = style.border_width;
  return annot;
}

AnnotKind strike_kind(const std::vector<Quad>& quads) {
  AnnotKind kind;
  kind.tag = AnnotTag::TextMarkup;
  kind.sub_index = MarkupKind::StrikeOut;
  kind.quads = quads;
  return kind;
}

AnnotKind caret_kind(const Rect& box) {
  AnnotKind kind;
  kind.tag = AnnotTag::Caret;
  kind.rect = box;
  return kind;
}

}  // namespace

Rect replacement_caret_box(const Quad& last) {
  const double x = std::max({last[0], last[2], last[4], last[6]});
  const double low = std::min({last[1], last[3], last[5], last[7]});
  const double high = std::max({last[1], last[3], last[5], last[7]});
  const double c = std::min(std::max(kCaretScale * (high - low), kMinCaret), kMaxCaret);
  return Rect{x - c / 2, low - 0.6 * c, x + c / 2, low + 0.4 * c};
}

Result<void> link_replacement_caret(cos::Document& doc, cos::ObjectId caret, cos::ObjectId strike_out) {
  auto object = detail::editable_copy(doc, caret);
  if (!object) return fail(object.error());
  cos::Dictionary& dict = *object->dict_or_stream_dict();
  dict.insert("IRT", cos::Object(strike_out));
  dict.insert("RT", cos::Object::name("Group"));
  dict.insert("Subj", cos::Object(cos::encode_text_string("Replace Text")));
  detail::store(doc, caret, std::move(*object));
  return {};
}

Result<uint64_t> replace_text_comment(cos::Document& doc, uint64_t page, const std::vector<Quad>& quads,
                                      std::string_view replacement, std::string_view author,
                                      const CommentStyle& strike_style, const CommentStyle& caret_style,
                                      const EditStamp& strike_stamp, const EditStamp& caret_stamp) {
  if (quads.empty()) return detail::refuse("select the text to replace first");
  const Rect caret_box = replacement_caret_box(quads.back());

  auto strike_index = add_annotation(doc, styled(page, strike_kind(quads), "", author, strike_style), strike_stamp);
  if (!strike_index) return fail(strike_index.error());
  auto strike = annotation_ref_at(doc, page, *strike_index);
  if (!strike) return fail(strike.error());
  auto object = detail::editable_copy(doc, strike->annot);
  if (!object) return fail(object.error());
  object->dict_or_stream_dict()->insert("IT", cos::Object::name("StrikeOutTextEdit"));
  detail::store(doc, strike->annot, std::move(*object));

  auto caret_index = add_annotation(doc, styled(page, caret_kind(caret_box), replacement, author, caret_style),
                                    caret_stamp);
  if (!caret_index) return fail(caret_index.error());
  auto caret = annotation_ref_at(doc, page, *caret_index);
  if (!caret) return fail(caret.error());
  if (auto linked = link_replacement_caret(doc, caret->annot, strike->annot); !linked) return fail(linked.error());
  return *strike_index;
}

}  // namespace quillet::annot
