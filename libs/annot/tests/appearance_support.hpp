#pragma once
// Dictionaries written in PDF syntax, and the content of drawn streams, for
// the appearance tests.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "cos/object.hpp"
#include "cos/parser.hpp"

namespace quillet::annot::appearance::test_support {

inline cos::Dictionary pdf_dict(std::string_view text) {
  cos::Parser p(text);
  auto r = p.parse_object(0);
  EXPECT_TRUE(r.has_value()) << text;
  if (!r || !r->as_dict()) {
    ADD_FAILURE() << "not a dictionary: " << text;
    return {};
  }
  return *r->as_dict();
}

inline cos::Object pdf_object(std::string_view text) {
  cos::Parser p(text);
  auto r = p.parse_object(0);
  EXPECT_TRUE(r.has_value()) << text;
  return r ? *r : cos::Object();
}

inline std::string content_of(const cos::Stream& s) {
  auto bytes = s.decode();
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::string();
}

// The four numbers of an array entry (BBox, Matrix …).
inline std::vector<double> numbers_of(const cos::Dictionary& d, std::string_view key) {
  std::vector<double> out;
  const cos::Object* v = d.get(key);
  if (!v || !v->as_array()) return out;
  for (const cos::Object& e : *v->as_array()) out.push_back(e.as_number().value_or(NAN));
  return out;
}

}  // namespace quillet::annot::appearance::test_support
