// Opening documents into sessions, and the session services that change how
// pages are drawn.

#include "engine/session.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "render/renderer.hpp"
#include "session_fixture.hpp"
#include "testsupport/page_trees.hpp"

namespace quillet::engine {
namespace {

using namespace session_fixture;

TEST(OpenSession, PlainDocumentIsParsedAndInspectedWithoutRewriting) {
  Session engine;
  const cos::SharedBytes bytes = shared(make_pdf({.pages = 3, .title = "Report"}));
  const uint64_t first = open_session(engine, bytes);
  const uint64_t second = open_session(engine, bytes);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  const DocumentSession& s = *engine.find(first);
  ASSERT_TRUE(s.editable());
  EXPECT_FALSE(s.read_only_reason());
  EXPECT_EQ(s.id(), first);
  EXPECT_EQ(s.display_name(), "doc.pdf");
  EXPECT_FALSE(s.source_path());
  // Nothing was rewritten: every holder shares the very buffer given.
  const SessionState& state = state_of(engine, first);
  EXPECT_EQ(s.current_bytes().get(), bytes.get());
  EXPECT_EQ(state.render_bytes.get(), bytes.get());
  EXPECT_EQ(state.editable->document.file.get(), bytes.get());
  EXPECT_EQ(state.editable->on_disk_bytes.get(), bytes.get());
  EXPECT_TRUE(s.notes().empty());
  EXPECT_TRUE(s.change_notes().empty());
  EXPECT_FALSE(s.modified());
  EXPECT_FALSE(state.compute_modified());
  EXPECT_EQ(s.render_generation(), 0u);
  EXPECT_EQ(s.page_count(), 3u);
  ASSERT_EQ(s.pages().size(), 3u);
  EXPECT_EQ(s.pages()[0].width, 612);
  EXPECT_EQ(s.pages()[0].height, 792);
  EXPECT_EQ(s.report().title, "Report");
  EXPECT_FALSE(s.can_undo());
  EXPECT_FALSE(s.can_redo());
  EXPECT_FALSE(s.undo_label());
  EXPECT_FALSE(s.redo_label());
  EXPECT_FALSE(s.renderer().synchronous());
  EXPECT_EQ(engine.find(99), nullptr);
}

// Opening reads every page once (no lookup from the tree's root per page),
// and a tree that contains itself opens with the pages it reaches.
TEST(OpenSession, LargeAndDamagedPageTreesOpenWithThePagesTheyReach) {
  Session engine;
  const auto start = std::chrono::steady_clock::now();
  const SessionState& flat = state_of(engine, open_session(engine, shared(testsupport::flat_page_tree_pdf(20'000))));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(flat.report.pages.size(), 20'000u);
  ASSERT_TRUE(flat.editable);

  const SessionState& loop = state_of(engine, open_session(engine, shared(testsupport::self_containing_tree_pdf(2))));
  ASSERT_EQ(loop.report.pages.size(), 2u);
  EXPECT_EQ(loop.report.pages[1].width, 101);
  EXPECT_EQ(loop.report.warnings,
            std::vector<std::string>{"The page tree contains itself; it was read once, giving 2 pages."});
}

TEST(OpenSession, SessionsAreListedInOrderUntilClosed) {
  Session engine;
  const cos::SharedBytes bytes = shared(make_pdf({}));
  const uint64_t first = open_session(engine, bytes, std::nullopt, "a.pdf");
  const uint64_t second = open_session(engine, bytes, std::nullopt, "b.pdf");
  const uint64_t third = open_session(engine, bytes, std::nullopt, "c.pdf");
  EXPECT_EQ(engine.ids(), (std::vector<uint64_t>{first, second, third}));
  EXPECT_TRUE(engine.close(second));
  EXPECT_FALSE(engine.close(second));
  EXPECT_EQ(engine.find(second), nullptr);
  EXPECT_EQ(engine.ids(), (std::vector<uint64_t>{first, third}));
  EXPECT_EQ(engine.find(third)->display_name(), "c.pdf");
  // Ids are never given twice.
  EXPECT_EQ(open_session(engine, bytes), third + 1);
}

TEST(OpenSession, InspectionFailuresStopTheOpen) {
  Session engine;
  auto garbage = engine.open("x.pdf", std::nullopt, shared("not a pdf"), std::nullopt);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().kind(), InspectError::Kind::NotReadable);

  const cos::SharedBytes locked = shared(encrypt_pdf(make_pdf({}), "user", "owner", -4));
  auto none = engine.open("x.pdf", std::nullopt, locked, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind(), InspectError::Kind::PasswordRequired);
  auto wrong = engine.open("x.pdf", std::nullopt, locked, "nope");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind(), InspectError::Kind::WrongPassword);
  EXPECT_TRUE(engine.ids().empty());

  // No id was used up by the failures.
  const uint64_t id = open_session(engine, locked, "user");
  EXPECT_EQ(id, 1u);
  const SessionState& s = state_of(engine, id);
  ASSERT_TRUE(s.open_password);
  EXPECT_EQ(s.open_password->view(), "user");
  ASSERT_TRUE(s.render_options.password);
  EXPECT_EQ(s.render_options.password->view(), "user");
  EXPECT_TRUE(engine.find(id)->report().encrypted);
}

TEST(OpenSession, FormFieldsAndSignatureFieldsAreListed) {
  Session engine;
  const uint64_t id = open_session(
      engine, shared(make_pdf({.password_field = "hunter2", .text_field = "Ann", .signed_field = true})));
  const DocumentSession& s = *engine.find(id);
  const FieldList fields = s.fields();
  ASSERT_EQ(fields->size(), 3u);
  EXPECT_EQ((*fields)[0].kind, FieldKind::Text);
  EXPECT_EQ((*fields)[1].full_name, "name");
  EXPECT_EQ((*fields)[1].values, std::vector<std::string>{"Ann"});
  EXPECT_EQ((*fields)[2].kind, FieldKind::Signature);
  ASSERT_EQ(s.signatures()->size(), 1u);
  EXPECT_TRUE(s.signatures()->front().is_signed);
  EXPECT_TRUE(s.has_signed_field());
}

TEST(SessionHelpers, NotesKeepFiftyDistinctTexts) {
  std::vector<std::string> notes{"a"};
  push_unique_limited(notes, {"a", "b", "b"});
  EXPECT_EQ(notes, (std::vector<std::string>{"a", "b"}));
  std::vector<std::string> many;
  for (int i = 0; i < 60; ++i) many.push_back(std::to_string(i));
  push_unique_limited(notes, many);
  ASSERT_EQ(notes.size(), kMaxSessionNotes);
  EXPECT_EQ(notes.back(), "47");
}

TEST(SessionHelpers, InfoTextIsTrimmed) {
  cos::Document doc;
  cos::Dictionary info;
  info.insert("Title", cos::Object::string(std::string("\0 Hello \xE2\x80\x83\0", 11)));
  info.insert("Author", cos::Object::string(" \t "));
  info.insert("Subject", cos::Object::integer(3));
  doc.trailer.insert("Info", cos::Object::reference(doc.add_dictionary(std::move(info)), 0));
  EXPECT_EQ(info_text(doc, "Title"), "Hello");
  EXPECT_EQ(info_text(doc, "Author"), std::nullopt);
  EXPECT_EQ(info_text(doc, "Subject"), std::nullopt);
  EXPECT_EQ(info_text(doc, "Keywords"), std::nullopt);
}

TEST(SessionHelpers, RenderWorkersFollowTheProcessorCount) {
  const std::pair<uint64_t, uint64_t> cases[] = {{0, 3}, {1, 1}, {2, 1}, {4, 3}, {8, 7}, {9, 7}, {16, 7}};
  for (const auto& [processors, workers] : cases) EXPECT_EQ(render_worker_count(processors), workers) << processors;
}

TEST(SessionTime, TodayAndLocalDateFollowTheCallbacks) {
  Session engine;
  engine.clock = [] { return int64_t{1706745599}; };  // 2024-01-31 23:59:59 UTC
  EXPECT_EQ(engine.today(), (CalendarDate{2024, 1, 31}));
  EXPECT_EQ(engine.local_pdf_date(), "D:20240131235959Z");
  engine.utc_offset = [] { return int64_t{19800}; };
  EXPECT_EQ(engine.today(), (CalendarDate{2024, 2, 1}));
  EXPECT_EQ(engine.local_pdf_date(), "D:20240201052959+05'30'");
  engine.utc_offset = [] { return int64_t{-3600}; };
  EXPECT_EQ(engine.local_pdf_date(), "D:20240131225959-01'00'");
  engine.clock = [] { return int64_t{-86400 * 400}; };
  engine.utc_offset = nullptr;
  EXPECT_EQ(engine.today(), (CalendarDate{1968, 11, 27}));
}

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    id = open_session(engine, shared(make_pdf({})));
    SessionState& s = state_of(engine, id);
    for (uint32_t n = 50; n < 54; ++n) s.report.layers.push_back({fmt::format("L{}", n), {n, 0}, true, n != 51});
    s.report.radio_groups = {{{50, 0}, {51, 0}, {52, 0}}};
  }
  std::vector<bool> visible() {
    std::vector<bool> out;
    for (const auto& l : engine.find(id)->report().layers) out.push_back(l.visible);
    return out;
  }
  Session engine;
  uint64_t id = 0;
};

TEST_F(LayerTest, OnHidesRadioGroupMatesOnlyWhenPreserving) {
  EXPECT_TRUE(engine.apply_layer_states(id, {{LayerOp::Op::On, {51, 0}}}, false));
  EXPECT_EQ(visible(), (std::vector<bool>{true, true, true, true}));
  EXPECT_TRUE(engine.apply_layer_states(id, {{LayerOp::Op::On, {51, 0}}}, true));
  EXPECT_EQ(visible(), (std::vector<bool>{false, true, false, true}));
  // The renderer hides what is not visible.
  const auto& hidden = *state_of(engine, id).render_options.hidden_layers;
  EXPECT_EQ(hidden, (std::vector<uint32_t>{50, 52}));
  // Toggling a visible member hides only it.
  EXPECT_TRUE(engine.apply_layer_states(id, {{LayerOp::Op::Toggle, {51, 0}}}, true));
  EXPECT_EQ(visible(), (std::vector<bool>{false, false, false, true}));
  // Unknown ids and requests that change nothing give false.
  EXPECT_FALSE(engine.apply_layer_states(id, {{LayerOp::Op::Off, {99, 0}}, {LayerOp::Op::Off, {50, 0}}}, true));
  EXPECT_FALSE(engine.apply_layer_states(77, {{LayerOp::Op::On, {50, 0}}}, true));
}

TEST_F(LayerTest, SingleLayerReadingModeAndHiddenComments) {
  EXPECT_FALSE(engine.set_layer_visible(id, 0, true));
  EXPECT_FALSE(engine.set_layer_visible(id, 9, false));
  EXPECT_TRUE(engine.set_layer_visible(id, 0, false));

  const DocumentSession& s = *engine.find(id);
  const render::Renderer* before = &s.renderer();
  EXPECT_FALSE(engine.set_reading_params(id, std::nullopt));
  EXPECT_EQ(&s.renderer(), before);
  render::ReadingParams params;
  params.text = {255, 255, 255};
  EXPECT_TRUE(engine.set_reading_params(id, params));
  EXPECT_FALSE(engine.set_reading_params(id, params));
  EXPECT_TRUE(engine.set_reading_params(id, std::nullopt));
  EXPECT_EQ(s.render_generation(), 2u);

  EXPECT_TRUE(engine.set_comments_hidden(id, true));
  EXPECT_FALSE(engine.set_comments_hidden(id, true));
  EXPECT_TRUE(engine.set_comments_hidden(id, false));
  EXPECT_EQ(s.render_generation(), 4u);
  EXPECT_EQ(state_of(engine, id).render_options.setting & 0xFF, 0);
  EXPECT_FALSE(engine.set_comments_hidden(42, true));
}

}  // namespace
}  // namespace quillet::engine
