// Over the corpus: the annotation library's page walk lists the pages the
// page service lists, and on files where several pages share one /Annots
// array, a comment added on one page leaves the other pages' lists as they
// were, also after saving (qpdf checks the saved file).

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <mutex>

#include "annot/access.hpp"
#include "cos/document.hpp"
#include "cos/writer.hpp"
#include "pages/pages.hpp"
#include "testsupport/corpus.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {


std::optional<cos::Document> open_document(const testsupport::CorpusFile& file) {
  std::ifstream in(file.path, std::ios::binary);
  auto bytes = std::make_shared<cos::Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  cos::SharedBytes shared = bytes;
  std::vector<std::optional<std::string>> tries;
  const auto passwords = file.passwords_to_try();
  if (passwords.empty()) tries.push_back(std::nullopt);
  for (const std::string& p : passwords) tries.push_back(p);
  for (const auto& password : tries) {
    cos::Bytes given = password.value_or("");
    auto credentials = password ? cos::OpenCredentials::password(std::move(given)) : cos::OpenCredentials::none();
    auto doc = cos::Document::open(shared, std::move(credentials), cos::kFullDecodeLimit);
    if (doc) return std::move(*doc);
  }
  return std::nullopt;
}

std::optional<cos::ObjectId> annots_ref(const cos::Document& doc, cos::ObjectId page) {
  return annot::object_dictionary(doc, page).get_reference("Annots");
}

// Two pages whose /Annots is the same reference to an array, in page order.
std::optional<std::pair<size_t, size_t>> sharing_pages(const cos::Document& doc, const std::vector<cos::ObjectId>& ids) {
  std::map<cos::ObjectId, size_t> first_by_array;
  for (size_t i = 0; i < ids.size(); ++i) {
    const auto ref = annots_ref(doc, ids[i]);
    if (!ref || !doc.get_object(ref->num)->is_array()) continue;
    const auto [it, fresh] = first_by_array.emplace(*ref, i);
    if (!fresh) return std::make_pair(it->second, i);
  }
  return std::nullopt;
}

struct Outcome {
  std::string walk_difference;
  std::string shared_failure;
  bool shared_checked = false;
};

Outcome check(const testsupport::CorpusFile& file, const fs::path& temp) {
  Outcome outcome;
  auto doc = open_document(file);
  if (!doc) return outcome;
  const auto ids = annot::page_ids(*doc);
  std::vector<cos::ObjectId> listed;
  for (const pages::PageRef& page : pages::page_list(*doc)) listed.push_back(page.id);
  if (ids ? *ids != listed : !listed.empty())
    outcome.walk_difference = fmt::format("{} pages walked, {} listed", ids ? ids->size() : 0, listed.size());
  if (!ids) return outcome;

  const auto pair = sharing_pages(*doc, *ids);
  if (!pair) return outcome;
  outcome.shared_checked = true;
  const auto [change, keep] = *pair;
  const std::vector<cos::Object> kept = annot::page_annots(*doc, (*ids)[keep]);
  std::vector<cos::Object> changed = annot::page_annots(*doc, (*ids)[change]);
  cos::Dictionary note;
  note.insert("Type", cos::Object::name("Annot"));
  note.insert("Subtype", cos::Object::name("Text"));
  note.insert("Rect", annot::real_array(std::vector<double>{10, 10, 30, 30}));
  changed.push_back(cos::Object::reference(doc->add_dictionary(std::move(note)), 0));
  if (auto written = annot::set_page_annots(*doc, (*ids)[change], changed); !written) {
    outcome.shared_failure = annot::error_text(written.error());
    return outcome;
  }
  if (annot::page_annots(*doc, (*ids)[keep]) != kept) outcome.shared_failure = "the other page's list changed";
  if (annot::page_annots(*doc, (*ids)[change]) != changed) outcome.shared_failure = "the page's list was not written";
  auto saved = doc->save_full(cos::SaveOptions{});
  if (!saved) {
    outcome.shared_failure = saved.error().message();
    return outcome;
  }
  const fs::path out = temp / (std::to_string(std::hash<std::string>{}(file.name)) + ".pdf");
  testsupport::write_file(out, *saved);
  if (testsupport::have_tool("qpdf")) {
    const auto checked = testsupport::run({"qpdf", "--check", out.string()}, {.timeout_seconds = 60});
    if (checked.exit_code != 0 && checked.exit_code != 3) outcome.shared_failure = "qpdf --check: " + checked.out;
  }
  return outcome;
}

TEST(CorpusCore, PageWalkAndSharedAnnotationLists) {
  const auto all = testsupport::corpus_files();
  if (all.empty()) GTEST_SKIP() << "no corpus at " << testsupport::corpus_dir();
  const size_t count = all.size();
  testsupport::TempDir temp("annot-corpus");
  std::mutex lock;
  size_t shared = 0;
  std::vector<std::string> walk_differences, failures;
  testsupport::parallel_for(count, std::min(3u, testsupport::cores()), [&](size_t i) {
    const Outcome outcome = check(all[i], temp.path());
    std::lock_guard guard(lock);
    if (!outcome.walk_difference.empty()) walk_differences.push_back(all[i].name + ": " + outcome.walk_difference);
    if (outcome.shared_checked) ++shared;
    if (!outcome.shared_failure.empty()) failures.push_back(all[i].name + ": " + outcome.shared_failure);
  });
  std::cout << count << " files, " << shared << " with pages sharing an /Annots array\n";
  for (const std::string& d : walk_differences) std::cout << "page walk differs: " << d << "\n";
  EXPECT_TRUE(walk_differences.empty());
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
