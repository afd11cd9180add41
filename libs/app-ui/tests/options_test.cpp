// The start and control options: every key with its accepted values and its
// refusal texts, applied to a fresh application with a 10-page document open.

#include <functional>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "app-ui/app.hpp"
#include "app-ui/i18n.hpp"
#include "testsupport/corpus.hpp"
#include "testsupport/page_trees.hpp"

namespace {

using namespace quillet::ui;
namespace testsupport = quillet::testsupport;

struct Row {
  std::string key;
  std::string value;
  std::optional<std::string> refusal;  // none: accepted
  std::function<void(const App&)> check = nullptr;
};

const DocumentTab& tab(const App& app) { return app.tabs.at(0); }

class Options : public ::testing::Test {
 protected:
  // An application with one 10-page document open, its tab active.
  std::unique_ptr<App> with_document() {
    auto app = std::make_unique<App>();
    const auto pdf = dir.path() / "ten.pdf";
    EXPECT_TRUE(testsupport::write_file(pdf, testsupport::flat_page_tree_pdf(10)));
    EXPECT_EQ(app->open_path(pdf.string()), OpenPathResult::Opened);
    app->custom_stamps.resize(2);
    return app;
  }
  testsupport::TempDir dir;
};

TEST_F(Options, EveryKeyAndItsRefusals) {
  const std::string languages = i18n::language_list();
  const std::vector<Row> rows = {
      // Dispatch: exact keys only.
      {"Page", "2", "unknown option Page"},
      {"", "x", "unknown option "},
      // page: counted from 1, 0 counts as 1, past the end shows the last.
      {"page", "3", std::nullopt, [](const App& a) { EXPECT_EQ(tab(a).current_page, 2u); }},
      {"page", "0", std::nullopt, [](const App& a) { EXPECT_EQ(tab(a).current_page, 0u); }},
      {"page", "+999", std::nullopt, [](const App& a) { EXPECT_EQ(tab(a).current_page, 9u); }},
      {"page", "-1", "invalid digit found in string"},
      {"page", "+", "invalid digit found in string"},
      {"page", "", "cannot parse integer from empty string"},
      {"page", "99999999999999999999", "number too large to fit in target type"},
      // zoom: the tab keeps 8 % to 6400 %.
      {"zoom", " 150%% ", std::nullopt, [](const App& a) {
         EXPECT_FLOAT_EQ(tab(a).zoom, 1.5f);
         EXPECT_EQ(tab(a).fit, ZoomKind::None);
       }},
      {"zoom", "5", std::nullopt, [](const App& a) { EXPECT_FLOAT_EQ(tab(a).zoom, 0.08f); }},
      {"zoom", "6401", std::nullopt, [](const App& a) { EXPECT_FLOAT_EQ(tab(a).zoom, 64.0f); }},
      {"zoom", "0", "zoom must be a percentage above 0"},
      {"zoom", "inf", "zoom must be a percentage above 0"},
      {"zoom", "abc", "zoom must be a percentage above 0"},
      {"find", "needle", std::nullopt, [](const App& a) {
         EXPECT_TRUE(tab(a).find_open);
         EXPECT_EQ(tab(a).find_query, "needle");
       }},
      {"layout", " Two-Page ", std::nullopt, [](const App& a) {
         EXPECT_EQ(tab(a).layout, ViewLayout::TwoUp);
         EXPECT_FALSE(tab(a).continuous);
       }},
      {"cover", "on", std::nullopt, [](const App& a) { EXPECT_TRUE(tab(a).cover); }},
      {"layout", "continuous", std::nullopt, [](const App& a) {
         EXPECT_EQ(tab(a).layout, ViewLayout::Single);
         EXPECT_TRUE(tab(a).continuous);
       }},
      {"layout", "grid", "layout must be single, continuous, two-up or two-page"},
      {"cover", "on", "switch to two-page view first to show the cover page"},
      {"cover", "yes", "cover must be on or off"},
      {"continuous", "off", std::nullopt, [](const App& a) { EXPECT_FALSE(tab(a).continuous); }},
      {"continuous", "On", "continuous must be on or off"},
      {"page-gaps", "off", std::nullopt, [](const App& a) { EXPECT_FALSE(tab(a).page_gaps); }},
      {"page-gaps", "no", "page-gaps must be on or off"},
      {"rotate", "450", std::nullopt, [](const App& a) { EXPECT_EQ(tab(a).view_rotation, 90); }},
      {"rotate", "360", std::nullopt, [](const App& a) { EXPECT_EQ(tab(a).view_rotation, 0); }},
      {"rotate", "45", "rotate: 0, 90, 180 or 270"},
      {"rotate", "-90", "rotate: 0, 90, 180 or 270"},
      {"rotate", "65610", "rotate: 0, 90, 180 or 270"},
      {"fields", "no", std::nullopt, [](const App& a) { EXPECT_TRUE(tab(a).highlight_fields); }},
      {"fields", "off", std::nullopt, [](const App& a) { EXPECT_FALSE(tab(a).highlight_fields); }},
      {"notice", "off", std::nullopt, [](const App& a) { EXPECT_TRUE(tab(a).banner_dismissed); }},
      {"select", "5-3; 9", std::nullopt,
       [](const App& a) { EXPECT_EQ(tab(a).selected_pages, (std::set<uint64_t>{2, 3, 4, 8})); }},
      {"select", "11", "page 11 is out of range (1\u201310)"},
      {"select", "2,,3", " is not a page number or label"},
      {"comment", "3:0", std::nullopt,
       [](const App& a) { EXPECT_EQ(tab(a).selected_comment, (std::pair<uint64_t, uint64_t>{2, 0})); }},
      {"comment", " 2 : 4 ", std::nullopt,
       [](const App& a) { EXPECT_EQ(tab(a).selected_comment, (std::pair<uint64_t, uint64_t>{1, 3})); }},
      {"comment", "3", "comment: PAGE:INDEX"},
      {"comment", "3:x", "comment: PAGE:INDEX"},
      {"organize", "yes", std::nullopt, [](const App& a) { EXPECT_TRUE(tab(a).organize); }},
      {"organize", "off", std::nullopt, [](const App& a) { EXPECT_FALSE(tab(a).organize); }},
      {"grid-zoom", "150%", std::nullopt, [](const App& a) {
         EXPECT_FLOAT_EQ(tab(a).grid_zoom, 1.5f);
         EXPECT_FLOAT_EQ(a.organize_zoom, 1.5f);
       }},
      {"grid-zoom", "301", "grid-zoom must be between 50 and 300"},
      {"grid-zoom", "%", "cannot parse float from empty string"},
      {"grid-zoom", "1,5", "invalid float literal"},
      {"grid-zoom", "nan", "grid-zoom must be between 50 and 300"},
      {"thumbnail-zoom", "50", std::nullopt, [](const App& a) { EXPECT_FLOAT_EQ(tab(a).thumbnail_zoom, 0.5f); }},
      {"thumbnail-zoom", "151", "thumbnail-zoom must be between 50 and 150"},
      {"layer", "Notes", "expected NAME=on|off"},
      {"layer", "Notes=hidden", "no layer named Notes"},
      // Workspace state.
      {"mode", "edit", std::nullopt, [](const App& a) {
         EXPECT_EQ(a.mode, WorkspaceMode::Edit);
         EXPECT_EQ(a.requested_mode, WorkspaceMode::Edit);
       }},
      {"mode", "presentation", std::nullopt, [](const App& a) {
         EXPECT_EQ(a.mode, WorkspaceMode::AllTools);
         EXPECT_EQ(a.requested_mode, WorkspaceMode::AllTools);
       }},
      {"tool", "organize", std::nullopt, [](const App& a) {
         EXPECT_EQ(a.tools_pane_tool, "organize");
         EXPECT_TRUE(a.side_panels.tools_open);
         EXPECT_TRUE(tab(a).organize);
       }},
      {"tool", "comment", std::nullopt, [](const App& a) { EXPECT_FALSE(tab(a).organize); }},
      {"tool", "Comment", "unknown tool Comment"},
      {"tools", "full", std::nullopt, [](const App& a) {
         EXPECT_TRUE(a.all_tools_shown);
         EXPECT_EQ(a.all_tools_for, tab(a).id);
       }},
      {"tools", "collapsed", std::nullopt, [](const App& a) {
         EXPECT_FALSE(a.all_tools_shown);
         EXPECT_FALSE(a.tools_expanded);
       }},
      {"tools", "anything", std::nullopt, [](const App& a) { EXPECT_TRUE(a.tools_expanded); }},
      {"left", "closed", std::nullopt, [](const App& a) { EXPECT_FALSE(a.side_panels.tools_open); }},
      {"left", "open", std::nullopt, [](const App& a) { EXPECT_TRUE(a.side_panels.tools_open); }},
      {"tools-side", "left", std::nullopt, [](const App& a) { EXPECT_EQ(a.side_panels.tools_side, ToolsSide::Left); }},
      {"tools-side", "Left", "tools-side must be left or right"},
      {"panel", "attachments", std::nullopt, [](const App& a) { EXPECT_EQ(a.side_panels.side_panel, "Attachments"); }},
      {"panel", "none", std::nullopt, [](const App& a) { EXPECT_FALSE(a.side_panels.side_panel); }},
      {"panel", "Pages", "unknown panel Pages"},
      {"dialog", "security", std::nullopt, [](const App& a) { EXPECT_EQ(a.dialog, "Properties:Security"); }},
      {"dialog", "about", std::nullopt, [](const App& a) { EXPECT_EQ(a.dialog, "About"); }},
      {"dialog", "foo", std::nullopt, [](const App& a) { EXPECT_EQ(a.dialog, "About"); }},
      {"dialog", "none", std::nullopt, [](const App& a) { EXPECT_FALSE(a.dialog); }},
      {"palette", "rot", std::nullopt, [](const App& a) {
         EXPECT_TRUE(a.palette_open);
         EXPECT_EQ(a.palette_query, "rot");
       }},
      {"quick", "hand", std::nullopt, [](const App& a) { EXPECT_EQ(a.quick_tool, "hand"); }},
      {"quick", "measure-area", std::nullopt, [](const App& a) { EXPECT_EQ(a.quick_tool, "measure-area"); }},
      {"quick", "measure-volume", "unknown tool measure-volume"},
      {"quick", "fill-check", std::nullopt, [](const App& a) { EXPECT_EQ(a.quick_tool, "fill-check"); }},
      {"quick", "fill-star", "unknown tool fill-star"},
      {"quick", "field-combo", std::nullopt, [](const App& a) { EXPECT_EQ(a.quick_tool, "field-combo"); }},
      {"quick", "field-foo", "unknown tool field-foo"},
      {"quick", "stamp-DRAFT", std::nullopt, [](const App& a) { EXPECT_EQ(a.quick_tool, "stamp-Draft"); }},
      {"quick", "stamp-draft", std::nullopt, [](const App& a) { EXPECT_EQ(a.quick_tool, "stamp-Draft"); }},
      {"quick", "stamp-QLDraft", "unknown stamp stamp-QLDraft"},
      {"quick", "custom-stamp-1", std::nullopt, [](const App& a) { EXPECT_EQ(a.quick_tool, "custom-stamp-1"); }},
      {"quick", "custom-stamp-2", "there are 2 custom stamps"},
      {"quick", "custom-stamp-x", "bad stamp custom-stamp-x"},
      {"quick", "note", std::nullopt, [](const App& a) {
         EXPECT_EQ(a.quick_tool, "note");
         EXPECT_EQ(a.comment_tools[0], "note");
       }},
      {"quick", "squiggly", std::nullopt, [](const App& a) { EXPECT_EQ(a.comment_tools[1], "squiggly"); }},
      {"quick", "cloud", std::nullopt, [](const App& a) { EXPECT_EQ(a.comment_tools[2], "cloud"); }},
      {"quick", "lasso", "unknown tool lasso"},
      {"theme", "dark", std::nullopt, [](const App& a) { EXPECT_EQ(a.theme_preference, ThemePreference::Dark); }},
      {"theme", "Dark", "theme must be light, dark, or system"},
      {"ui-scale", "150%", std::nullopt, [](const App& a) {
         EXPECT_EQ(a.pixels_per_point_override, 1.5f);
         EXPECT_EQ(a.ui_scale.fixed, 1.5f);
       }},
      {"ui-scale", "AUTO", std::nullopt, [](const App& a) {
         EXPECT_FALSE(a.pixels_per_point_override);
         EXPECT_TRUE(a.ui_scale.is_auto());
       }},
      {"ui-scale", "big", "ui-scale must be auto or a percentage, not big"},
      {"ui-scale", "400", "ui-scale must be between 50% and 300%"},
      {"language", "EN", std::nullopt, [](const App& a) { EXPECT_EQ(a.language, "en"); }},
      {"language", "xx", "language must be one of " + languages},
      // Preferences.
      {"default-mode", "read", std::nullopt, [](const App& a) { EXPECT_EQ(a.default_mode, WorkspaceMode::Read); }},
      {"default-mode", "Read", "default-mode must be all, read, edit, convert or sign"},
      {"default-zoom", "fit-page", std::nullopt, [](const App& a) { EXPECT_EQ(a.default_view.fit, ZoomKind::Page); }},
      {"default-zoom", "6401", "default-zoom must be fit-width, fit-page or a percentage from 8 to 6400"},
      {"default-layout", "two-up", std::nullopt, [](const App& a) {
         EXPECT_TRUE(a.default_view.two_page);
         EXPECT_TRUE(a.default_view.continuous);
       }},
      {"default-layout", "x", "default-layout must be single, continuous, two-up or two-page"},
      {"default-continuous", "off", std::nullopt, [](const App& a) { EXPECT_FALSE(a.default_view.continuous); }},
      {"default-continuous", "x", "default-continuous must be on or off"},
      {"default-page-gaps", "off", std::nullopt, [](const App& a) { EXPECT_FALSE(a.default_view.page_gaps); }},
      {"default-page-gaps", "x", "default-page-gaps must be on or off"},
      {"always-default-view", "on", std::nullopt, [](const App& a) { EXPECT_TRUE(a.always_default_view); }},
      {"always-default-view", "x", "always-default-view must be on or off"},
      {"combine-view", "list", std::nullopt, [](const App& a) { EXPECT_EQ(a.combine_view, CombineView::List); }},
      {"combine-view", "x", "combine-view must be grid or list"},
      {"combine-zoom", "60", std::nullopt, [](const App& a) { EXPECT_FLOAT_EQ(a.combine_zoom, 0.6f); }},
      {"combine-zoom", "501", "combine-zoom must be between 60 and 500"},
      {"date-format", "yyyy-mm-dd", std::nullopt,
       [](const App& a) { EXPECT_EQ(a.documents.date_format(), "yyyy-mm-dd"); }},
      {"date-language", "auto", std::nullopt, [](const App& a) { EXPECT_FALSE(a.documents.date_language()); }},
      {"author", " Ann Lee ", std::nullopt, [](const App& a) { EXPECT_EQ(a.author, " Ann Lee "); }},
      {"scroll_speed", "FAST", std::nullopt, [](const App& a) { EXPECT_EQ(a.scroll_speed, ScrollSpeed::Fast); }},
      {"scroll_speed", "quick", "scroll_speed must be slow, normal, or fast"},
      {"animation_effects", "Off", std::nullopt,
       [](const App& a) { EXPECT_EQ(a.animation_effects, AnimationEffects::Off); }},
      {"animation_effects", "x", "animation_effects must be system, on, or off"},
      {"secured-notice", "false", std::nullopt, [](const App& a) { EXPECT_FALSE(a.show_secured_notice); }},
      {"secured-notice", "off", "secured-notice must be true or false"},
      {"system-title-bar", "true", std::nullopt, [](const App& a) { EXPECT_TRUE(a.system_title_bar); }},
      {"system-title-bar", "TRUE", "system-title-bar must be true or false"},
      {"flatten-fill-sign", "true", std::nullopt, [](const App& a) { EXPECT_TRUE(a.flatten_fill_sign); }},
      {"flatten-fill-sign", "1", "flatten-fill-sign must be true or false"},
      {"comment-tool-pinned", "true", std::nullopt, [](const App& a) { EXPECT_TRUE(a.comment_tool_pinned); }},
      {"comment-tool-pinned", "", "comment-tool-pinned must be true or false"},
      {"hide-empty-highlight-hover", "true", std::nullopt,
       [](const App& a) { EXPECT_TRUE(a.hide_empty_highlight_hover); }},
      {"hide-empty-highlight-hover", "yes", "hide-empty-highlight-hover must be true or false"},
      // Last: home leaves the document's tab.
      {"home", "", std::nullopt, [](const App& a) { EXPECT_FALSE(a.active_tab); }},
  };
  auto app = with_document();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key + " " + row.value);
    EXPECT_EQ(app->apply_option(row.key, row.value), row.refusal);
    if (row.check) row.check(*app);
  }
}

// A refused value changes nothing, and the options that need a document say so.
TEST_F(Options, RefusalsChangeNothingAndTabOptionsNeedADocument) {
  auto app = with_document();
  ASSERT_EQ(app->apply_option("page", "4"), std::nullopt);
  ASSERT_EQ(app->apply_option("page", "x"), "invalid digit found in string");
  EXPECT_EQ(app->tabs[0].current_page, 3u);
  ASSERT_EQ(app->apply_option("page", "2"), std::nullopt);
  EXPECT_EQ(app->tabs[0].page_history, (std::vector<uint64_t>{0, 3}));

  App empty;
  for (const char* key : {"page", "zoom", "find", "layout", "continuous", "cover", "page-gaps", "rotate", "fields",
                          "notice", "select", "comment", "organize", "grid-zoom", "thumbnail-zoom"}) {
    EXPECT_EQ(empty.apply_option(key, "bad value"), fmt::format("`{}` needs an open document", key));
  }
  // layer reads its value first.
  EXPECT_EQ(empty.apply_option("layer", "Notes"), "expected NAME=on|off");
  EXPECT_EQ(empty.apply_option("layer", "Notes=off"), "`layer` needs an open document");
  // The start mode stays set for tabs opened later.
  EXPECT_EQ(empty.apply_option("mode", "sign"), std::nullopt);
  EXPECT_EQ(empty.requested_mode, WorkspaceMode::Sign);
}

// One page and two optional-content layers, "Notes" hidden at the start.
std::string layered_pdf() {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R 5 0 R] /D << /OFF [4 0 R] >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /OCG /Name (Notes) >>",
      "<< /Type /OCG /Name (Plan) >>",
  };
  return testsupport::pdf_from_objects(objects);
}

TEST_F(Options, LayerShowsOrHidesALayerByItsExactName) {
  App app;
  const auto pdf = dir.path() / "layers.pdf";
  ASSERT_TRUE(testsupport::write_file(pdf, layered_pdf()));
  ASSERT_EQ(app.open_path(pdf.string()), OpenPathResult::Opened);
  const uint64_t id = app.tabs.at(0).id;
  const auto notes = app.documents.layer_named(id, "Notes");
  ASSERT_TRUE(notes);
  EXPECT_FALSE(app.documents.layer_named(id, "notes"));
  EXPECT_EQ(app.apply_option("layer", "notes=on"), "no layer named notes");
  // Any state but exactly "off" shows the layer; only a change redraws.
  EXPECT_EQ(app.apply_option("layer", "Notes=yes"), std::nullopt);
  EXPECT_FALSE(app.documents.set_layer_visible(id, *notes, true));
  EXPECT_EQ(app.apply_option("layer", "Notes=off"), std::nullopt);
  EXPECT_FALSE(app.documents.set_layer_visible(id, *notes, false));
  EXPECT_TRUE(app.documents.set_layer_visible(id, *notes, true));
}

}  // namespace
