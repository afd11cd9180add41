#include <gtest/gtest.h>

#include <set>
#include <string>

#include "annot/appearance.hpp"
#include "appearance_support.hpp"

namespace quillet::annot::appearance {
namespace {

using test_support::pdf_dict;

constexpr const char* kPrefix = "1 0.82 0 rg\n0.25 0.25 0.25 RG 0.8 w 1 j 1 J\n";

TEST(AppearanceIcons, NoteIconsByName) {
  const Rgb yellow{1, 0.82, 0};
  const std::string comment = note_icon("Comment", yellow);
  EXPECT_EQ(comment.substr(0, std::string(kPrefix).size() + 9), std::string(kPrefix) + "3 18.5 m ");
  EXPECT_EQ(note_icon("comment", yellow), note_icon("Note", yellow));
  EXPECT_EQ(note_icon("Whatever", yellow), note_icon("Note", yellow));
  EXPECT_EQ(note_icon("Note", yellow),
            std::string(kPrefix) +
                "3 19 m 13 19 l 17 15 l 17 1 l 3 1 l h B\n13 19 m 13 15 l 17 15 l S\n"
                "5.5 12 m 14.5 12 l 5.5 9 m 14.5 9 l 5.5 6 m 11.5 6 l S\n");
  EXPECT_EQ(note_icon("Star", yellow),
            std::string(kPrefix) +
                "10 19 m 7.708 12.655 l 0.965 12.436 l 6.291 8.295 l 4.416 1.814 l 10 5.6 l 15.584 1.814 l "
                "13.709 8.295 l 19.035 12.436 l 12.292 12.655 l h B\n");
  EXPECT_EQ(note_icon("Key", yellow).substr(std::string(kPrefix).size(), 40),
            "10 10 m 10 12.485 7.985 14.5 5.5 14.5 c ");
  EXPECT_EQ(note_icon("Circle", yellow), std::string(kPrefix) + circle_path(10, 8.5) + circle_path(10, 5) + "B*\n");
  // Every name of the list draws its own icon.
  const char* names[] = {"Comment", "Note",  "Help",       "Insert", "Key",        "NewParagraph", "Paragraph",
                         "Check",   "Circle", "Cross",     "CrossHairs", "Star", "RightArrow", "UpArrow"};
  std::set<std::string> seen;
  for (const char* n : names) seen.insert(note_icon(n, yellow));
  EXPECT_EQ(seen.size(), 14u);
}

TEST(AppearanceIcons, AttachmentIconsByName) {
  const Rgb blue{0, 0.47, 0.84};
  EXPECT_EQ(attachment_icon("Paperclip", blue),
            "0 0.47 0.84 rg\n0 0.47 0.84 RG\n1.2 w 1 j 1 J\n"
            "8 4 m 8 15 l 8 18 13 18 13 15 c 13 6 l 13 3 10 3 10 6 c 10 14 l S\n");
  EXPECT_EQ(attachment_icon("graph", blue), attachment_icon("PushPin", blue));
  EXPECT_NE(attachment_icon("Graph", blue), attachment_icon("PushPin", blue));
  EXPECT_NE(attachment_icon("Tag", blue), attachment_icon("PushPin", blue));
}

TEST(AppearanceCaret, BoxInsetsAndPilcrow) {
  const Box rect{0, 0, 20, 10};
  EXPECT_EQ(caret_shape(pdf_dict("<< >>"), rect), (CaretShape{rect, std::nullopt}));
  EXPECT_EQ(caret_shape(pdf_dict("<< /RD [2 2 2 2] >>"), rect).box, (Box{2, 2, 18, 8}));
  EXPECT_EQ(caret_shape(pdf_dict("<< /RD [1 2 3 4] >>"), rect).box, (Box{1, 4, 17, 8}));
  EXPECT_EQ(caret_shape(pdf_dict("<< /RD [2 2 -1 2] >>"), rect).box, rect);
  EXPECT_EQ(caret_shape(pdf_dict("<< /RD [15 0 15 0] >>"), rect).box, rect);
  EXPECT_EQ(caret_shape(pdf_dict("<< /Sy /S >>"), rect).pilcrow, std::nullopt);

  const CaretShape p = caret_shape(pdf_dict("<< /Sy /P >>"), rect);
  EXPECT_NEAR(p.box[2], 16.178, 1e-9);
  ASSERT_TRUE(p.pilcrow);
  EXPECT_NEAR(p.pilcrow->x, 16.778, 1e-9);
  EXPECT_NEAR(p.pilcrow->y, 1.08, 1e-9);
  EXPECT_NEAR(p.pilcrow->size, 6, 1e-9);

  // Too narrow: half the box goes, and the pilcrow shrinks into what is left.
  const CaretShape narrow = caret_shape(pdf_dict("<< /Sy /P >>"), {0, 0, 2, 10});
  EXPECT_NEAR(narrow.box[2], 1, 1e-9);
  ASSERT_TRUE(narrow.pilcrow);
  EXPECT_NEAR(narrow.pilcrow->size, 6 * 1 / 3.822, 1e-9);
  EXPECT_NEAR(narrow.pilcrow->x, 1 + 0.6 / 3.822, 1e-9);
}

}  // namespace
}  // namespace quillet::annot::appearance
