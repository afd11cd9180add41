#pragma once
// Page labels: the catalog's PageLabels number tree read as a flat list of
// ranges, label numbers written in their styles, and the Number pages edit
// with the writer that stores a list of ranges as a new one-node tree.
//
// The reader survives hostile files: every quantity it touches has a limit,
// and passing one ends the read with a message.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.hpp"
#include "organize/organize.hpp"

namespace quillet::organize {

enum class PageLabelStyle : uint8_t {
  Decimal = 0,       // D
  UpperRoman = 1,    // R
  LowerRoman = 2,    // r
  UpperLetters = 3,  // A
  LowerLetters = 4,  // a
  None = 5,          // no S: the label is the prefix alone
};

struct PageLabelRange {
  std::string prefix;  // UTF-8, at most kMaxLabelPrefixBytes
  uint64_t start_page = 0;
  uint32_t first_number = 1;
  PageLabelStyle style = PageLabelStyle::Decimal;
  friend bool operator==(const PageLabelRange&, const PageLabelRange&) = default;
};

// Limits of one read.
inline constexpr uint64_t kLabelEntryAllowance = 200000;
inline constexpr uint64_t kLabelPrefixAllowance = 4194304;  // 4 MiB of decoded prefixes
inline constexpr uint32_t kLabelMaxDepth = 32;
inline constexpr size_t kLabelMaxReferenceChain = 32;
inline constexpr size_t kLabelMaxRawPrefixBytes = 2050;
// Limits of a label, read or written.
inline constexpr size_t kMaxLabelPrefixBytes = 1024;
inline constexpr size_t kMaxLabelBytes = 1024;
// A stored list has fewer ranges than this.
inline constexpr size_t kMaxLabelRanges = 200000;

// Every page-label failure begins with this.
inline constexpr std::string_view kPageLabelsFailed = "Page labels could not be processed: ";

// The ranges sorted by start page, one per start page; empty when the
// document has no labels.
Result<std::vector<PageLabelRange>> page_label_ranges(const cos::Document& doc);

// The numeric part of a label within `limit` bytes.
Result<std::string> format_label_number(PageLabelStyle style, uint32_t number, uint64_t limit);
// format_label_number within 1024 bytes, or the decimal digits when it fails.
std::string label_number_text(PageLabelStyle style, uint32_t number);
// The label number of a page within a range.
Result<uint32_t> page_label_number(const PageLabelRange& range, uint64_t page);

// The last range starting at or before the page (ranges sorted by start
// page), or the default range {"", 0, 1, Decimal}.
PageLabelRange label_range_at(std::span<const PageLabelRange> ranges, uint64_t page);

// Number pages: gives pages first..last (0-based, inclusive) a style, prefix
// and first number (0 taken as 1); the pages after keep their labels.
Result<void> set_page_labels(cos::Document& doc, uint64_t first_page, uint64_t last_page, PageLabelStyle style,
                             std::string_view prefix, uint32_t first_number);
// Stores the ranges (any order) as the catalog's PageLabels; an empty list
// removes it.
Result<void> write_page_labels(cos::Document& doc, std::vector<PageLabelRange> ranges);
// Every label the ranges (sorted) give a document of page_count pages fits.
Result<void> check_label_lengths(std::span<const PageLabelRange> ranges, uint64_t page_count);

}  // namespace quillet::organize
