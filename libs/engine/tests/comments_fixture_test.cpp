// Every kind of comment the program makes, made through the session's apply
// path on pages turned 0, 90, 180 and 270 degrees, with replies, a status, a
// checkmark and a text replacement; saved whole and as an update, and read
// back by the peers: qpdf --check, mutool draw against our renderer, and
// pdf.js. Then the saved file is opened as a new session and every comment is
// listed, restyled, edited, moved, resized, reshaped, erased, locked and
// deleted where its kind takes it.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "annot/access.hpp"
#include "annot/comments.hpp"
#include "annot/readers.hpp"
#include "comments_checks.hpp"
#include "engine/session.hpp"
#include "session_fixture.hpp"

namespace quillet::engine {
namespace {

using namespace comments_checks;
using session_fixture::open_session;
using session_fixture::shared;
using session_fixture::state_of;

// ---- the comments ------------------------------------------------------------------

// The page is cut into cells of kCellW × kCellH points, row by row from the
// top left, one comment a cell.
constexpr double kCellW = 60, kCellH = 48, kTop = 780, kLeft = 12;
constexpr int kColumns = 9;

struct Cell {
  double x0, y0, x1, y1;
  double cx() const { return (x0 + x1) / 2; }
  double cy() const { return (y0 + y1) / 2; }
};

Cell cell(int i) {
  const double x0 = kLeft + (i % kColumns) * kCellW;
  const double y1 = kTop - (i / kColumns) * kCellH;
  return {x0 + 4, y1 - kCellH + 4, x0 + kCellW - 4, y1 - 4};
}

Quad quad_of(const Cell& c) {
  // QuadPoints order: top left, top right, bottom left, bottom right.
  return {c.x0, c.y1 - 10, c.x1, c.y1 - 10, c.x0, c.y0 + 10, c.x1, c.y0 + 10};
}

NewAnnot request(uint64_t page, AnnotTag tag, uint8_t sub = 0) {
  NewAnnot a;
  a.page = page;
  a.kind.tag = tag;
  a.kind.sub_index = sub;
  a.colour = {0.1, 0.3, 0.8};
  a.contents = fmt::format("comment {}", static_cast<int>(tag));
  a.author = "Fixture";
  return a;
}

// Every kind, sub-kind, icon and ending the program makes, for one page.
std::vector<NewAnnot> every_kind(uint64_t page) {
  std::vector<NewAnnot> out;
  int n = 0;
  auto next = [&] { return cell(n++); };
  for (uint8_t m = 0; m < annot::MarkupKind::kCount; ++m) {
    NewAnnot a = request(page, AnnotTag::TextMarkup, m);
    a.kind.quads = {quad_of(next())};
    a.colour = {1, 0.8, 0};
    out.push_back(a);
  }
  for (uint8_t icon = 0; icon < annot::NoteIcon::kCount; ++icon) {
    NewAnnot a = request(page, AnnotTag::Note, icon);
    const Cell c = next();
    a.kind.points = {{c.x0, c.y1}};
    out.push_back(a);
  }
  for (uint8_t e = 0; e < annot::LineEnding::kCount; ++e) {
    NewAnnot a = request(page, AnnotTag::Line, e);
    a.kind.line_end = e;
    const Cell c = next();
    a.kind.points = {{c.x0 + 8, c.y0 + 8}, {c.x1 - 8, c.y1 - 8}};
    a.border_width = 2;
    out.push_back(a);
  }
  for (AnnotTag tag : {AnnotTag::Rectangle, AnnotTag::Oval}) {
    NewAnnot a = request(page, tag);
    const Cell c = next();
    a.kind.rect = Rect{c.x0, c.y0, c.x1, c.y1};
    a.fill_colour = Rgb{0.9, 0.9, 0.5};
    a.opacity = 0.6;
    out.push_back(a);
  }
  for (AnnotTag tag : {AnnotTag::Pencil, AnnotTag::DrawnSignature}) {
    NewAnnot a = request(page, tag);
    const Cell c = next();
    a.kind.strokes = {{{c.x0, c.y0}, {c.cx(), c.y1}, {c.x1, c.y0}}, {{c.x0, c.cy()}, {c.x1, c.cy()}}};
    out.push_back(a);
  }
  for (AnnotTag tag : {AnnotTag::TextBox, AnnotTag::Typewriter}) {
    NewAnnot a = request(page, tag);
    const Cell c = next();
    a.kind.rect = Rect{c.x0, c.y0, c.x1 + 40, c.y1};
    a.kind.font_size = 9;
    a.contents = "Text in a box\nsecond line";
    next();  // the box is wider than a cell
    out.push_back(a);
  }
  {
    NewAnnot a = request(page, AnnotTag::Callout, annot::LineEnding::OpenArrow);
    const Cell box = next(), knee = next();
    a.kind.rect = Rect{box.x0, box.y0, box.x1, box.y1};
    a.kind.points = {{knee.cx(), knee.cy()}, {knee.x1, knee.y0}};
    a.kind.font_size = 8;
    a.contents = "Callout";
    out.push_back(a);
  }
  for (uint8_t m = 0; m < annot::FillSignMark::kCount; ++m) {
    NewAnnot a = request(page, AnnotTag::FillSignMark, m);
    const Cell c = next();
    a.kind.rect = Rect{c.x0, c.y0, c.x0 + 20, c.y0 + 20};
    a.colour = {0, 0, 0};
    out.push_back(a);
  }
  for (uint8_t s = 0; s < annot::StandardStamp::kCount; ++s) {
    NewAnnot a = request(page, AnnotTag::StandardStamp, s);
    const Cell c = next();
    a.kind.rect = Rect{c.x0, c.y0, c.x1, c.y1};
    if (s % 3 == 0) a.kind.by_line = "By Fixture";
    out.push_back(a);
  }
  {
    NewAnnot a = request(page, AnnotTag::TypedSignature);
    const Cell c = next();
    a.kind.rect = Rect{c.x0, c.y0, c.x1, c.y1};
    a.kind.strokes = {{{c.x0 + 2, c.y0 + 2}, {c.x0 + 12, c.y1 - 2}, {c.x0 + 22, c.y0 + 2}, {c.x0 + 6, c.cy()}},
                      {{c.cx(), c.y0 + 4}, {c.x1 - 4, c.y0 + 4}, {c.x1 - 4, c.y1 - 4}}};
    out.push_back(a);
  }
  for (uint8_t signature = 0; signature < 2; ++signature) {
    NewAnnot a = request(page, AnnotTag::PictureStamp, signature);
    const Cell c = next();
    a.kind.rect = Rect{c.x0, c.y0, c.x0 + 32, c.y0 + 32};
    a.kind.image = cos::ObjectId{kImageObject, 0};
    a.kind.picture_size = {kImageSide, kImageSide};
    a.kind.text = signature ? "Signature" : "Test picture";
    out.push_back(a);
  }
  {
    NewAnnot a = request(page, AnnotTag::Redact);
    const Cell c = next();
    a.kind.quads = {quad_of(c)};
    a.kind.text = "REDACTED";
    a.kind.font_size = 8;
    a.kind.text_colour = {1, 0, 0};
    a.kind.alignment = 1;
    out.push_back(a);
  }
  for (uint8_t cloud = 0; cloud < 2; ++cloud) {
    NewAnnot a = request(page, AnnotTag::Polygon, cloud);
    const Cell c = next();
    a.kind.points = {{c.x0 + 6, c.y0 + 6}, {c.x1 - 6, c.y0 + 6}, {c.cx(), c.y1 - 6}};
    out.push_back(a);
  }
  {
    NewAnnot a = request(page, AnnotTag::PolyLine, annot::LineEnding::Circle);
    a.kind.line_end = annot::LineEnding::ClosedArrow;
    const Cell c = next();
    a.kind.points = {{c.x0 + 6, c.y0 + 6}, {c.cx(), c.y1 - 6}, {c.x1 - 6, c.y0 + 6}};
    out.push_back(a);
  }
  {
    NewAnnot a = request(page, AnnotTag::Caret);
    const Cell c = next();
    a.kind.rect = Rect{c.x0, c.y0, c.x0 + 12, c.y0 + 12};
    out.push_back(a);
  }
  for (uint8_t icon = 0; icon < annot::AttachmentIcon::kCount; ++icon) {
    NewAnnot a = request(page, AnnotTag::FileAttachment, icon);
    const Cell c = next();
    a.kind.points = {{c.x0, c.y1}};
    a.kind.text = fmt::format("notes-{}.txt", icon);
    a.kind.data = shared(fmt::format("attached file {}\n", icon));
    a.contents.clear();
    out.push_back(a);
  }
  return out;
}

Action add(NewAnnot a) { return Action::AddComment{std::move(a)}; }

// ---- reading what was written ----------------------------------------------------------

struct Written {
  std::string id;  // "12R", as pdf.js names annotations
  std::string subtype;
  std::array<double, 4> rect{};
  std::string contents;
  bool has_popup = false;
  bool reply = false;
  std::optional<std::string> intent;
  std::string name;  // the icon or stamp name
  int64_t flags = 0;
};

// The annotations of every page of a document as our model reads them.
std::vector<std::vector<Written>> written(const cos::Document& doc) {
  std::vector<std::vector<Written>> out;
  auto pages = annot::page_ids(doc);
  if (!pages) return out;
  for (const cos::ObjectId& page : *pages) {
    std::vector<Written> list;
    for (const cos::Object& entry : annot::page_annots(doc, page)) {
      Written w;
      const auto ref = entry.as_reference();
      const cos::Dictionary dict = ref ? annot::object_dictionary(doc, *ref) : cos::Dictionary{};
      if (ref) w.id = fmt::format("{}R", ref->num);
      if (auto subtype = dict.get_name("Subtype")) w.subtype = std::string(*subtype);
      if (auto numbers = annot::rect_numbers(dict)) {
        for (size_t i = 0; i < 4; ++i) w.rect[i] = (*numbers)[i];
      }
      w.contents = annot::text_entry(doc, dict, "Contents").value_or("");
      w.has_popup = dict.get("Popup") != nullptr;
      w.reply = dict.get("IRT") != nullptr;
      if (auto it = dict.get_name("IT")) w.intent = std::string(*it);
      if (auto name = dict.get_name("Name")) w.name = std::string(*name);
      w.flags = dict.get_integer("F").value_or(0);
      list.push_back(std::move(w));
    }
    out.push_back(std::move(list));
  }
  return out;
}

// ---- where comments are drawn ------------------------------------------------------------

constexpr int kDpi = 150;
constexpr int64_t kNoRotate = 16;

bool upright_on_turned_page(const Written& w, int rotation) { return rotation != 0 && (w.flags & kNoRotate); }

// The pixels annotation `w` draws on a fixture page turned `rotation`
// degrees, widened by two for smoothing. An icon that stays upright on a
// turned page stands from the corner that is its top left on screen.
Area drawn_area(const Written& w, size_t index, int rotation) {
  auto device = [&](double x, double y) -> std::pair<double, double> {
    switch (rotation) {
      case 90:
        return {y, x};
      case 180:
        return {kPageWidth - x, y};
      case 270:
        return {kPageHeight - y, kPageWidth - x};
      default:
        return {x, kPageHeight - y};
    }
  };
  const auto& r = w.rect;
  auto [ax, ay] = device(r[0], r[1]);
  auto [bx, by] = device(r[2], r[3]);
  if (upright_on_turned_page(w, rotation)) {
    std::tie(ax, ay) = device(r[0], r[3]);
    bx = ax + (r[2] - r[0]);
    by = ay + (r[3] - r[1]);
  }
  const double s = kDpi / 72.0;
  Area a;
  a.name = fmt::format("{} {}{}{}", index, w.subtype, w.name.empty() ? "" : " ", w.name);
  a.x0 = static_cast<int>(std::floor(std::min(ax, bx) * s)) - 2;
  a.y0 = static_cast<int>(std::floor(std::min(ay, by) * s)) - 2;
  a.x1 = static_cast<int>(std::ceil(std::max(ax, bx) * s)) + 2;
  a.y1 = static_cast<int>(std::ceil(std::max(ay, by) * s)) + 2;
  return a;
}

// Checks that two drawings of a page differ only inside `areas`, each by at
// most `bound`, and prints what differs there.
void expect_same_but_areas(const Picture& ours, const Picture& theirs, const std::vector<Area>& areas, int bound,
                           const std::string& what) {
  const Comparison c = compare_picture(ours, theirs, areas);
  ASSERT_FALSE(c.size_differs) << what << ": the sizes differ";
  EXPECT_EQ(c.outside.differing, 0u) << what << ": " << c.outside.differing
                                     << " channel values differ outside the areas left out (at most by "
                                     << c.outside.worst << ")";
  std::string left_out;
  uint64_t total = 0;
  for (size_t i = 0; i < areas.size(); ++i) {
    const auto& count = c.inside[i];
    if (!count.differing) continue;
    total += count.differing;
    left_out += fmt::format("{}{}: {} (at most {})", left_out.empty() ? "" : "; ", areas[i].name, count.differing,
                            count.worst);
    EXPECT_LE(count.worst, bound) << what << ", " << areas[i].name;
  }
  if (total)
    std::printf("  %s: %llu channel values differ, left out: %s\n", what.c_str(),
                static_cast<unsigned long long>(total), left_out.c_str());
}

// ---- the fixture -------------------------------------------------------------------

class CommentsFixture : public ::testing::Test {
 protected:
  Session engine;
  uint64_t id = 0;

  void SetUp() override { id = open_session(engine, shared(fixture_pdf()), std::nullopt, "fixture.pdf"); }

  SessionState& state() { return state_of(engine, id); }
  cos::Document& document() { return state().editable->document; }
  std::string current() { return std::string(state().current_bytes->begin(), state().current_bytes->end()); }

  // Actions whose performing operation has not landed yet are left out,
  // and said so.
  static bool available(const Action& action) {
    if (action.available()) return true;
    std::printf("  left out, not available yet: %s\n", action.history_label().text().c_str());
    return false;
  }

  void apply(Action action) {
    if (!available(action)) return;
    const std::string label = action.history_label().text();
    auto done = engine.apply_action(id, std::move(action));
    ASSERT_TRUE(done) << label << ": " << done.error().message();
  }

  // Every kind on every page, then the threads, statuses and a text replacement on page 1.
  void make_everything() {
    for (uint64_t page = 0; page < kFixturePages; ++page) {
      std::vector<Action> members;
      for (NewAnnot& a : every_kind(page)) members.push_back(add(std::move(a)));
      apply(Action::Batch{fmt::format("every kind on page {}", page + 1), std::move(members)});
    }
    // Replies and marks on the first note (index 4: after four markups).
    apply(Action::ReplyToComment{0, 4, "A reply", "Replier"});
    apply(Action::SetCommentStatus{0, 4, annot::ReviewStatus::Accepted});
    apply(Action::SetCheckmark{0, 4, 1});
    Action::ReplaceTextComment replace;
    replace.page = 0;
    const Cell c = cell(100);
    replace.quads = {quad_of(c)};
    replace.selected_text = "old words";
    replace.replacement = "new words";
    replace.strike_out_style.colour = {1, 0, 0};
    replace.insert_style.colour = {0, 0, 1};
    apply(std::move(replace));
  }
};

TEST_F(CommentsFixture, EveryKindPassesThePeers) {
  ASSERT_TRUE(have_pdfjs()) << "pdf.js is needed: run scripts/setup-deps.sh, or set QUILLET_PDFJS_DIR";
  make_everything();
  const auto full = engine.save_full(id);
  const auto update = engine.save_incremental(id);
  ASSERT_TRUE(full && update);

  for (const auto& [name, bytes] : {std::pair{"full save", std::string((*full)->begin(), (*full)->end())},
                                    std::pair{"update", std::string((*update)->begin(), (*update)->end())}}) {
    SCOPED_TRACE(name);
    // A full save numbers the objects anew: read what was written.
    auto saved = cos::Document::open(shared(bytes), cos::OpenCredentials::none(), cos::kFullDecodeLimit);
    ASSERT_TRUE(saved);
    const auto ours = written(*saved);
    ASSERT_EQ(ours.size(), static_cast<size_t>(kFixturePages));
    const QpdfCheck q = qpdf_check(bytes);
    EXPECT_EQ(q.exit_code, 0) << q.output;

    // mutool draws what our renderer draws, but where the two round a
    // placement differently.
    auto direct = mutool_pages(bytes, kDpi, kFixturePages, false);
    auto listed = mutool_pages(bytes, kDpi, kFixturePages);
    auto drawn = our_pages(bytes, kDpi, kFixturePages);
    ASSERT_TRUE(direct && listed && drawn);
    for (size_t p = 0; p < ours.size(); ++p) {
      const int rotation = 90 * static_cast<int>(p);
      std::vector<Area> upright, every;
      for (size_t i = 0; i < ours[p].size(); ++i) {
        if (ours[p][i].subtype == "Popup") continue;
        every.push_back(drawn_area(ours[p][i], i, rotation));
        if (upright_on_turned_page(ours[p][i], rotation)) upright.push_back(every.back());
      }
      // mutool's single pass (-D) computes every matrix as our renderer
      // does, but turns an upright icon on a turned page about its corner
      // in screen space where we turn it in page space: the two roundings
      // move the icon's edges by a fraction of a pixel.
      expect_same_but_areas((*drawn)[p], (*direct)[p], upright, 48,
                            fmt::format("{}, page {}, mutool draw -D", name, p + 1));
      // mutool's default pass records the page in page space and scales it
      // while drawing, so each annotation's placement is rounded otherwise:
      // edges move by a fraction of a pixel, and a picture's edge may snap
      // to the next row of pixels. The page's own contents are the same.
      expect_same_but_areas((*drawn)[p], (*listed)[p], every, 255,
                            fmt::format("{}, page {}, mutool draw", name, p + 1));
    }

    // pdf.js reads each annotation as we wrote it.
    auto json = pdfjs_annotations(bytes);
    ASSERT_TRUE(json);
    const auto& pages = (*json)["pages"];
    ASSERT_EQ(pages.size(), ours.size());
    for (size_t p = 0; p < ours.size(); ++p) {
      ASSERT_EQ(pages[p].size(), ours[p].size()) << "page " << p + 1;
      std::map<std::string, nlohmann::json> by_id;
      for (const auto& a : pages[p]) by_id[a["id"].get<std::string>()] = a;
      for (size_t i = 0; i < ours[p].size(); ++i) {
        const Written& w = ours[p][i];
        ASSERT_TRUE(by_id.contains(w.id)) << w.id;
        const auto& theirs_annot = by_id[w.id];
        SCOPED_TRACE(fmt::format("page {} annotation {} ({})", p + 1, i, w.subtype));
        EXPECT_EQ(theirs_annot["subtype"], w.subtype);
        const auto& rect = theirs_annot["rect"];
        ASSERT_EQ(rect.size(), 4u);
        // Replies are hidden and draw nothing; pdf.js gives a note without a
        // drawing its own 22-point icon box, so only drawn kinds keep Rect.
        const bool drawn_kind = w.subtype != "Popup" && !w.reply;
        if (drawn_kind) {
          for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(rect[k].get<double>(), w.rect[k], 0.01);
          EXPECT_TRUE(theirs_annot["hasAppearance"].get<bool>());
        }
        if (w.subtype == "Text" && !w.reply) {
          EXPECT_TRUE(theirs_annot.contains("popupRef") && theirs_annot["popupRef"].is_string());
        }
        if (w.reply) {
          EXPECT_TRUE(theirs_annot.contains("inReplyTo") && theirs_annot["inReplyTo"].is_string())
              << theirs_annot.dump();
        }
        if (w.subtype == "FreeText") {
          // pdf.js hands RC's bytes to its XML reader undecoded, and fails on
          // a body without text: it reads the rich text of a text box whose
          // text is plain ASCII and not empty, as every box here is, and
          // gives none for text written as UTF-16 or for an empty one.
          ASSERT_TRUE(theirs_annot.contains("richText")) << theirs_annot.dump();
          EXPECT_EQ(theirs_annot["richText"], w.contents);
        }
      }
    }
  }
}

// ---- the saved file opened again -------------------------------------------------------

// What a kind takes, by subtype.
bool takes_font_size(const Written& w) { return w.subtype == "FreeText"; }
bool takes_resize(const Written& w) {
  return w.subtype == "Ink" || w.subtype == "Stamp" || w.subtype == "Square" || w.subtype == "Circle" ||
         w.subtype == "FreeText";
}
bool takes_reshape(const Written& w) {
  return w.subtype == "Line" || w.subtype == "PolyLine" || w.subtype == "Polygon";
}
bool takes_erase(const Written& w) { return w.subtype == "Ink"; }

// One comment of every subtype and intent on the page, by index.
std::vector<std::pair<uint64_t, Written>> one_of_each(const std::vector<Written>& page) {
  std::vector<std::pair<uint64_t, Written>> out;
  std::set<std::string> seen;
  for (size_t i = 0; i < page.size(); ++i) {
    const Written& w = page[i];
    if (w.subtype == "Popup" || w.reply) continue;
    if (seen.insert(w.subtype + "/" + w.intent.value_or("")).second) out.emplace_back(i, w);
  }
  return out;
}

class ReopenedComments : public CommentsFixture {
 protected:
  // The document with every kind on its first page and a thread, saved and
  // opened as a new session.
  void SetUp() override {
    CommentsFixture::SetUp();
    std::vector<Action> members;
    for (NewAnnot& a : every_kind(0)) members.push_back(add(std::move(a)));
    apply(Action::Batch{"every kind", std::move(members)});
    apply(Action::ReplyToComment{0, 4, "A reply", "Replier"});
    const auto saved = engine.save_full(id);
    ASSERT_TRUE(saved);
    id = open_session(engine, *saved, std::nullopt, "reopened.pdf");
  }

  // Applies, checks that undo gives back the bytes before and redo the bytes
  // after, and undoes again; gives the error when the step is refused.
  std::optional<EngineError> apply_and_undo(Action action) {
    const std::string label = action.history_label().text();
    const std::string before = current();
    const size_t steps = state().editable->undo.size();
    auto done = engine.apply_action(id, std::move(action));
    if (!done) {
      EXPECT_EQ(current(), before) << label;
      EXPECT_EQ(state().editable->undo.size(), steps) << label;
      return done.error();
    }
    const std::string after = current();
    EXPECT_NE(after, before) << label;
    EXPECT_TRUE(engine.undo(id)) << label;
    EXPECT_EQ(current(), before) << label << ": undo";
    EXPECT_TRUE(engine.redo(id)) << label;
    EXPECT_EQ(current(), after) << label << ": redo";
    EXPECT_TRUE(engine.undo(id)) << label;
    return std::nullopt;
  }
};

TEST_F(ReopenedComments, EveryCommentIsListedAndRestylable) {
  const auto pages = written(document());
  ASSERT_FALSE(pages.empty());
  size_t comments = 0;
  for (size_t i = 0; i < pages[0].size(); ++i) {
    if (pages[0][i].subtype == "Popup") continue;
    ++comments;
    const auto props = annot::comment_props(document(), 0, i);
    ASSERT_TRUE(props) << i << " " << pages[0][i].subtype;
    EXPECT_TRUE(props->restylable) << i << " " << pages[0][i].subtype;
  }
  EXPECT_EQ(annot::list_comments(document()).size(), comments);
  EXPECT_EQ(state().report.comments.size(), comments);
}

TEST_F(ReopenedComments, EachKindTakesItsEditsAndUndoGivesTheBytesBack) {
  const auto pages = written(document());
  ASSERT_FALSE(pages.empty());
  for (const auto& [index, w] : one_of_each(pages[0])) {
    SCOPED_TRACE(fmt::format("annotation {} ({} {})", index, w.subtype, w.intent.value_or("")));
    const std::array<double, 4>& r = w.rect;
    auto expect_done = [&](Action action) {
      if (!available(action)) return;
      const std::string label = action.history_label().text();
      if (auto refused = apply_and_undo(std::move(action))) ADD_FAILURE() << label << ": " << refused->message();
    };
    expect_done(Action::EditComment{0, index, "Edited text"});
    expect_done(Action::MoveComment{0, index, {5, -7}});
    expect_done(Action::ChangeCommentProperties{0, index, Rgb{0.8, 0.1, 0.1}, 0.7, 2, std::nullopt});
    expect_done(Action::SetCommentLocked{0, index, 1});
    expect_done(Action::DeleteComment{0, index});
    if (takes_font_size(w)) expect_done(Action::ChangeFreeTextProperties{0, index, 14});
    if (takes_resize(w)) expect_done(Action::ResizeComment{0, index, Rect{r[0], r[1], r[2] + 10, r[3] + 6}});
    if (takes_reshape(w)) {
      std::vector<Point> points{{r[0], r[1]}, {r[2], r[3]}};
      if (w.subtype != "Line") points.push_back({r[0], r[3]});
      expect_done(Action::ReshapeComment{0, index, points});
    }
    if (takes_erase(w)) {
      expect_done(Action::EraseInk{0, index, {{r[0], r[1]}, {r[2], r[3]}}, 3});
    }
  }
}

TEST_F(ReopenedComments, ALockedCommentRefusesMoveAndDeleteButTakesText) {
  for (ActionKind kind : {ActionKind::SetCommentLocked, ActionKind::DeleteComment, ActionKind::EditComment}) {
    if (!action_available(kind)) GTEST_SKIP() << "locking, deleting and editing comments are not available yet";
  }
  apply(Action::SetCommentLocked{0, 4, 1});
  for (Action action : {Action(Action::MoveComment{0, 4, {5, 5}}), Action(Action::DeleteComment{0, 4})}) {
    auto refused = apply_and_undo(action);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), EngineError::Kind::Annot);
    EXPECT_EQ(refused->message(), "the comment is locked");
  }
  EXPECT_FALSE(apply_and_undo(Action::EditComment{0, 4, "Still editable"}));
}

TEST_F(ReopenedComments, BadInputIsRefusedWithItsMessageAndChangesNothing) {
  const bool modified = state().modified;
  NewAnnot bad_style = request(0, AnnotTag::Rectangle);
  bad_style.kind.rect = Rect{100, 100, 200, 200};
  bad_style.colour = {std::numeric_limits<double>::infinity(), 0, 0};
  NewAnnot bad_line = request(0, AnnotTag::Line);
  bad_line.kind.points = {{100, 100}, {100.2, 100.2}};
  NewAnnot bad_page = request(7, AnnotTag::Rectangle);
  bad_page.kind.rect = Rect{100, 100, 200, 200};
  NewAnnot bad_overlay = request(0, AnnotTag::Redact);
  bad_overlay.kind.quads = {quad_of(cell(3))};
  bad_overlay.kind.text = "\u4E2D\u6587";
  bad_overlay.kind.font_size = 10;
  const std::pair<Action, std::string> cases[] = {
      {Action::DeleteComment{0, 999}, "there is no comment 1000 on page 1"},
      {Action::MoveComment{9, 0, {1, 1}}, "page 10 does not exist"},
      {add(bad_style), "invalid style"},
      {add(bad_line), "invalid line (too short)"},
      {add(bad_page), "page 8 does not exist"},
      {Action::EraseInk{0, 0, {{0, 0}}, 3}, "only drawings can be erased"},
  };
  for (const auto& [action, message] : cases) {
    if (!available(action)) continue;
    auto refused = apply_and_undo(action);
    ASSERT_TRUE(refused) << message;
    EXPECT_EQ(refused->kind(), EngineError::Kind::Annot);
    EXPECT_EQ(refused->message(), message);
  }
  auto undrawable = apply_and_undo(add(bad_overlay));
  ASSERT_TRUE(undrawable);
  EXPECT_EQ(undrawable->kind(), EngineError::Kind::Annot);
  EXPECT_NE(undrawable->message().find("redaction's overlay text"), std::string::npos) << undrawable->message();
  EXPECT_EQ(state().modified, modified);
  EXPECT_TRUE(state().editable->undo.empty());
}

TEST_F(CommentsFixture, FlatteningFillAndSignWithoutItemsIsNoStep) {
  const std::string before = current();
  ASSERT_TRUE(engine.apply_action(id, Action::FlattenFillAndSign{}));
  EXPECT_TRUE(state().editable->undo.empty());
  EXPECT_FALSE(state().modified);
  EXPECT_EQ(current(), before);
}

}  // namespace
}  // namespace quillet::engine
