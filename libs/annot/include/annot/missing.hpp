#pragma once
// Appearances drawn for annotations that came without one, for display only:
// the document handed in is never changed, a changed copy comes back. Stamps
// of other programs are drawn from the standard stamp names of PDF.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "annot/annot.hpp"
#include "cos/document.hpp"
#include "cos/object.hpp"

namespace quillet::annot {

// Stream data the cache keeps at most, and the entry count at which it starts over.
inline constexpr uint64_t kMaxCachedAppearanceBytes = 67'108'864;  // 64 MiB
inline constexpr size_t kMaxCachedAppearances = 1'000'000;

// The drawn appearances of one open document, keyed by annotation id, so the
// reopen after every edit does not draw the same annotations again.
struct AppearanceCache {
  std::map<cos::ObjectId, cos::Stream> entries;
  uint64_t cached_bytes = 0;
  uint64_t hits = 0;   // taken from the cache
  uint64_t draws = 0;  // drawn
};

// A stamp name of PDF's standard set with its drawn label and colour.
struct LegacyStampLabel {
  std::string_view name;
  std::string_view label;
  Rgb colour;
};
// The label for a /Name, compared byte for byte; none for any other name.
std::optional<LegacyStampLabel> legacy_stamp_label(std::string_view name);

// A copy of the document with an appearance installed for every annotation
// that lacks one and can be drawn; none when nothing was installed.
std::optional<cos::Document> regenerate_missing_appearances(const cos::Document& doc, AppearanceCache& cache);
std::optional<cos::Document> regenerate_missing_appearances_uncached(const cos::Document& doc);

}  // namespace quillet::annot
