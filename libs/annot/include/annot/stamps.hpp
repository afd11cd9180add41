#pragma once
// The program's 22 standard stamps: their names, labels, colours, groups and
// the size a new one gets.

#include <array>
#include <cstdint>
#include <string_view>

namespace quillet::annot {

// A stamp index, 0 to 21; kNone (255) where a parsed name matched nothing.
struct StandardStamp {
  enum Value : uint8_t {
    Approved = 0,
    Completed = 1,
    Confidential = 2,
    Draft = 3,
    Final = 4,
    ForComment = 5,
    ForPublicRelease = 6,
    InformationOnly = 7,
    NotApproved = 8,
    NotForPublicRelease = 9,
    PreliminaryResults = 10,
    Void = 11,
    Accepted = 12,
    InitialHere = 13,
    Rejected = 14,
    SignHere = 15,
    Witness = 16,
    DynApproved = 17,
    DynConfidential = 18,
    DynReceived = 19,
    DynReviewed = 20,
    DynRevised = 21,
  };
  static constexpr uint8_t kCount = 22;
  static constexpr uint8_t kNone = 255;

  struct Size {
    double width = 0, height = 0;
  };

  // The /Name of the stamp ("Approved", "QLCompleted", ...); an index past
  // the table gives the first stamp's.
  static std::string_view name(uint8_t stamp);
  // The stamp whose /Name is exactly these bytes, or kNone.
  static uint8_t from_name(std::string_view name);
  // The upper-case label drawn on the stamp.
  static std::string_view label(uint8_t stamp);
  // The table colour, used unless the annotation's C overrides it.
  static std::array<double, 3> colour(uint8_t stamp);
  // Width and height of a new stamp: the label's Helvetica width at 16 points
  // times 1.12 plus 24 (plus 14 for the sign-here tags), at least 80 wide;
  // 42 high for the dynamic stamps, else 30.
  static Size default_size(uint8_t stamp);
  // The white label on a filled tag shape (12 to 16).
  static bool is_sign_here(uint8_t stamp) { return stamp >= SignHereFirst && stamp <= SignHereLast; }
  // Taller, with a "By" line under the label (17 to 21).
  static bool is_dynamic(uint8_t stamp) { return stamp >= DynamicFirst && stamp < kCount; }

 private:
  static constexpr uint8_t SignHereFirst = 12, SignHereLast = 16, DynamicFirst = 17;
};

}  // namespace quillet::annot
