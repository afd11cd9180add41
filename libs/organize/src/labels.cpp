// Page labels: the bounded reader of the number tree, label numbers, and the
// Number pages edit with its writer.

#include "organize/labels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "cos/page_labels.hpp"
#include "cos/text.hpp"
#include "organize/pages.hpp"

namespace quillet::organize {
namespace {

constexpr uint64_t kMaxNumber = std::numeric_limits<uint32_t>::max();

Error labels_failed(std::string_view detail) {
  return Error::message(std::string(kPageLabelsFailed) + std::string(detail));
}

// One read of the tree: its allowances, visited nodes and output.
struct LabelReader {
  const cos::Document& doc;
  uint64_t entries = kLabelEntryAllowance;
  uint64_t prefix_bytes = kLabelPrefixAllowance;
  std::set<cos::ObjectId> visited;
  std::vector<PageLabelRange> out;

  explicit LabelReader(const cos::Document& d) : doc(d) {}

  // A value, followed through a chain of at most 32 references.
  Result<cos::ObjectRef> resolve_chain(const cos::Object& value) {
    auto id = value.as_reference();
    if (!id) return std::make_shared<const cos::Object>(value);
    std::set<cos::ObjectId> chain{*id};
    cos::ObjectRef loaded = doc.get_object(id->num);
    while (loaded && loaded->is_reference()) {
      const cos::ObjectId next = *loaded->as_reference();
      if (chain.size() >= kLabelMaxReferenceChain || chain.contains(next)) {
        return fail(labels_failed("a number tree reference is cyclic or too deeply nested"));
      }
      chain.insert(next);
      loaded = doc.get_object(next.num);
    }
    if (!loaded) return std::make_shared<const cos::Object>();
    return loaded;
  }

  Result<void> visit(const cos::Object& value, uint32_t depth) {
    if (entries == 0) return fail(labels_failed("the number tree has too many entries"));
    --entries;
    if (depth > kLabelMaxDepth) return fail(labels_failed("the number tree is too deep"));
    if (auto id = value.as_reference()) {
      if (!visited.insert(*id).second) {
        return fail(labels_failed("the number tree repeats a node or contains a cycle"));
      }
    }
    auto node_object = resolve_chain(value);
    if (!node_object) return fail(node_object.error());
    const cos::Dictionary* node = (*node_object)->dict_or_stream_dict();
    if (!node) return {};
    if (const cos::Object* nums = node->get("Nums")) {
      auto array = resolve_chain(*nums);
      if (!array) return fail(array.error());
      if (const cos::Array* a = (*array)->as_array()) {
        if (auto read = read_nums(*a); !read) return read;
      }
    }
    if (const cos::Object* kids = node->get("Kids")) {
      auto array = resolve_chain(*kids);
      if (!array) return fail(array.error());
      if (const cos::Array* a = (*array)->as_array()) {
        const uint64_t n = a->size();
        if (entries < n) return fail(labels_failed("the number tree has too many entries"));
        entries -= n;
        if (n > 0 && depth == kLabelMaxDepth) return fail(labels_failed("the number tree is too deep"));
        for (const cos::Object& kid : *a) {
          if (auto visited_kid = visit(kid, depth + 1); !visited_kid) return visited_kid;
        }
      }
    }
    return {};
  }

  Result<void> read_nums(const cos::Array& nums) {
    const uint64_t n = nums.size();
    const uint64_t charge = n - n / 2;
    if (entries < charge) return fail(labels_failed("the number tree has too many entries"));
    entries -= charge;
    for (size_t i = 0; i + 1 < nums.size(); i += 2) {
      std::optional<int64_t> key = whole_number(nums[i]);
      if (!key || *key < 0) continue;
      auto value = resolve_chain(nums[i + 1]);
      if (!value) return fail(value.error());
      const cos::Dictionary* label = (*value)->dict_or_stream_dict();
      if (!label) continue;
      if (auto read = read_label(*label, static_cast<uint64_t>(*key)); !read) return read;
    }
    return {};
  }

  Result<void> read_label(const cos::Dictionary& label, uint64_t start_page) {
    PageLabelRange range;
    range.start_page = start_page;
    if (const cos::Object* p = label.get("P")) {
      auto resolved = resolve_chain(*p);
      if (!resolved) return fail(resolved.error());
      if (const cos::String* s = (*resolved)->as_string()) {
        if (s->bytes.size() > kLabelMaxRawPrefixBytes) return fail(labels_failed("a raw prefix exceeds 2050 bytes"));
        range.prefix = cos::decode_text_string(s->bytes);
      }
    }
    if (range.prefix.size() > kMaxLabelPrefixBytes) {
      return fail(labels_failed("a decoded prefix exceeds 1024 UTF-8 bytes"));
    }
    if (prefix_bytes < range.prefix.size()) return fail(labels_failed("decoded prefixes exceed 4 MiB in total"));
    prefix_bytes -= range.prefix.size();
    range.style = PageLabelStyle::None;
    if (const cos::Object* s = label.get("S")) {
      if (auto name = s->as_name(); name && name->size() == 1) {
        switch ((*name)[0]) {
          case 'D': range.style = PageLabelStyle::Decimal; break;
          case 'R': range.style = PageLabelStyle::UpperRoman; break;
          case 'r': range.style = PageLabelStyle::LowerRoman; break;
          case 'A': range.style = PageLabelStyle::UpperLetters; break;
          case 'a': range.style = PageLabelStyle::LowerLetters; break;
          default: break;
        }
      }
    }
    int64_t st = 1;
    if (const cos::Object* value = label.get("St")) {
      if (std::optional<int64_t> whole = whole_number(*value)) st = *whole;
    }
    if (st < 1) st = 1;
    if (static_cast<uint64_t>(st) > kMaxNumber) {
      if (range.style != PageLabelStyle::None) {
        return fail(labels_failed("a first number exceeds the supported integer range"));
      }
      st = static_cast<int64_t>(kMaxNumber);
    }
    range.first_number = static_cast<uint32_t>(st);
    out.push_back(std::move(range));
    return {};
  }

  // An integer, or a finite real without fraction (saturating).
  static std::optional<int64_t> whole_number(const cos::Object& value) {
    if (auto i = value.as_integer()) return *i;
    if (auto r = value.as_real()) {
      if (!std::isfinite(*r) || std::trunc(*r) != *r) return std::nullopt;
      if (*r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
      if (*r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
      return static_cast<int64_t>(*r);
    }
    return std::nullopt;
  }
};

// Letters the roman numeral of each digit 0 to 9 takes.
constexpr uint64_t kRomanDigitLetters[10] = {0, 1, 2, 3, 2, 1, 2, 3, 4, 2};

uint64_t roman_below_thousand(uint64_t n) {
  return kRomanDigitLetters[n / 100 % 10] + kRomanDigitLetters[n / 10 % 10] + kRomanDigitLetters[n % 10];
}

// The longest roman numeral of the numbers first..last.
uint64_t longest_roman(uint64_t first, uint64_t last) {
  uint64_t best = 0;
  auto block = [&](uint64_t thousands, uint64_t from, uint64_t to) {
    uint64_t most = 0;
    for (uint64_t r = from; r <= to; ++r) most = std::max(most, roman_below_thousand(r));
    best = std::max(best, thousands + most);
  };
  const uint64_t a = first / 1000, b = last / 1000;
  if (a == b) {
    block(a, first % 1000, last % 1000);
    return best;
  }
  block(a, first % 1000, 999);
  block(b, 0, last % 1000);
  // A whole thousand in between holds 888, the longest below a thousand.
  if (b - 1 > a) best = std::max(best, (b - 1) + 12);
  return best;
}

uint64_t decimal_digits(uint64_t n) {
  uint64_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

const char* style_name(PageLabelStyle style) {
  switch (style) {
    case PageLabelStyle::Decimal: return "D";
    case PageLabelStyle::UpperRoman: return "R";
    case PageLabelStyle::LowerRoman: return "r";
    case PageLabelStyle::UpperLetters: return "A";
    case PageLabelStyle::LowerLetters: return "a";
    case PageLabelStyle::None: break;
  }
  return nullptr;
}

// The range continues `kept`: the same labels follow on from it.
bool continues(const PageLabelRange& kept, const PageLabelRange& range) {
  if (range.style != kept.style || range.prefix != kept.prefix || range.start_page < kept.start_page) return false;
  const uint64_t distance = range.start_page - kept.start_page;
  if (distance > kMaxNumber) return false;
  const uint64_t number = uint64_t{kept.first_number} + distance;
  return number <= kMaxNumber && number == range.first_number;
}

}  // namespace

Result<std::vector<PageLabelRange>> page_label_ranges(const cos::Document& doc) {
  const cos::Object* root = doc.trailer.get("Root");
  if (!root || !root->is_reference()) return std::vector<PageLabelRange>{};
  cos::ObjectRef catalog_object = doc.get_object(root->as_reference()->num);
  const cos::Dictionary* catalog = catalog_object ? catalog_object->dict_or_stream_dict() : nullptr;
  if (!catalog) return std::vector<PageLabelRange>{};
  const cos::Object* labels = catalog->get("PageLabels");
  if (!labels) return std::vector<PageLabelRange>{};
  LabelReader reader(doc);
  if (auto read = reader.visit(*labels, 0); !read) return fail(read.error());
  std::vector<PageLabelRange> sorted = std::move(reader.out);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const PageLabelRange& a, const PageLabelRange& b) { return a.start_page < b.start_page; });
  std::vector<PageLabelRange> out;
  for (PageLabelRange& range : sorted) {
    if (!out.empty() && out.back().start_page == range.start_page) {
      out.back() = std::move(range);
    } else {
      out.push_back(std::move(range));
    }
  }
  return out;
}

Result<std::string> format_label_number(PageLabelStyle style, uint32_t number, uint64_t limit) {
  std::string text;
  switch (style) {
    case PageLabelStyle::Decimal:
      text = std::to_string(number);
      break;
    case PageLabelStyle::UpperRoman:
    case PageLabelStyle::LowerRoman: {
      std::optional<std::string> roman = cos::page_labels::roman_numeral(number, limit);
      if (!roman) return fail(labels_failed("a label exceeds 1024 UTF-8 bytes"));
      text = std::move(*roman);
      break;
    }
    case PageLabelStyle::UpperLetters:
    case PageLabelStyle::LowerLetters: {
      const uint64_t n = number == 0 ? 0 : number - 1;
      if (n / 26 >= limit) return fail(labels_failed("a label exceeds 1024 UTF-8 bytes"));
      std::optional<std::string> letters = cos::page_labels::letter_label(number, limit);
      if (!letters) return fail(labels_failed("a label exceeds 1024 UTF-8 bytes"));
      text = std::move(*letters);
      break;
    }
    case PageLabelStyle::None:
      break;
  }
  if (style == PageLabelStyle::UpperRoman || style == PageLabelStyle::UpperLetters) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  if (text.size() > limit) return fail(labels_failed("a label exceeds 1024 UTF-8 bytes"));
  return text;
}

std::string label_number_text(PageLabelStyle style, uint32_t number) {
  auto text = format_label_number(style, number, kMaxLabelBytes);
  return text ? std::move(*text) : std::to_string(number);
}

Result<uint32_t> page_label_number(const PageLabelRange& range, uint64_t page) {
  if (range.style == PageLabelStyle::None) return range.first_number;
  if (page < range.start_page || page - range.start_page > kMaxNumber) {
    return fail(labels_failed("a page number is too large"));
  }
  const uint64_t number = uint64_t{range.first_number} + (page - range.start_page);
  if (number > kMaxNumber) return fail(labels_failed("a page number overflows"));
  return static_cast<uint32_t>(number);
}

PageLabelRange label_range_at(std::span<const PageLabelRange> ranges, uint64_t page) {
  const PageLabelRange* found = nullptr;
  for (const PageLabelRange& range : ranges) {
    if (range.start_page > page) break;
    found = &range;
  }
  return found ? *found : PageLabelRange{};
}

Result<void> set_page_labels(cos::Document& doc, uint64_t first_page, uint64_t last_page, PageLabelStyle style,
                             std::string_view prefix, uint32_t first_number) {
  if (prefix.size() > kMaxLabelPrefixBytes) return fail(labels_failed("a prefix exceeds 1024 UTF-8 bytes"));
  auto count = page_count(doc);
  if (!count) return fail(count.error());
  if (last_page >= *count) return fail(Error::page_out_of_range(last_page));
  if (first_page > last_page) return fail(Error::page_out_of_range(first_page));
  auto existing = page_label_ranges(doc);
  if (!existing) return fail(existing.error());
  std::vector<PageLabelRange> old = std::move(*existing);
  if (old.empty() || old.front().start_page != 0) old.insert(old.begin(), PageLabelRange{});

  std::vector<PageLabelRange> built;
  for (const PageLabelRange& range : old) {
    if (range.start_page < first_page) built.push_back(range);
  }
  built.push_back(PageLabelRange{std::string(prefix), first_page, first_number == 0 ? 1u : first_number, style});
  const uint64_t after = last_page + 1;
  if (after < *count) {
    PageLabelRange in_effect = label_range_at(old, after);
    auto number = page_label_number(in_effect, after);
    if (!number) return fail(number.error());
    built.push_back(PageLabelRange{in_effect.prefix, after, *number, in_effect.style});
  }
  for (const PageLabelRange& range : old) {
    if (range.start_page > after) built.push_back(range);
  }

  std::vector<PageLabelRange> kept;
  for (PageLabelRange& range : built) {
    if (!kept.empty() && continues(kept.back(), range)) continue;
    kept.push_back(std::move(range));
  }
  if (kept.size() == 1 && kept.front() == PageLabelRange{}) kept.clear();
  return write_page_labels(doc, std::move(kept));
}

Result<void> write_page_labels(cos::Document& doc, std::vector<PageLabelRange> ranges) {
  if (auto root = pages_root(doc); !root) return fail(root.error());
  const cos::Object* root = doc.trailer.get("Root");
  if (!root || !root->is_reference()) return fail(Error::no_page_tree());
  const cos::ObjectId catalog_id = *root->as_reference();

  auto store_catalog = [&](const std::optional<cos::Object>& labels) -> Result<void> {
    cos::ObjectRef catalog_object = doc.get_object(catalog_id.num);
    if (!catalog_object || !catalog_object->dict_or_stream_dict()) return fail(Error::not_dictionary(catalog_id));
    cos::Object copy = *catalog_object;
    cos::Dictionary* catalog = copy.dict_or_stream_dict();
    if (labels) {
      catalog->insert("PageLabels", *labels);
    } else {
      catalog->remove("PageLabels");
    }
    doc.set_object(catalog_id.num, catalog_id.gen, std::move(copy));
    return {};
  };

  if (ranges.empty()) return store_catalog(std::nullopt);
  if (ranges.size() >= kMaxLabelRanges) return fail(labels_failed("the number tree has too many entries"));
  for (const PageLabelRange& range : ranges) {
    if (range.first_number == 0 || range.start_page > uint64_t{std::numeric_limits<int64_t>::max()}) {
      return fail(labels_failed("range starts and first numbers must be valid positive PDF integers"));
    }
    if (range.prefix.size() > kMaxLabelPrefixBytes) return fail(labels_failed("a prefix exceeds 1024 UTF-8 bytes"));
    if (!format_label_number(range.style, range.first_number, kMaxLabelBytes - range.prefix.size())) {
      return fail(labels_failed("a label exceeds 1024 UTF-8 bytes"));
    }
  }
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const PageLabelRange& a, const PageLabelRange& b) { return a.start_page < b.start_page; });
  for (size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].start_page == ranges[i - 1].start_page) {
      return fail(labels_failed("range start pages must be unique"));
    }
  }
  auto count = page_count(doc);
  if (!count) return fail(count.error());
  if (auto checked = check_label_lengths(ranges, *count); !checked) return checked;

  cos::ObjectRef catalog_object = doc.get_object(catalog_id.num);
  if (!catalog_object || !catalog_object->dict_or_stream_dict()) return fail(Error::not_dictionary(catalog_id));
  cos::Array nums;
  nums.reserve(ranges.size() * 2);
  for (const PageLabelRange& range : ranges) {
    cos::Dictionary label;
    if (const char* name = style_name(range.style)) label.insert("S", cos::Object::name(name));
    if (!range.prefix.empty()) label.insert("P", cos::Object(cos::encode_text_string(range.prefix)));
    if (range.first_number != 1) label.insert("St", cos::Object::integer(range.first_number));
    const uint32_t num = doc.add_dictionary(std::move(label));
    nums.push_back(cos::Object::integer(static_cast<int64_t>(range.start_page)));
    nums.push_back(cos::Object::reference(num, 0));
  }
  cos::Dictionary tree;
  tree.insert("Nums", cos::Object(std::move(nums)));
  const uint32_t tree_num = doc.add_dictionary(std::move(tree));
  return store_catalog(cos::Object::reference(tree_num, 0));
}

Result<void> check_label_lengths(std::span<const PageLabelRange> ranges, uint64_t page_count) {
  for (size_t i = 0; i < ranges.size(); ++i) {
    const PageLabelRange& range = ranges[i];
    if (range.style == PageLabelStyle::None || page_count == 0 || range.start_page > page_count - 1) continue;
    uint64_t last_page = page_count - 1;
    if (i + 1 < ranges.size() && ranges[i + 1].start_page > 0) {
      last_page = std::min(last_page, ranges[i + 1].start_page - 1);
    }
    if (range.prefix.size() > kMaxLabelPrefixBytes) return fail(labels_failed("a prefix exceeds 1024 UTF-8 bytes"));
    const uint64_t last_number = uint64_t{range.first_number} + (last_page - range.start_page);
    const uint64_t capped = std::min(last_number, kMaxNumber);
    uint64_t text_length = 0;
    switch (range.style) {
      case PageLabelStyle::Decimal:
        text_length = decimal_digits(capped);
        break;
      case PageLabelStyle::UpperLetters:
      case PageLabelStyle::LowerLetters:
        text_length = (capped == 0 ? 0 : capped - 1) / 26 + 1;
        break;
      case PageLabelStyle::UpperRoman:
      case PageLabelStyle::LowerRoman:
        text_length = longest_roman(std::min<uint64_t>(range.first_number, capped), capped);
        break;
      case PageLabelStyle::None:
        break;
    }
    if (range.prefix.size() + text_length > kMaxLabelBytes) {
      return fail(labels_failed("a label exceeds 1024 UTF-8 bytes"));
    }
    if (last_number > kMaxNumber) return fail(labels_failed("a page number overflows"));
  }
  return {};
}

}  // namespace quillet::organize
