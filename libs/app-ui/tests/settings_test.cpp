// The settings text: what the App writes, what it reads back, and the text
// forms the start options share with it.

#include <cmath>
#include <functional>
#include <limits>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app-ui/app.hpp"
#include "app-ui/settings.hpp"
#include "settings_json.hpp"
#include "testsupport/corpus.hpp"
#include "testsupport/page_trees.hpp"

namespace {

using namespace quillet::ui;
using Json = nlohmann::json;
namespace testsupport = quillet::testsupport;

Json written(const App& app) { return Json::parse(app.settings_to_json()); }

// An App whose every setting differs from its start value.
void populate(App& app, const std::filesystem::path& existing) {
  app.side_panels.tools_side = ToolsSide::Left;
  app.side_panels.tools_open = true;
  app.side_panels.tools_width = 300.5f;
  app.side_panels.side_width = 400;
  app.side_panels.side_panel = "Bookmarks";
  app.recent = {RecentFile{"a.pdf", existing.string(), 3, 1234}, RecentFile{"b \"x\".pdf", existing.string(), 1, 9}};
  app.reopen_last_session = true;
  app.restore_last_view = false;
  app.last_views = {LastView{"/docs/one.pdf", 4, "133.33334%", "two-up", true},
                    LastView{"/docs/two.pdf", 0, "fit-page", "single", false}};
  app.exit_session = LastSession{{SessionFile{"/docs/one.pdf", 3}, SessionFile{"/docs/tr\u00e9s.pdf", 0}},
                                 std::string("/docs/one.pdf")};
  app.closing_clean = true;
  app.reload_changed_files = false;
  app.system_title_bar = true;
  app.pinned_folders.folders = {"/home/someone/papers", "/tmp"};
  app.theme_preference = ThemePreference::Dark;
  app.scroll_speed = ScrollSpeed::Fast;
  app.animation_effects = AnimationEffects::Off;
  app.default_mode = WorkspaceMode::Sign;
  app.default_view = ViewSetting{1.25f, ZoomKind::None, true, false, false};
  app.always_default_view = true;
  app.highlight_fields = false;
  app.units = PageUnits::Centimetres;
  app.language = "zh-hant";
  app.reading_colors = ReadingParams{{255, 255, 0}, {0, 0, 0}, true, false};
  app.ui_scale = InterfaceScale{1.1f};
  app.flatten_fill_sign = true;
  app.fill_text_size = 12.5;
  ASSERT_TRUE(app.documents.set_date_format("d mmmm yyyy").has_value());
  ASSERT_TRUE(app.documents.set_date_language("de").has_value());
  app.author = "Zo\u00eb \"Q\" \\ \x01 \u4e2d";
  for (CommentStyle& style : app.comment_styles) {
    if (style.tool != CommentTool::Highlight) continue;
    style.color = {0.1, 0.2, 0.3};
    style.opacity = 0.5;
    style.width = 3;
    style.fill = Rgb{1, 0, 0};
  }
  app.signature = SavedSignature{SavedSignature::Kind::Drawn, {{{1.5f, 2}, {3, 4.25f}}, {{0.1f, 0.2f}}}, {}, {}};
  app.initials = SavedSignature{SavedSignature::Kind::Image, {}, {}, std::string("\x89PNG\0\xff", 6)};
  app.sign_graphic = SignGraphic{SignGraphic::Kind::Image, "abc"};
  app.digital_ids = {DigitalIdEntry{"/keys/me.p12", "Me", "CA", "me@example.org", "2030-01-01", "expired"},
                     DigitalIdEntry{"keychain", "K", "", "", "", std::nullopt}};
  app.trusted = {"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"};
  app.custom_stamps = {CustomStamp{"Mine", "Approved", "/s.pdf", 2, std::string("%PDF-1.7\0x", 10)}};
  app.saved_actions = {SavedAction{"Clean", "before sending",
                                   {ActionStep{ActionStepId::Sanitize, ""}, ActionStep{ActionStepId::AddWatermark, "DRAFT"}}}};
  app.combine_columns = {CombineColumn::Size, CombineColumn::Name, CombineColumn::Warnings, CombineColumn::Pages,
                         CombineColumn::Modified};
  app.combine_widths = std::array<float, 5>{150, 120, 70, 90, 4000};
  app.combine_view = CombineView::List;
  app.combine_zoom = 2.5f;
  app.comments_panel_closed = true;
  app.right_panel_closed = true;
  app.redact_prefs = R"j({"align":2,"codes":["(b)(1)(A)"],"font":"Cour","future":{"kept":[1,2.5,null]}})j";
  app.hide_empty_highlight_hover = true;
  app.comment_tool_pinned = true;
  app.show_secured_notice = false;
  app.organize_zoom = 1.5f;
  app.print_paper = 4;
  app.documents.set_scripts_off(true);
}

class Settings : public ::testing::Test {
 protected:
  Settings() { testsupport::write_file(existing, "x"); }
  testsupport::TempDir dir;
  const std::filesystem::path existing = dir / "existing.pdf";
};

// ---- the written text

TEST_F(Settings, TextHoldsTheKeysInPythonsCanonicalForm) {
  if (!testsupport::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  App fresh;
  App full;
  populate(full, existing);
  full.fill_text_size = std::numeric_limits<double>::quiet_NaN();
  // Numbers whose shortest forms take an exponent.
  full.organize_zoom = 1e-5f;
  full.combine_zoom = 3e17f;
  full.combine_widths = std::array<float, 5>{1e16f, 1e15f, 0.0001f, -0.0f, std::numeric_limits<float>::infinity()};
  std::vector<std::string> args = {"python3", "-S", "-c",
                                   "import json,sys\n"
                                   "for f in sys.argv[1:]:\n"
                                   "  t=open(f,encoding='utf-8').read()\n"
                                   "  sys.stdout.write(json.dumps(json.loads(t),sort_keys=True,separators=(',',':'),"
                                   "ensure_ascii=False)+'\\n')"};
  std::string texts;
  for (const App* app : {&fresh, &full}) {
    const std::string text = app->settings_to_json();
    const Json value = Json::parse(text);
    ASSERT_EQ(value.size(), kSettingsKeyCount);
    EXPECT_EQ(value.begin().key(), "actions");
    EXPECT_EQ((--value.end()).key(), "units");
    const auto file = dir / fmt::format("settings{}.json", args.size());
    ASSERT_TRUE(testsupport::write_file(file, text));
    args.push_back(file.string());
    texts += text + "\n";
  }
  const auto result = testsupport::run(args);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, texts);
  EXPECT_TRUE(written(full)["fill_text_size"].is_null());
}

TEST_F(Settings, WrittenValuesFollowTheirRules) {
  App app;
  Json v = written(app);
  EXPECT_EQ(v["side_panels"], Json::parse(R"({"version":1,"tools_side":"right","tools_open":false,
                                              "tools_width":272.0,"side_width":330.0})"));
  EXPECT_EQ(v["last_session"], nullptr);
  EXPECT_EQ(v["date_format"], "m/d/yyyy");
  EXPECT_EQ(v["date_language"], nullptr);
  EXPECT_EQ(v["ketrel_language_v2"], true);
  EXPECT_EQ(v["javascript"], true);
  EXPECT_EQ(v["print_paper"], "US Letter");
  EXPECT_EQ(v["comment_styles"].size(), 19u);
  EXPECT_EQ(v["redact_prefs"]["hover_fill"], Json::parse("[0.89,0.13,0.13]"));
  EXPECT_EQ(v["reading_colors"], Json::parse(R"({"params":null})"));

  populate(app, existing);
  app.print_paper = 21;
  app.digital_ids.push_back(DigitalIdEntry{"windows:ABC", "W", "", "", "", std::nullopt});
  app.digital_ids.push_back(DigitalIdEntry{"keychain:x", "K", "", "", "", std::nullopt});
  v = written(app);
  EXPECT_EQ(v["print_paper"], nullptr);
  EXPECT_EQ(v["javascript"], false);
  EXPECT_EQ(v["ui_scale"].dump(), "1.100000023841858");
  EXPECT_EQ(v["default_zoom"], "125%");
  EXPECT_EQ(v["default_layout"], "two-page");
  ASSERT_EQ(v["digital_ids"].size(), 2u);  // the store entries are left out
  EXPECT_EQ(v["digital_ids"][1]["path"], "keychain");
  EXPECT_FALSE(v["digital_ids"][1].contains("unusable"));
  EXPECT_EQ(v["signature"], Json::parse("[[[1.5,2.0],[3.0,4.25]],[[0.10000000149011612,0.20000000298023224]]]"));
  EXPECT_EQ(v["signature_text"], nullptr);
  EXPECT_EQ(v["signature_image"], nullptr);
  EXPECT_EQ(v["initials"], Json::parse(R"({"Image":"iVBORwD/"})"));
  EXPECT_EQ(v["sign_graphic"], Json::parse(R"({"Image":"YWJj"})"));
  EXPECT_EQ(v["actions"][0]["steps"], Json::parse(R"([["sanitize",""],["add_watermark","DRAFT"]])"));
  EXPECT_EQ(v["redact_prefs"]["future"], Json::parse("{\"kept\":[1,2.5,null]}"));
  EXPECT_EQ(v["date_format"], "d mmmm yyyy");

  app.signature = SavedSignature{SavedSignature::Kind::Typed, {}, " Ann ", {}};
  v = written(app);
  EXPECT_EQ(v["signature"], nullptr);
  EXPECT_EQ(v["signature_text"], " Ann ");
}

TEST_F(Settings, TabsGiveTheViewsAndTheSession) {
  const auto pdf = dir / "doc.pdf";
  ASSERT_TRUE(testsupport::write_file(pdf, testsupport::flat_page_tree_pdf(3)));
  App app;
  ASSERT_EQ(app.open_path(pdf.string()), OpenPathResult::Opened);
  app.tabs[0].zoom = 4.0f / 3.0f;
  app.tabs[0].fit = ZoomKind::None;
  app.tabs[0].current_page = 2;
  app.default_view.zoom = 4.0f / 3.0f;
  app.default_view.fit = ZoomKind::None;
  app.last_views = {LastView{pdf.string(), 0, "fit-page", "single", false},
                    LastView{"/elsewhere.pdf", 1, "fit-page", "single", false}};
  Json v = written(app);
  EXPECT_EQ(v["last_session"], nullptr);  // reopening is off, even with documents open
  EXPECT_EQ(v["default_zoom"], "133%");
  ASSERT_EQ(v["last_views"].size(), 2u);  // the open file's remembered view gives way to the tab's
  EXPECT_EQ(v["last_views"][0],
            Json({{"path", pdf.string()}, {"page", 2}, {"zoom", "133.33334%"}, {"display", "continuous"}, {"cover", false}}));
  EXPECT_EQ(v["last_views"][1]["path"], "/elsewhere.pdf");

  app.tabs[0].saved_view = ViewSetting{1, ZoomKind::Height, true, true, true};
  EXPECT_EQ(written(app)["last_views"][0]["zoom"], "fit-width");
  EXPECT_EQ(written(app)["last_views"][0]["display"], "two-up");

  app.reopen_last_session = true;
  app.active_tab.reset();
  EXPECT_EQ(written(app)["last_session"], Json::parse(R"({"files":[{"path":)" + Json(pdf.string()).dump() +
                                                      R"(,"page":2}],"active":null})"));
  // 70 tabs: the first 64 make the session; 30 tab views come before the
  // remembered ones, 100 in all.
  const DocumentTab first = app.tabs[0];
  app.tabs.resize(70, first);
  app.active_tab = 0;
  app.last_views.clear();
  for (int i = 0; i < 90; ++i) app.last_views.push_back(LastView{fmt::format("/r{}.pdf", i), 0, "fit-page", "single", false});
  v = written(app);
  EXPECT_EQ(v["last_session"]["files"].size(), 64u);
  EXPECT_EQ(v["last_session"]["active"], pdf.string());
  app.tabs.resize(30);
  v = written(app);
  ASSERT_EQ(v["last_views"].size(), 100u);
  EXPECT_EQ(v["last_views"][29]["path"], pdf.string());
  EXPECT_EQ(v["last_views"][30]["path"], "/r0.pdf");
  EXPECT_EQ(v["last_views"][99]["path"], "/r69.pdf");
  // While closing with nothing unsaved, the captured session is written.
  app.exit_session = LastSession{};
  app.closing_clean = true;
  EXPECT_EQ(written(app)["last_session"], Json::parse(R"({"files":[],"active":null})"));
}

// ---- text forms

TEST(SettingsTextForms, ZoomDisplayAndScale) {
  const ViewSetting base{2.0f, ZoomKind::Width, true, false, true};
  struct ZoomCase {
    std::string_view text;
    std::optional<std::pair<ZoomKind, float>> want;
  };
  for (const ZoomCase& c : std::initializer_list<ZoomCase>{{" FIT-Page\t", std::pair{ZoomKind::Page, 2.0f}},
                                                           {"fit-width", std::pair{ZoomKind::Width, 2.0f}},
                                                           {"125%", std::pair{ZoomKind::None, 1.25f}},
                                                           {"8", std::pair{ZoomKind::None, 0.08f}},
                                                           {"6400 %", std::pair{ZoomKind::None, 64.0f}},
                                                           {"125%%", std::nullopt},
                                                           {"7.9", std::nullopt},
                                                           {"6401", std::nullopt},
                                                           {"%", std::nullopt},
                                                           {"", std::nullopt},
                                                           {"nan", std::nullopt}}) {
    const auto got = parse_zoom(base, c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->fit, c.want->first) << c.text;
    EXPECT_FLOAT_EQ(got->zoom, c.want->second) << c.text;
    EXPECT_TRUE(got->two_page && !got->continuous && got->page_gaps);  // display flags pass through
  }
  EXPECT_EQ(zoom_text(1.25f, ZoomKind::None), "125%");
  EXPECT_EQ(zoom_text(0.125f, ZoomKind::None), "13%");  // halves away from zero
  EXPECT_EQ(zoom_text(3, ZoomKind::Height), "fit-width");
  EXPECT_EQ(zoom_text(3, ZoomKind::Page), "fit-page");

  using Flags = std::optional<std::pair<bool, bool>>;
  EXPECT_EQ(parse_display("Two-Up"), (Flags{{true, true}}));
  EXPECT_EQ(parse_display(" two-up-single "), (Flags{{true, false}}));
  EXPECT_EQ(parse_display("CONTINUOUS"), (Flags{{false, true}}));
  EXPECT_EQ(parse_display("single"), (Flags{{false, false}}));
  EXPECT_EQ(parse_display(""), Flags{});
  EXPECT_EQ(parse_display("two up"), Flags{});
  for (bool two : {false, true}) {
    for (bool continuous : {false, true}) {
      EXPECT_EQ(parse_display(display_text(two, continuous)), (Flags{{two, continuous}}));
    }
  }

  using Scale = std::variant<InterfaceScale, std::string>;
  EXPECT_EQ(parse_ui_scale("AUTO"), Scale(InterfaceScale{}));
  EXPECT_EQ(parse_ui_scale("150"), Scale(InterfaceScale{1.5f}));
  EXPECT_EQ(parse_ui_scale("150%%"), Scale(InterfaceScale{1.5f}));
  EXPECT_EQ(parse_ui_scale("50"), Scale(InterfaceScale{0.5f}));
  EXPECT_EQ(parse_ui_scale("49"), Scale(std::string("ui-scale must be between 50% and 300%")));
  EXPECT_EQ(parse_ui_scale("301"), Scale(std::string("ui-scale must be between 50% and 300%")));
  EXPECT_EQ(parse_ui_scale("  big%  "), Scale(std::string("ui-scale must be auto or a percentage, not big%")));
  EXPECT_EQ(parse_ui_scale(""), Scale(std::string("ui-scale must be auto or a percentage, not ")));

}

TEST(SettingsTextForms, StartOptionsReadTheSameForms) {
  App app;
  EXPECT_EQ(app.apply_option("ui-scale", " 150% "), std::nullopt);
  EXPECT_EQ(app.ui_scale.fixed, 1.5f);
  EXPECT_EQ(app.apply_option("ui-scale", "x"), "ui-scale must be auto or a percentage, not x");
  EXPECT_EQ(app.ui_scale.fixed, 1.5f);
  EXPECT_EQ(app.apply_option("default-zoom", "7"),
            "default-zoom must be fit-width, fit-page or a percentage from 8 to 6400");
  EXPECT_EQ(app.apply_option("default-zoom", "250"), std::nullopt);
  EXPECT_EQ(app.apply_option("default-zoom", "FIT-PAGE"), std::nullopt);
  EXPECT_EQ(app.default_view.fit, ZoomKind::Page);
  EXPECT_EQ(app.default_view.zoom, 2.5f);  // a fit kind keeps the factor
  EXPECT_EQ(app.apply_option("default-layout", "two up"),
            "default-layout must be single, continuous, two-up or two-page");
  EXPECT_EQ(app.apply_option("default-layout", "two-page"), std::nullopt);
  EXPECT_TRUE(app.default_view.two_page);
  EXPECT_FALSE(app.default_view.continuous);
}

TEST(SettingsTextForms, FloatsInTheirShortestForm) {
  using quillet::ui::settings_detail::float_text;
  const std::pair<double, std::string_view> cases[] = {
      {272, "272.0"},       {1.5, "1.5"},         {1e16, "1e+16"},         {9999999999999998.0, "9999999999999998.0"},
      {1e-5, "1e-05"},      {0.0001, "0.0001"},   {-0.0, "-0.0"},          {static_cast<double>(1.1f), "1.100000023841858"},
      {1.5e300, "1.5e+300"}, {123.456, "123.456"}, {-2.5e-7, "-2.5e-07"}, {std::nan(""), "null"}};
  for (const auto& [value, want] : cases) EXPECT_EQ(float_text(value), want);
}

TEST(SettingsTextForms, Base64RoundTripsAndRefusesOtherForms) {
  using namespace quillet::ui::settings_detail;
  for (std::string_view bytes : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    EXPECT_EQ(base64_decode(base64_encode(bytes)), std::string(bytes));
  }
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  for (std::string_view bad : {"Zm8", "Zm8=\n", "Zm9=", "Z===", "Zm 8=", "Zm8=Zm8="}) {
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
  }
}

// ---- reading it back

TEST_F(Settings, FullyPopulatedAppSurvivesSaveAndLoad) {
  App a;
  populate(a, existing);
  const std::string text = a.settings_to_json();
  App b;
  b.load_settings(text);

  EXPECT_EQ(b.side_panels.tools_side, a.side_panels.tools_side);
  EXPECT_EQ(b.side_panels.tools_open, a.side_panels.tools_open);
  EXPECT_EQ(b.side_panels.tools_width, a.side_panels.tools_width);
  EXPECT_EQ(b.side_panels.side_width, a.side_panels.side_width);
  EXPECT_EQ(b.side_panels.side_panel, a.side_panels.side_panel);
  EXPECT_EQ(b.recent, a.recent);
  EXPECT_EQ(b.reopen_last_session, a.reopen_last_session);
  EXPECT_EQ(b.restore_last_view, a.restore_last_view);
  EXPECT_EQ(b.last_views, a.last_views);
  EXPECT_EQ(b.last_session, *a.exit_session);
  EXPECT_EQ(b.reload_changed_files, a.reload_changed_files);
  EXPECT_EQ(b.system_title_bar, a.system_title_bar);
  EXPECT_EQ(b.pinned_folders.folders, a.pinned_folders.folders);
  EXPECT_EQ(b.theme_preference, a.theme_preference);
  EXPECT_EQ(b.scroll_speed, a.scroll_speed);
  EXPECT_EQ(b.animation_effects, a.animation_effects);
  EXPECT_EQ(b.default_mode, a.default_mode);
  EXPECT_EQ(b.default_view, a.default_view);
  EXPECT_EQ(b.always_default_view, a.always_default_view);
  EXPECT_EQ(b.highlight_fields, a.highlight_fields);
  EXPECT_EQ(b.units, a.units);
  EXPECT_EQ(b.language, a.language);
  EXPECT_EQ(b.reading_colors, a.reading_colors);
  EXPECT_EQ(b.ui_scale, a.ui_scale);
  EXPECT_EQ(b.flatten_fill_sign, a.flatten_fill_sign);
  EXPECT_EQ(b.fill_text_size, a.fill_text_size);
  EXPECT_EQ(b.documents.date_format(), a.documents.date_format());
  EXPECT_EQ(b.documents.date_language(), a.documents.date_language());
  EXPECT_EQ(b.author, a.author);
  EXPECT_EQ(b.comment_styles, a.comment_styles);
  EXPECT_EQ(b.signature, a.signature);
  EXPECT_EQ(b.initials, a.initials);
  EXPECT_EQ(b.sign_graphic, a.sign_graphic);
  EXPECT_EQ(b.digital_ids, a.digital_ids);
  EXPECT_EQ(b.trusted, a.trusted);
  EXPECT_EQ(b.custom_stamps, a.custom_stamps);
  EXPECT_EQ(b.documents.scripts_off(), a.documents.scripts_off());
  EXPECT_EQ(b.saved_actions, a.saved_actions);
  EXPECT_EQ(b.combine_columns, a.combine_columns);
  EXPECT_EQ(b.combine_widths, a.combine_widths);
  EXPECT_EQ(b.combine_view, a.combine_view);
  EXPECT_EQ(b.combine_zoom, a.combine_zoom);
  EXPECT_EQ(b.comments_panel_closed, a.comments_panel_closed);
  EXPECT_EQ(b.right_panel_closed, a.right_panel_closed);
  EXPECT_EQ(b.redact_prefs, a.redact_prefs);  // kept as read, members unknown here included
  EXPECT_EQ(b.hide_empty_highlight_hover, a.hide_empty_highlight_hover);
  EXPECT_EQ(b.comment_tool_pinned, a.comment_tool_pinned);
  EXPECT_EQ(b.show_secured_notice, a.show_secured_notice);
  EXPECT_EQ(b.organize_zoom, a.organize_zoom);
  EXPECT_EQ(b.print_paper, a.print_paper);

  // And the text it writes again is the same, key for key.
  b.exit_session = b.last_session;
  b.closing_clean = true;
  EXPECT_EQ(b.settings_to_json(), text);
}

// Texts that don't parse leave every start value.
TEST_F(Settings, TextThatDoesNotParseLoadsNothing) {
  const std::string fresh = App().settings_to_json();
  App full;
  populate(full, existing);
  const std::string text = full.settings_to_json();
  std::vector<std::string> broken = {std::string(100000, '[') + std::string(100000, ']'),
                                     std::string(100000, '['),
                                     text + "x",
                                     text + "{}",
                                     "",
                                     "{\"language\":\"en\",\"ketrel_language_v2\":true,}",
                                     "{\"author\":\"\xff\"}"};
  for (size_t cut = 1; cut < text.size(); cut += 17) broken.push_back(text.substr(0, cut));
  for (const std::string& t : broken) {
    App app;
    app.load_settings(t);
    ASSERT_EQ(app.settings_to_json(), fresh) << t.substr(0, 80);
  }
  App app;
  app.load_settings(" \t\r\n" + text + " \n");  // white space around the value is fine
  EXPECT_EQ(app.language, "zh-hant");
}

TEST_F(Settings, ValuesThatAreNotObjectsResetTheResetKeys) {
  for (std::string_view text : {"[1,2]", "5", "null", "\"text\""}) {
    App app;
    populate(app, existing);
    app.last_session = LastSession{{SessionFile{"/x.pdf", 1}}, std::string("/x.pdf")};
    const App before_defaults;
    app.load_settings(text);
    EXPECT_EQ(app.combine_columns, before_defaults.combine_columns) << text;
    EXPECT_FALSE(app.combine_widths.has_value());
    EXPECT_EQ(app.last_session, LastSession{});
    EXPECT_TRUE(app.ui_scale.is_auto());
    EXPECT_EQ(app.language, "vi");
    EXPECT_TRUE(app.custom_stamps.empty());
    EXPECT_TRUE(app.saved_actions.empty());
    // The side-panel reader gives its defaults; the open flag is not given.
    EXPECT_EQ(app.side_panels.tools_width, 272);
    EXPECT_EQ(app.side_panels.tools_side, ToolsSide::Right);
    EXPECT_TRUE(app.side_panels.tools_open);
    // Everything else stays.
    EXPECT_EQ(app.theme_preference, ThemePreference::Dark);
    EXPECT_EQ(app.author, "Zo\u00eb \"Q\" \\ \x01 \u4e2d");
    EXPECT_EQ(app.side_panels.side_panel, "Bookmarks");
  }
}

// One case of the loading table: a settings text and what it leaves.
struct LoadCase {
  std::string name;
  std::string text;
  std::function<void(const App&)> check;
};

TEST_F(Settings, KeysReadAsTheLoadingTableSays) {
  const std::string gone = (dir / "gone.pdf").string();
  const std::string here = existing.string();
  auto recent_entry = [](const std::string& path) {
    return Json({{"name", "n"}, {"path", path}, {"pages", 1}, {"size", 2}}).dump();
  };
  const std::vector<LoadCase> cases = {
      {"language without the marker", R"({"language":"de"})", [](const App& a) { EXPECT_EQ(a.language, "vi"); }},
      {"language with a false marker", R"({"language":"de","ketrel_language_v2":false})",
       [](const App& a) { EXPECT_EQ(a.language, "vi"); }},
      {"language in capitals", R"({"language":"ZH-HANT","ketrel_language_v2":true})",
       [](const App& a) { EXPECT_EQ(a.language, "zh-hant"); }},
      {"auto language", R"({"language":"AuTo","ketrel_language_v2":true})",
       [](const App& a) { EXPECT_EQ(a.language, "vi"); }},
      {"language with a blank", R"({"language":" de","ketrel_language_v2":true})",
       [](const App& a) { EXPECT_EQ(a.language, "vi"); }},
      {"unknown language", R"({"language":"xx","ketrel_language_v2":true})",
       [](const App& a) { EXPECT_EQ(a.language, "vi"); }},
      {"order with a column twice",
       R"({"combine_columns":{"order":["name","name","size","modified","warnings"],"widths":[10,10,10,10,10]}})",
       [](const App& a) {
         EXPECT_EQ(a.combine_columns, App().combine_columns);
         EXPECT_EQ(a.combine_widths, (std::array<float, 5>{120, 110, 60, 80, 100}));
       }},
      {"order of six, widths of four",
       R"({"combine_columns":{"order":["list","name","pages","size","modified","warnings"],"widths":[1,2,3,4]}})",
       [](const App& a) {
         EXPECT_EQ(a.combine_columns, App().combine_columns);
         EXPECT_FALSE(a.combine_widths.has_value());
       }},
      {"a permutation, one width too wide",
       R"({"combine_columns":{"order":["warnings",{"pages":null},"size","modified","name"],"widths":[200,200,200,200,5000]}})",
       [](const App& a) {
         EXPECT_EQ(a.combine_columns[0], CombineColumn::Warnings);
         EXPECT_EQ(a.combine_columns[4], CombineColumn::Name);
         EXPECT_EQ((*a.combine_widths)[4], 4000);
       }},
      {"combine zoom high", R"({"combine_zoom":10,"organize_zoom":4})",
       [](const App& a) {
         EXPECT_EQ(a.combine_zoom, 5.0f);
         EXPECT_EQ(a.organize_zoom, 3.0f);
       }},
      {"combine zoom low", R"({"combine_zoom":0.1,"organize_zoom":"2"})",
       [](const App& a) {
         EXPECT_EQ(a.combine_zoom, 0.6f);
         EXPECT_EQ(a.organize_zoom, 1.0f);
       }},
      {"fill text size below", R"({"fill_text_size":3.9})", [](const App& a) { EXPECT_EQ(a.fill_text_size, 10); }},
      {"fill text size above", R"({"fill_text_size":301})", [](const App& a) { EXPECT_EQ(a.fill_text_size, 10); }},
      {"fill text size at the top", R"({"fill_text_size":300})",
       [](const App& a) { EXPECT_EQ(a.fill_text_size, 300); }},
      {"ui scale too small", R"({"ui_scale":0.25})", [](const App& a) { EXPECT_TRUE(a.ui_scale.is_auto()); }},
      {"ui scale as text", R"({"ui_scale":"2"})", [](const App& a) { EXPECT_TRUE(a.ui_scale.is_auto()); }},
      {"ui scale 3", R"({"ui_scale":3})", [](const App& a) { EXPECT_EQ(a.ui_scale.fixed, 3.0f); }},
      {"ui scale 0.5", R"({"ui_scale":0.5})", [](const App& a) { EXPECT_EQ(a.ui_scale.fixed, 0.5f); }},
      {"recent entry without size", R"({"recent":[)" + recent_entry(here) + R"(,{"name":"n","path":"p","pages":1}]})",
       [](const App& a) { EXPECT_TRUE(a.recent.empty()); }},
      {"recent file deleted", R"({"recent":[)" + recent_entry(gone) + "," + recent_entry(here) + "," +
                                  R"(["m",)" + Json(here).dump() + R"(,3,4]]})",
       [here](const App& a) {
         ASSERT_EQ(a.recent.size(), 2u);
         EXPECT_EQ(a.recent[0].path, here);
         EXPECT_EQ(a.recent[1].name, "m");  // an array record reads too
       }},
      {"150 last views", [] {
         Json views = Json::array();
         for (int i = 0; i < 150; ++i)
           views.push_back({{"path", fmt::format("/v{}", i)}, {"zoom", "fit-page"}, {"display", "single"}});
         views[3]["zoom"] = "huge";
         views[4]["page"] = 2.0;
         views[5]["page"] = -1;
         return Json{{"last_views", views}}.dump();
       }(),
       [](const App& a) {
         ASSERT_EQ(a.last_views.size(), 99u);
         EXPECT_EQ(a.last_views[3].path, "/v4");
         EXPECT_EQ(a.last_views[3].page, 0u);
         EXPECT_EQ(a.last_views[98].path, "/v99");
       }},
      {"80 session files, a numeric active", [] {
         Json files = Json::array();
         for (int i = 0; i < 80; ++i) files.push_back({{"path", fmt::format("/f{}", i)}, {"page", i}});
         files[0] = {{"path", ""}};
         return Json{{"last_session", {{"files", files}, {"active", 3}}}}.dump();
       }(),
       [](const App& a) {
         ASSERT_EQ(a.last_session.files.size(), 63u);
         EXPECT_EQ(a.last_session.files[0], (SessionFile{"/f1", 1}));
         EXPECT_FALSE(a.last_session.active.has_value());
       }},
      {"pinned folders", [] {
         Json folders = {"/a/", "relative", "", "/a", "  /b//  ", 5, "C:\\", "/c", "/d", "/e", "/f", "/g", "/h", "/i"};
         folders.push_back(std::string(4097, 'x'));
         return Json{{"pinned_folders", folders}}.dump();
       }(),
       [](const App& a) {
         EXPECT_EQ(a.pinned_folders.folders, (std::vector<std::string>{"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h"}));
         EXPECT_TRUE(a.pinned_folders.replaced);
       }},
      {"drawn then typed signature", R"({"signature":[[[1,2]]],"signature_text":"  Ann  "})",
       [](const App& a) {
         ASSERT_TRUE(a.signature.has_value());
         EXPECT_EQ(a.signature->kind, SavedSignature::Kind::Typed);
         EXPECT_EQ(a.signature->text, "  Ann  ");
       }},
      {"blank typed signature", R"({"signature":[[[1,2]]],"signature_text":"   ","signature_image":{"Typed":"x"}})",
       [](const App& a) {
         ASSERT_TRUE(a.signature.has_value());
         EXPECT_EQ(a.signature->kind, SavedSignature::Kind::Drawn);
         EXPECT_EQ(a.signature->strokes, (std::vector<Stroke>{{{1, 2}}}));
       }},
      {"signature with a point of three", R"({"signature":[[[1,2,3]]],"initials":{"Typed":"AB"}})",
       [](const App& a) {
         EXPECT_FALSE(a.signature.has_value());
         EXPECT_EQ(a.initials->text, "AB");
       }},
      {"long author", Json{{"author", "  " + std::string(250, 'a') + " "}}.dump(),
       [](const App& a) { EXPECT_EQ(a.author, std::string(200, 'a')); }},
      {"author of spaces", R"({"author":"   "})", [](const App& a) { EXPECT_EQ(a.author, default_author()); }},
      {"author counted in characters", Json{{"author", std::string(199, 'a') + "\u00e9\u00e9"}}.dump(),
       [](const App& a) { EXPECT_EQ(a.author, std::string(199, 'a') + "\u00e9"); }},
      {"comment styles clamped",
       R"({"comment_styles":[{"tool":"comment.highlight","opacity":0,"width":0.2,"fill":null},
                             {"tool":"comment.freetext","width":0.2,"color":[2,-1,0.5],"fill":[1,1,1]},
                             {"tool":"Comment.Note","width":5},
                             {"tool":"comment.ink","width":99,"color":[1,2],"fill":"red"}]})",
       [](const App& a) {
         for (const CommentStyle& s : a.comment_styles) {
           if (s.tool == CommentTool::Highlight) {
             EXPECT_EQ(s.opacity, 0.1);
             EXPECT_EQ(s.width, 0.5);
             EXPECT_FALSE(s.fill.has_value());
           } else if (s.tool == CommentTool::FreeText) {
             EXPECT_EQ(s.width, 0.2);
             EXPECT_EQ(s.color, (Rgb{1, 0, 0.5}));
             EXPECT_EQ(s.fill, (Rgb{1, 1, 1}));
           } else if (s.tool == CommentTool::Note) {
             EXPECT_EQ(s.width, 1);
           } else if (s.tool == CommentTool::Ink) {
             EXPECT_EQ(s.width, 12);
             EXPECT_EQ(s.color, (Rgb{0, 0.4, 0.87}));
           }
         }
         EXPECT_EQ(a.comment_styles.size(), 19u);
       }},
      {"docking right null", R"({"docking_right":null})",
       [](const App& a) { EXPECT_FALSE(a.side_panels.side_panel.has_value()); }},
      {"docking right in another case", R"({"docking_right":"bookmarks"})",
       [](const App& a) { EXPECT_FALSE(a.side_panels.side_panel.has_value()); }},
      {"docking right as a choice object", R"({"docking_right":{"Search":null}})",
       [](const App& a) { EXPECT_EQ(a.side_panels.side_panel, "Search"); }},
      {"docking right with a dock layout lacking the inspector",
       R"({"docking_right":"Comments","docking":{"layout":{"root":{"Tabs":{"panels":["canvas"]}}}}})",
       [](const App& a) { EXPECT_FALSE(a.side_panels.side_panel.has_value()); }},
      {"empty trusted list", R"({"trusted":[]})", [](const App& a) { EXPECT_TRUE(a.trusted.empty()); }},
      {"trusted with a number", R"({"trusted":["A",1]})",
       [](const App& a) { EXPECT_EQ(a.trusted, App().trusted); }},
      {"paper in another case", R"({"print_paper":"a4"})", [](const App& a) { EXPECT_EQ(a.print_paper, 0u); }},
      {"paper by name", R"j({"print_paper":"ARCH E (36 x 48 in)"})j",
       [](const App& a) { EXPECT_EQ(a.print_paper, 12u); }},
      {"choices", R"({"theme":{"Dark":null},"scroll_speed":"Fast","animation_effects":"on","units":{"points":1},
                     "default_mode":"read","default_layout":"TWO-UP","default_zoom":"fit-page"})",
       [](const App& a) {
         EXPECT_EQ(a.theme_preference, ThemePreference::Dark);
         EXPECT_EQ(a.scroll_speed, ScrollSpeed::Normal);  // names are case-sensitive
         EXPECT_EQ(a.animation_effects, AnimationEffects::On);
         EXPECT_EQ(a.units, PageUnits::Inches);  // a choice without content holds null
         EXPECT_EQ(a.default_mode, WorkspaceMode::Read);
         EXPECT_TRUE(a.default_view.two_page && a.default_view.continuous);
         EXPECT_EQ(a.default_view.fit, ZoomKind::Page);
         EXPECT_EQ(a.default_view.zoom, 1.0f);
       }},
      {"reading colours", R"({"reading_colors":[[[255,255,0],[0,0,0],false,true]]})",
       [](const App& a) { EXPECT_EQ(a.reading_colors, (ReadingParams{{255, 255, 0}, {0, 0, 0}, false, true})); }},
      {"reading colours out of range", R"({"reading_colors":{"params":{"text":[256,0,0],"background":[0,0,0],
                                          "only_black":false,"line_art":true}}})",
       [](const App& a) { EXPECT_FALSE(a.reading_colors.has_value()); }},
      {"digital ids, one bad", R"({"digital_ids":[{"path":"p","name":"n","issuer":"i","email":"e","expires":"x"},
                                                  {"path":"q","name":"n","issuer":"i","email":"e"}]})",
       [](const App& a) { EXPECT_TRUE(a.digital_ids.empty()); }},
      {"stamps and actions skip what doesn't read",
       R"({"custom_stamps":[{"category":"c","name":"n","file":"f","page":0,"data":"!!"},
                            ["c","n","f",1,"eA=="]],
           "actions":[{"name":"no steps"},{"name":"a","steps":[],"description":5},
                      {"name":"b","steps":[["set_title","T"],["sanitize","ignored"],["unknown"],[],["add_footer"]]}]})",
       [](const App& a) {
         ASSERT_EQ(a.custom_stamps.size(), 1u);
         EXPECT_EQ(a.custom_stamps[0].data, "x");
         ASSERT_EQ(a.saved_actions.size(), 2u);
         EXPECT_TRUE(a.saved_actions[0].steps.empty());
         EXPECT_EQ(a.saved_actions[1].steps,
                   (std::vector<ActionStep>{{ActionStepId::SetTitle, "T"}, {ActionStepId::Sanitize, ""},
                                            {ActionStepId::AddFooter, ""}}));
       }},
      {"date settings the engine refuses", R"({"date_format":"yyy","date_language":"xx","javascript":false})",
       [](const App& a) {
         EXPECT_FALSE(a.documents.date_format().has_value());
         EXPECT_FALSE(a.documents.date_language().has_value());
         EXPECT_TRUE(a.documents.scripts_off());
       }},
      {"redaction value that is no object", R"({"redact_prefs":[1]})",
       [](const App& a) { EXPECT_EQ(a.redact_prefs, default_redact_prefs()); }},
      {"repeated member: the later counts", R"({"reopen_last_session":true,"reopen_last_session":false})",
       [](const App& a) { EXPECT_FALSE(a.reopen_last_session); }},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    App app;
    app.load_settings(c.text);
    c.check(app);
  }
}

TEST(SettingsStorage, PresselIsReadOnlyWhileQuilletHoldsNoValue) {
  quillet::window::Storage storage;
  EXPECT_FALSE(stored_settings(storage).has_value());
  storage.set("pressel", R"({"theme":"Dark"})");
  ASSERT_EQ(stored_settings(storage), R"({"theme":"Dark"})");
  App app;
  app.load_settings(*stored_settings(storage));
  EXPECT_EQ(app.theme_preference, ThemePreference::Dark);

  // A "quillet" value, even one that doesn't parse, hides "pressel".
  storage.set("quillet", "");
  EXPECT_EQ(stored_settings(storage), "");
  App other;
  other.load_settings(*stored_settings(storage));
  EXPECT_EQ(other.theme_preference, ThemePreference::System);

  // Saving writes only "quillet", and the window geometry under "window".
  other.save(storage);
  EXPECT_EQ(storage.get("pressel"), R"({"theme":"Dark"})");
  EXPECT_EQ(storage.get("quillet"), other.settings_to_json());
}

// ---- the side-panel reader and the pinned folders

TEST(SidePanelReader, SavedStateAndOlderDockLayouts) {
  struct Case {
    std::string_view text;
    float tools_width, side_width;
    ToolsSide side;
    std::optional<bool> open;
    bool no_inspector;
  };
  const Case cases[] = {
      {R"(7)", 272, 330, ToolsSide::Right, std::nullopt, false},
      {R"({})", 272, 330, ToolsSide::Right, std::nullopt, false},
      {R"({"side_panels":{"version":1,"tools_side":"left","tools_open":true,"tools_width":1000,"side_width":100}})", 520,
       260, ToolsSide::Left, true, false},
      {R"({"side_panels":{"version":1,"tools_side":"Left","tools_width":-5,"side_width":"300"}})", 240, 330,
       ToolsSide::Right, std::nullopt, false},
      {R"({"side_panels":{"version":1.0,"tools_side":"left","tools_width":300},"docking":{}})", 272, 330,
       ToolsSide::Right, std::nullopt, false},
      {R"({"side_panels":{"version":"1","tools_width":300}})", 272, 330, ToolsSide::Right, std::nullopt, false},
      // Tools beside the page area with a fixed first size.
      {R"({"docking":{"layout":{"root":{"Split":{"axis":"Horizontal","size":{"FixedFirst":300},
           "first":{"Tabs":{"panels":["tools"]}},"second":{"Tabs":{"panels":["canvas"]}}}}}}})",
       300, 330, ToolsSide::Right, true, true},
      // Tools and inspector sharing a tab group: both open, default widths.
      {R"({"docking":{"layout":{"root":{"Split":{"axis":"Horizontal","size":{"FixedFirst":300},
           "first":{"Tabs":{"panels":["tools","inspector"]}},"second":{"Stack":{"entries":[{"panel":"canvas"}]}}}}}}})",
       272, 330, ToolsSide::Right, true, false},
      // Floating tools; a hidden inspector on the right.
      {R"({"docking":{"layout":{"root":{"Tabs":{"panels":["canvas"]}},"floating":[{"panels":["tools"]}]},
           "hidden":[["inspector",{"placement":{"Split":"Right"},"size":{"FixedSecond":600}}]]},
           "docking_left_open":false})",
       272, 520, ToolsSide::Right, false, true},
      // No page area in the root: defaults, whatever docking_left_open says.
      {R"({"docking":{"layout":{"root":{"Tabs":{"panels":["tools"]}}}},"docking_left_open":true})", 272, 330,
       ToolsSide::Right, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto state = side_panels::read_state(Json::parse(c.text));
    EXPECT_EQ(state.tools_width, c.tools_width);
    EXPECT_EQ(state.side_width, c.side_width);
    EXPECT_EQ(state.tools_side, c.side);
    EXPECT_EQ(state.tools_open, c.open);
    EXPECT_EQ(state.no_inspector, c.no_inspector);
  }
  // A layout nested past the limit doesn't hold the page area.
  std::string deep = R"({"Tabs":{"panels":["canvas"]}})";
  for (int i = 0; i < 40; ++i) deep = R"({"Split":{"first":)" + deep + "}}";
  const auto state =
      side_panels::read_state(Json::parse(R"({"docking_left_open":true,"docking":{"layout":{"root":)" + deep + "}}}"));
  EXPECT_FALSE(state.tools_open.has_value());
}

TEST(PinnedFolders, NormalisedOrRefused) {
  using file_backstage::normalize_pinned_folder;
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"  /home/me/docs//  ", "/home/me/docs"},
      {"/home\\", "/home"},
      {"\u3000/x\t", "/x"},
      {"/", std::nullopt},
      {"relative/path", std::nullopt},
      {"C:\\", std::nullopt},  // a drive path is not absolute here
      {"", std::nullopt},
      {"   ", std::nullopt},
      {std::string("/a\0b", 4), std::nullopt},
      {"/" + std::string(4095, 'x'), "/" + std::string(4095, 'x')},
      {"/" + std::string(4096, 'x'), std::nullopt},
      {"/" + std::string(4094, 'x') + "\u00e9", "/" + std::string(4094, 'x') + "\u00e9"},  // characters, not bytes
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(normalize_pinned_folder(text), want) << text.substr(0, 40);
}

}  // namespace
