// Page transitions and display times.

#include <gtest/gtest.h>

#include <cmath>

#include "organize/pages.hpp"
#include "organize/transitions.hpp"
#include "pages_fixture.hpp"

namespace quillet::organize {
namespace {

using cos::Dictionary;
using cos::Object;
using namespace testing;

Transition style(const char* name) {
  Transition t;
  t.style = name;
  return t;
}

Dictionary trans_of(const cos::Document& doc, uint64_t index) {
  const Dictionary page = object_dict(doc, (*collect_pages(doc))[index].id.num);
  const Object* trans = page.get("Trans");
  return trans && trans->as_dict() ? *trans->as_dict() : Dictionary();
}

TEST(SetTransitions, WritesOnlyWhatDiffersFromTheDefaults) {
  Transition wipe = style("Wipe");
  wipe.direction = 270;
  Transition fly = style("Fly");
  Transition fly_opaque = style("Fly");
  fly_opaque.opaque = true;
  fly_opaque.fly_scale = 0.5;
  Transition split = style("Split");
  split.horizontal = false;
  split.inward = false;
  Transition blinds = style("Blinds");
  blinds.horizontal = false;
  blinds.inward = false;
  Transition push = style("Push");
  push.direction = 0;
  Transition fade = style("Fade");
  fade.duration = 0.1f;
  fade.direction = 90;

  const struct {
    Transition transition;
    std::vector<Dictionary::Entry> expected;
  } cases[] = {
      {wipe, {{"S", Object::name("Wipe")}, {"Di", Object::integer(270)}}},
      {fly, {{"S", Object::name("Fly")}, {"Di", Object::name("None")}}},
      {fly_opaque,
       {{"S", Object::name("Fly")}, {"Di", Object::name("None")}, {"SS", Object::real(0.5)}, {"B", Object::boolean(true)}}},
      {split, {{"S", Object::name("Split")}, {"Dm", Object::name("V")}, {"M", Object::name("O")}}},
      {blinds, {{"S", Object::name("Blinds")}, {"Dm", Object::name("V")}}},
      {push, {{"S", Object::name("Push")}}},
      {fade, {{"S", Object::name("Fade")}, {"D", Object::real(static_cast<double>(0.1f))}}},
  };
  for (const auto& c : cases) {
    cos::Document doc = flat_document(2);
    ASSERT_TRUE(set_transitions(doc, std::vector<uint64_t>{1}, c.transition, std::nullopt));
    Dictionary expected = dict({{"Type", Object::name("Trans")}});
    for (const auto& [key, value] : c.expected) expected.insert(key, value);
    EXPECT_EQ(trans_of(doc, 1), expected) << c.transition.style;
    EXPECT_TRUE(trans_of(doc, 0).empty());
  }
}

TEST(SetTransitions, DisplayTimeAndRemoval) {
  cos::Document doc = flat_document(2);
  ASSERT_TRUE(set_transitions(doc, std::vector<uint64_t>{0, 1}, style("R"), 2.5f));
  const uint32_t page = collect_pages(doc)->front().id.num;
  EXPECT_EQ(*object_dict(doc, page).get("Dur"), Object::real(2.5));
  // Each page holds its own direct copy.
  EXPECT_TRUE(object_dict(doc, page).get("Trans")->is_dict());

  ASSERT_TRUE(set_transitions(doc, std::vector<uint64_t>{0}, std::nullopt, std::nullopt));
  EXPECT_FALSE(object_dict(doc, page).contains("Trans"));
  EXPECT_FALSE(object_dict(doc, page).contains("Dur"));
  EXPECT_FALSE(trans_of(doc, 1).empty());
}

TEST(SetTransitions, ValueChecksComeFirst) {
  Transition lower = style("wipe");
  Transition negative = style("R");
  negative.duration = -1;
  Transition diagonal = style("Wipe");
  diagonal.direction = 45;
  Transition zero_scale = style("Wipe");
  zero_scale.fly_scale = 0;
  const struct {
    std::optional<Transition> transition;
    std::optional<float> display;
    std::vector<uint64_t> pages;
    const char* message;
  } cases[] = {
      {lower, {}, {0},
       "unknown transition style \"wipe\"; one of Split, Blinds, Box, Wipe, Dissolve, Glitter, R, Fly, Push, Cover, "
       "Uncover, Fade"},
      {negative, {}, {0}, "the transition duration must be zero or more seconds"},
      {diagonal, {}, {0}, "the direction must be one of [0, 90, 180, 270, 315] degrees"},
      {zero_scale, {}, {0}, "the Fly scale must be more than zero"},
      {std::nullopt, NAN, {0}, "the display time must be zero or more seconds"},
      {std::nullopt, 1.0f, {0, 2}, "page 3 does not exist"},
  };
  for (const auto& c : cases) {
    cos::Document doc = flat_document(2);
    const auto before = overlay(doc);
    auto result = set_transitions(doc, c.pages, c.transition, c.display);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_EQ(overlay(doc), before);
  }
  cos::Document doc = flat_document(1);
  Transition any = style("Box");
  any.direction = 315;
  EXPECT_TRUE(set_transitions(doc, {}, any, std::nullopt));
}

}  // namespace
}  // namespace quillet::organize
