// The program's callbacks inside the interpreter: the font resolver, the
// warning sink, the cancel flag and the text of a caught crash.

#include <gtest/gtest.h>

#include <stdexcept>

#include "interpreter/callbacks.hpp"

namespace quillet::interpreter {
namespace {

// The default resolver of these tests answers with the face index 99.
FontResolver resolver_with_japanese_face() {
  auto face = std::make_shared<const std::string>("japanese face");
  return FontResolver(
      [](const FontQuery&) -> FontAnswer {
        return FontFile{nullptr, 99};
      },
      [face] { return std::vector<SharedBytes>{face}; });
}

TEST(FontResolver, JapaneseFallbackPolicy) {
  const FontResolver resolver = resolver_with_japanese_face();
  struct Case {
    std::optional<std::string> name;
    std::optional<CharacterCollection> collection;
    bool serif;
    bool japanese_face;
  };
  const std::vector<Case> cases = {
      {"RyuminPro-Light", CharacterCollection::Japan1, false, true},
      {"MS-MINCHO", CharacterCollection::Japan1, false, true},
      {"GothicMinGoth", CharacterCollection::Japan1, false, true},  // "min" is tested first
      {"KozGoPr6N", CharacterCollection::Japan1, true, false},      // "kozgo"
      {"HiraKakuPro", CharacterCollection::Japan1, true, false},    // "kaku"
      {"MaruFolk", CharacterCollection::Japan1, true, false},       // "maru"
      {"Plain", CharacterCollection::Japan1, true, true},           // no hint: the serif flag
      {"Plain", CharacterCollection::Japan1, false, false},
      {std::nullopt, CharacterCollection::Japan1, true, true},
      {std::nullopt, CharacterCollection::Japan1, false, false},
      {"Ryumin", CharacterCollection::Korea1, true, false},  // other collections are forwarded
      {"Ryumin", std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    FontQuery q;
    q.postscript_name = c.name;
    q.collection = c.collection;
    q.serif = c.serif;
    const FontAnswer a = resolve_font(resolver, q);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->face_index, c.japanese_face ? 0u : 99u) << c.name.value_or("(none)");
    if (c.japanese_face) {
      EXPECT_EQ(*a->data, "japanese face");
    }
  }
  FontQuery standard;
  standard.kind = FontQuery::Kind::Standard;
  standard.postscript_name = "Mincho";
  standard.collection = CharacterCollection::Japan1;
  EXPECT_EQ(resolve_font(resolver, standard)->face_index, 99u);
}

TEST(FontResolver, EmptyJapaneseListForwardsEverything) {
  EXPECT_TRUE(builtin_japanese_faces().empty());
  const FontResolver resolver([](const FontQuery&) -> FontAnswer { return FontFile{nullptr, 99}; });
  FontQuery q;
  q.postscript_name = "Ryumin";
  q.collection = CharacterCollection::Japan1;
  EXPECT_EQ(resolve_font(resolver, q)->face_index, 99u);
  EXPECT_FALSE(resolve_font(FontResolver(), q).has_value());
}

TEST(WarningList, CodesOnceInOrderOfFirstReport) {
  WarningList list;
  collect_warning(list, 0);
  collect_warning(list, 1);
  EXPECT_TRUE(list.snapshot().empty());
  for (uint8_t v : {2, 5, 2, 3}) collect_warning(list, v);
  EXPECT_EQ(list.take(), (std::vector<uint8_t>{0, 1}));
  EXPECT_TRUE(list.take().empty());
  collect_warning(list, 7);
  collect_warning(list, 2);
  EXPECT_EQ(list.take(), (std::vector<uint8_t>{1, 0}));
}

TEST(CancelFlag, RaisesTheAttachedAbortWord) {
  CancelFlag flag;
  int word = 0;
  flag.attach(&word);
  EXPECT_FALSE(flag.is_set());
  flag.set();
  EXPECT_TRUE(flag.is_set());
  EXPECT_EQ(word, 1);
  flag.detach();
  int later = 0;
  flag.attach(&later);  // a flag set earlier aborts the next run at once
  EXPECT_EQ(later, 1);
  flag.detach();
}

TEST(PanicMessage, TextOfTheCaughtCrash) {
  EXPECT_EQ(panic_message(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
  EXPECT_EQ(panic_message(std::make_exception_ptr(std::string("text"))), "text");
  EXPECT_EQ(panic_message(std::make_exception_ptr(42)), "unknown panic");
  EXPECT_EQ(panic_message(nullptr), "unknown panic");
}

}  // namespace
}  // namespace quillet::interpreter
