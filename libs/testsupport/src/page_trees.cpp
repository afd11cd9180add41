#include "testsupport/page_trees.hpp"

#include <vector>

#include <fmt/format.h>

namespace quillet::testsupport {
namespace {

constexpr const char* kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
constexpr const char* kContent = "<< /Length 10 >>\nstream\n0 0 1 1 re\nendstream";

}  // namespace

std::string pdf_from_objects(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  offsets.reserve(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
  return out;
}

std::string flat_page_tree_pdf(size_t pages) {
  std::vector<std::string> objects{kCatalog, "", kContent};
  std::string kids;
  kids.reserve(pages * 9);
  for (size_t i = 0; i < pages; ++i) {
    kids += fmt::format("{} 0 R ", 4 + i);
    objects.emplace_back("<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>");
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 72 72] >>", kids, pages);
  return pdf_from_objects(objects);
}

std::string repeated_page_pdf(size_t references) {
  std::string kids;
  kids.reserve(references * 6);
  for (size_t i = 0; i < references; ++i) kids += "3 0 R ";
  return pdf_from_objects({kCatalog, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, references),
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] >>"});
}

std::string self_containing_tree_pdf(size_t pages) {
  std::vector<std::string> objects{kCatalog, ""};
  std::string kids = "2 0 R ";
  for (size_t i = 0; i < pages; ++i) {
    kids += fmt::format("{} 0 R ", 3 + i);
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} 72] >>", 100 + i));
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count 999999999999 >>", kids);
  return pdf_from_objects(objects);
}

}  // namespace quillet::testsupport
