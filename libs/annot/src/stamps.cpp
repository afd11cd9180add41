#include "annot/stamps.hpp"

#include <algorithm>

#include "fonts/winansi.hpp"

namespace quillet::annot {

namespace {

constexpr std::array<double, 3> kGreen{0.13, 0.55, 0.13};
constexpr std::array<double, 3> kRed{0.8, 0.1, 0.1};
constexpr std::array<double, 3> kBlue{0.1, 0.3, 0.7};
constexpr std::array<double, 3> kOrange{0.85, 0.35, 0.05};

struct StampRow {
  std::string_view name;
  std::string_view label;
  std::array<double, 3> colour;
};

constexpr StampRow kStamps[StandardStamp::kCount] = {
    {"Approved", "APPROVED", kGreen},
    {"QLCompleted", "COMPLETED", kGreen},
    {"Confidential", "CONFIDENTIAL", kRed},
    {"Draft", "DRAFT", kBlue},
    {"Final", "FINAL", kGreen},
    {"ForComment", "FOR COMMENT", kBlue},
    {"ForPublicRelease", "FOR PUBLIC RELEASE", kBlue},
    {"QLInformationOnly", "INFORMATION ONLY", kBlue},
    {"NotApproved", "NOT APPROVED", kRed},
    {"NotForPublicRelease", "NOT FOR PUBLIC RELEASE", kRed},
    {"QLPreliminaryResults", "PRELIMINARY RESULTS", kBlue},
    {"QLVoid", "VOID", kRed},
    {"QLAccepted", "ACCEPTED", kGreen},
    {"QLInitialHere", "INITIAL HERE", kOrange},
    {"QLRejected", "REJECTED", kRed},
    {"QLSignHere", "SIGN HERE", kOrange},
    {"QLWitness", "WITNESS", kOrange},
    {"QLDynApproved", "APPROVED", kGreen},
    {"QLDynConfidential", "CONFIDENTIAL", kRed},
    {"QLDynReceived", "RECEIVED", kGreen},
    {"QLDynReviewed", "REVIEWED", kGreen},
    {"QLDynRevised", "REVISED", kBlue},
};

// Label size, width factor, margins and minimum width of a new stamp.
constexpr double kLabelSize = 16;
constexpr double kLabelWidthFactor = 1.12;
constexpr double kSideMargins = 24;
constexpr double kTagPoint = 14;
constexpr double kMinWidth = 80;
constexpr double kHeight = 30;
constexpr double kDynamicHeight = 42;

const StampRow& row(uint8_t stamp) { return kStamps[stamp < StandardStamp::kCount ? stamp : 0]; }

}  // namespace

std::string_view StandardStamp::name(uint8_t stamp) { return row(stamp).name; }
std::string_view StandardStamp::label(uint8_t stamp) { return row(stamp).label; }
std::array<double, 3> StandardStamp::colour(uint8_t stamp) { return row(stamp).colour; }

uint8_t StandardStamp::from_name(std::string_view name) {
  for (uint8_t i = 0; i < kCount; ++i)
    if (kStamps[i].name == name) return i;
  return kNone;
}

StandardStamp::Size StandardStamp::default_size(uint8_t stamp) {
  double width = fonts::helvetica_width(label(stamp), kLabelSize) * kLabelWidthFactor + kSideMargins;
  if (is_sign_here(stamp)) width += kTagPoint;
  return Size{std::max(width, kMinWidth), is_dynamic(stamp) ? kDynamicHeight : kHeight};
}

}  // namespace quillet::annot
