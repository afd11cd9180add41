#pragma once
// Small documents for the inspection tests: a catalog (object 1), a page
// tree (object 2), the pages (objects 3 ..) and further objects after them.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "inspect/inspect.hpp"
#include "inspect/objects.hpp"
#include "pdf_fixture.hpp"

namespace quillet::inspect::testing {

using interpreter::testing::build_pdf;

struct DocRecipe {
  std::string catalog;                 // extra catalog entries
  std::vector<std::string> pages{""};  // extra entries of each page
  std::vector<std::string> extra;      // objects numbered from 3 + pages.size()
  std::string trailer;                 // extra trailer entries
  std::string box = "0 0 612 792";
};

inline std::string doc_pdf(const DocRecipe& recipe) {
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R " + recipe.catalog + " >>");
  std::string kids;
  for (size_t i = 0; i < recipe.pages.size(); ++i) kids += fmt::format("{} 0 R ", 3 + i);
  objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, recipe.pages.size()));
  for (const std::string& page : recipe.pages) {
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [{}] {} >>", recipe.box, page));
  }
  for (const std::string& o : recipe.extra) objects.push_back(o);
  return build_pdf(objects, recipe.trailer);
}

inline std::shared_ptr<const std::string> shared_bytes(std::string s) {
  return std::make_shared<const std::string>(std::move(s));
}

// The report of a document; fails the test when there is none.
inline InspectionReport report_of(const std::string& pdf) {
  auto report = inspect_document(shared_bytes(pdf), std::nullopt);
  if (!report) {
    ADD_FAILURE() << report.error().message();
    return {};
  }
  return std::move(*report);
}

inline InspectionReport report_of(const DocRecipe& recipe) { return report_of(doc_pdf(recipe)); }

// A source over our own model of the bytes.
inline std::unique_ptr<inspect::CosSource> own_source(const std::string& pdf) {
  auto bytes = shared_bytes(pdf);
  auto doc = cos::Document::open(bytes, cos::OpenCredentials::none(), kInspectionDecodeLimit);
  if (!doc) return nullptr;
  auto source = inspect::cos_source(std::make_shared<const cos::Document>(std::move(*doc)));
  return source ? std::move(*source) : nullptr;
}

// A stream object with the data as it stands.
inline std::string stream_object(const std::string& dict, const std::string& data) {
  return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict, data.size(), data);
}

}  // namespace quillet::inspect::testing
