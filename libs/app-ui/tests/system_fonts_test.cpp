// System fallback faces: the Windows candidate files (a fixture folder),
// fontconfig's choices, the probe, the size limits, collections and the
// switch that turns them all off.

#include "app-ui/system_fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

#include <gtest/gtest.h>

#include "font_fixture.hpp"
#include "log/log.hpp"

namespace {

using namespace quillet::ui;
using namespace quillet::ui::system_fonts;
using font_fixture::Env;
namespace fs = std::filesystem;

class CaptureSink final : public quillet::log::Sink {
 public:
  bool enabled(quillet::log::Level, std::string_view) const override { return true; }
  void log(const quillet::log::Record& record) override {
    std::lock_guard lock(mutex);
    lines.push_back(std::string(record.target) + " | " + std::string(record.message));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(lines, {});
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

CaptureSink& capture() {
  static CaptureSink* sink = [] {
    auto* s = new CaptureSink;
    quillet::log::set_sink(s);
    quillet::log::set_max_level(quillet::log::LevelFilter::Trace);
    return s;
  }();
  return *sink;
}

// The family name of face `index` of a file, through FreeType.
std::string family_of(const Face& face) {
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  FT_Face ft = nullptr;
  std::string name;
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(face.bytes->data()),
                         static_cast<FT_Long>(face.bytes->size()), face.index, &ft) == 0) {
    name = ft->family_name ? ft->family_name : "";
    FT_Done_Face(ft);
  }
  FT_Done_FreeType(library);
  return name;
}

class SystemFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!font_fixture::have_system_fonts()) GTEST_SKIP() << "fonts-noto-core, fonts-noto-cjk or fonts-liberation2 missing";
  }
};

TEST(SystemFontsFolder, WindowsFolderFromTheEnvironment) {
  struct Case {
    std::optional<std::string> windir, system_root;
    fs::path expected;
    bool windows;
  };
  const Case cases[] = {
      {"/w", "/s", fs::path("/w") / "Fonts", true},
      {std::nullopt, "/s", fs::path("/s") / "Fonts", true},
      // An empty WINDIR is used as it is: a folder relative to the working one.
      {"", "/s", fs::path("") / "Fonts", true},
      {std::nullopt, std::nullopt, fs::path("C:\\Windows") / "Fonts", false},
  };
  for (const Case& c : cases) {
    Env env{{"WINDIR", c.windir}, {"SystemRoot", c.system_root}};
    EXPECT_EQ(fonts_dir(), c.expected) << c.windir.value_or("(unset)");
    EXPECT_EQ(windows_mode(), c.windows);
  }
}

TEST(SystemFontsFolder, VariantOfTheInterfaceLanguage) {
  EXPECT_EQ(fallback_variant_for("zh-hans"), FallbackVariant::SimplifiedChinese);
  EXPECT_EQ(fallback_variant_for("ZH-Hant"), FallbackVariant::TraditionalChinese);
  for (std::string_view other : {"en", "vi", "ar", "zh", "zh-hans-x", "ja"}) {
    EXPECT_EQ(fallback_variant_for(other), FallbackVariant::Default) << other;
  }
}

TEST(SystemFontsFolder, SlotTable) {
  ASSERT_EQ(script_slots().size(), 6u);
  const char32_t probes[] = {0x0915, 0x0C15, 0x0D9A, 0x0B95, 0x05D0, 0xD7A3};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(script_slots()[i].probe, probes[i]);
    EXPECT_EQ(script_slots()[i].limit, 32u * 1024 * 1024);
  }
  EXPECT_EQ(script_slots()[0].face_name, "system-devanagari-fallback");
  EXPECT_EQ(script_slots()[0].candidates.front(), "Nirmala.ttf");
  EXPECT_EQ(script_slots()[1].candidates.front(), "Nirmala.ttc");
  EXPECT_EQ(language_slot(FallbackVariant::SimplifiedChinese).limit, 96u * 1024 * 1024);
  EXPECT_EQ(language_slot(FallbackVariant::TraditionalChinese).candidates.front(), "msjh.ttc");
  EXPECT_EQ(language_slot(FallbackVariant::Default).probe, U'\u0627');
}

TEST_F(SystemFonts, WindowsCandidatesInOrder) {
  font_fixture::WindowsFolder folder;
  Env env{{"WINDIR", folder.dir.path().string()}, {"QUILLET_SYSTEM_FONTS", std::nullopt}};
  capture().take();

  struct Case {
    const Slot* slot;
    std::optional<std::string> file;  // nothing: the slot stays empty
  };
  const Case cases[] = {
      {&script_slots()[0], "Nirmala.ttf"},
      // "Nirmala.ttc" is a folder and "Nirmala.ttf" lacks the Telugu probe.
      {&script_slots()[1], "gautami.ttf"},
      {&script_slots()[2], std::nullopt},
      {&script_slots()[3], std::nullopt},
      // "segoeui.ttf" is no font; Liberation Sans has Hebrew.
      {&script_slots()[4], "arial.ttf"},
      {&script_slots()[5], std::nullopt},
      {&language_slot(FallbackVariant::Default), "tahoma.ttf"},
      {&language_slot(FallbackVariant::SimplifiedChinese), std::nullopt},
  };
  for (const Case& c : cases) {
    const FaceHandle face = resolve_slot(*c.slot);
    if (!c.file) {
      EXPECT_EQ(face, nullptr) << c.slot->face_name;
      continue;
    }
    ASSERT_NE(face, nullptr) << c.slot->face_name;
    EXPECT_EQ(face->path, folder.fonts() / *c.file);
    EXPECT_EQ(face->index, 0u);
  }
  // One record per face taken, and none for the candidates passed over.
  const auto lines = capture().take();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "quillet_app_ui::system_fonts | interface font fallback: " +
                          (folder.fonts() / "Nirmala.ttf").string() + " (face 0)");
}

TEST_F(SystemFonts, SwitchedOffOnlyByExactlyZero) {
  font_fixture::WindowsFolder folder;
  const Slot& arabic = language_slot(FallbackVariant::Default);
  for (auto [value, on] : {std::pair<std::optional<std::string>, bool>{"0", false},
                           {"00", true},
                           {"false", true},
                           {"", true},
                           {std::nullopt, true}}) {
    Env env{{"WINDIR", folder.dir.path().string()}, {"QUILLET_SYSTEM_FONTS", value}};
    EXPECT_EQ(fallbacks_disabled(), !on) << value.value_or("(unset)");
    EXPECT_EQ(resolve_slot(arabic) != nullptr, on) << value.value_or("(unset)");
  }
  // Off also without a Windows folder: fontconfig is not asked.
  Env env{{"WINDIR", std::nullopt}, {"SystemRoot", std::nullopt}, {"QUILLET_SYSTEM_FONTS", "0"}};
  for (const Slot& slot : script_slots()) EXPECT_EQ(resolve_slot(slot), nullptr);
}

TEST_F(SystemFonts, SizeLimitIsInclusive) {
  const auto size = fs::file_size(font_fixture::kNotoArabic);
  EXPECT_TRUE(load_face_for_char(font_fixture::kNotoArabic, U'\u0627', size));
  EXPECT_FALSE(load_face_for_char(font_fixture::kNotoArabic, U'\u0627', size - 1));
  // The probe decides: an Arabic face for a Hebrew letter is no face.
  EXPECT_FALSE(load_face_for_char(font_fixture::kNotoArabic, U'\u05D0', size));
  EXPECT_FALSE(load_face_for_char(font_fixture::kNoto, U'\u0627', kScriptFaceLimit));
  EXPECT_FALSE(load_face_for_char(font_fixture::kNoto / "no-such-font.ttf", U'\u0627', kScriptFaceLimit));
}

TEST_F(SystemFonts, CollectionsLookAtTheirFirstSixteenFaces) {
  const std::string latin = quillet::testsupport::read_bytes(font_fixture::kLiberationSans);
  const std::string arabic = quillet::testsupport::read_bytes(font_fixture::kNotoArabic);
  quillet::testsupport::TempDir dir;
  auto make = [&](size_t covering_index) {
    std::vector<const std::string*> members(covering_index, &latin);
    members.push_back(&arabic);
    const fs::path path = dir / ("c" + std::to_string(covering_index) + ".ttc");
    quillet::testsupport::write_file(path, font_fixture::collection(members));
    return path;
  };
  auto third = load_face_for_char(make(2), U'\u0627', kScriptFaceLimit);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->index, 2u);
  auto sixteenth = load_face_for_char(make(15), U'\u0627', kScriptFaceLimit);
  ASSERT_TRUE(sixteenth);
  EXPECT_EQ(sixteenth->index, 15u);
  EXPECT_FALSE(load_face_for_char(make(16), U'\u0627', kScriptFaceLimit));
}

TEST_F(SystemFonts, FontconfigChoosesByProbeAndLanguage) {
  Env env{{"WINDIR", std::nullopt}, {"SystemRoot", std::nullopt}, {"QUILLET_SYSTEM_FONTS", std::nullopt}};
  for (const Slot& slot : script_slots()) {
    const FaceHandle face = resolve_slot(slot);
    ASSERT_NE(face, nullptr) << slot.face_name;
    EXPECT_TRUE(load_face_for_char(face->path, slot.probe, slot.limit)) << face->path;
  }
  const FaceHandle arabic = resolve_slot(language_slot(FallbackVariant::Default));
  ASSERT_NE(arabic, nullptr);
  EXPECT_TRUE(load_face_for_char(arabic->path, U'\u0627', kScriptFaceLimit));
  // One collection holds both Chinese faces: each language gets its own.
  const FaceHandle simplified = resolve_slot(language_slot(FallbackVariant::SimplifiedChinese));
  const FaceHandle traditional = resolve_slot(language_slot(FallbackVariant::TraditionalChinese));
  ASSERT_NE(simplified, nullptr);
  ASSERT_NE(traditional, nullptr);
  EXPECT_EQ(family_of(*simplified), "Noto Sans CJK SC");
  EXPECT_EQ(family_of(*traditional), "Noto Sans CJK TC");
  EXPECT_NE(family_of(*resolve_slot(script_slots()[5])).find("KR"), std::string::npos);
}

TEST_F(SystemFonts, ArialThroughFontconfig) {
  EXPECT_EQ(fontconfig_family_file("Arial"), font_fixture::kLiberationSans);
  // A family nobody has gets no stand-in.
  EXPECT_FALSE(fontconfig_family_file("Quillet No Such Family"));
}

TEST_F(SystemFonts, KeptSlotsAreSharedAndResolvedOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Env env{{"WINDIR", std::nullopt}, {"SystemRoot", std::nullopt}, {"QUILLET_SYSTEM_FONTS", std::nullopt}};
  const auto check = []() -> std::string {
    const FaceHandle first = language_fallback(FallbackVariant::Default);
    if (first == nullptr) return "no Arabic face";
    // Later changes of the environment leave a resolved slot as it is, and
    // every call shares the kept face.
    Env off{{"QUILLET_SYSTEM_FONTS", "0"}};
    if (language_fallback(FallbackVariant::Default) != first) return "the Arabic slot was resolved again";
    // A variant not asked for yet is resolved now, under the new setting.
    if (language_fallback(FallbackVariant::SimplifiedChinese) != nullptr) return "Chinese resolved early";
    return {};
  };
  EXPECT_IN_FRESH_PROCESS(check);
}

}  // namespace
