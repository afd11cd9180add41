#include "cos/text.hpp"

#include <fmt/format.h>

#include "textutil/pdfdoc.hpp"
#include "textutil/utf8.hpp"

namespace quillet::cos {

namespace {

constexpr char32_t kReplacement = textutil::kReplacementChar;

using textutil::pdfdoc_char;

}  // namespace

void append_utf8(std::string& out, char32_t cp) { textutil::append_utf8(out, cp); }

std::u32string utf8_to_code_points(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  textutil::for_each_code_point(bytes, [&](char32_t cp, bool) { out.push_back(cp); });
  return out;
}

bool is_valid_utf8(std::string_view bytes) { return textutil::valid_utf8(bytes); }

std::string lossy_utf8(std::string_view bytes) { return textutil::lossy_utf8(bytes); }

std::string decode_text_string(ByteView bytes) {
  std::u32string cps;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF) {
    std::vector<uint16_t> units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      units.push_back(
          static_cast<uint16_t>((static_cast<uint8_t>(bytes[i]) << 8) | static_cast<uint8_t>(bytes[i + 1])));
    }
    for (size_t i = 0; i < units.size(); ++i) {
      uint16_t u = units[i];
      if (u >= 0xD800 && u <= 0xDBFF) {
        if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
          cps.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
          ++i;
        } else {
          cps.push_back(kReplacement);
        }
      } else if (u >= 0xDC00 && u <= 0xDFFF) {
        cps.push_back(kReplacement);
      } else {
        cps.push_back(u);
      }
    }
  } else if (bytes.size() >= 3 && static_cast<uint8_t>(bytes[0]) == 0xEF && static_cast<uint8_t>(bytes[1]) == 0xBB &&
             static_cast<uint8_t>(bytes[2]) == 0xBF) {
    cps = utf8_to_code_points(bytes.substr(3));
  } else {
    bool high = false;
    for (char c : bytes) high |= static_cast<uint8_t>(c) >= 0x80;
    if (high && is_valid_utf8(bytes)) {
      cps = utf8_to_code_points(bytes);
    } else {
      cps.reserve(bytes.size());
      for (char c : bytes) cps.push_back(pdfdoc_char(static_cast<uint8_t>(c)));
    }
  }
  size_t skip = 0;
  while (skip < cps.size() && cps[skip] == 0xFEFF) ++skip;
  std::string out;
  out.reserve(cps.size() - skip);
  for (size_t i = skip; i < cps.size(); ++i) append_utf8(out, cps[i]);
  return out;
}

String encode_text_string(std::string_view utf8) {
  bool plain = true;
  for (char c : utf8) {
    auto b = static_cast<uint8_t>(c);
    if (!((b >= 0x20 && b <= 0x7E) || b == '\t' || b == '\n' || b == '\r')) {
      plain = false;
      break;
    }
  }
  if (plain) return String{Bytes(utf8), false};
  Bytes out = "\xFE\xFF";
  for (char32_t cp : utf8_to_code_points(utf8)) {
    auto put = [&](uint16_t u) {
      out.push_back(static_cast<char>(u >> 8));
      out.push_back(static_cast<char>(u & 0xFF));
    };
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      put(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<uint16_t>(cp));
    }
  }
  return String{std::move(out), false};
}

std::string pdf_date(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rem = seconds % 86400;
  if (rem < 0) {
    rem += 86400;
    days -= 1;
  }
  // Civil date from a day count (proleptic Gregorian).
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  return fmt::format("D:{:04}{:02}{:02}{:02}{:02}{:02}Z", y, m, d, rem / 3600, (rem / 60) % 60, rem % 60);
}

}  // namespace quillet::cos
