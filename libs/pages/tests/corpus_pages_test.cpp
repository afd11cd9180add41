// Compares the page list and page geometry with qpdf on every corpus file
// that qpdf checks clean: page count, page objects, MediaBox, CropBox and
// Rotate (inheritance resolved the way qpdf reports the objects).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cos/document.hpp"
#include "pages/pages.hpp"
#include "testsupport/corpus.hpp"

using namespace quillet;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr size_t kPagesPerFile = 50;  // unless QUILLET_CORPUS_FULL=1

// Files whose difference from qpdf is understood and lies outside the page
// tree; they are listed with the reason instead of failing the test.
// None at present.
const std::map<std::string, std::string> kKnownDifferences = {};

// qpdf under a time limit, with a password when one is given.
testsupport::RunResult qpdf(std::vector<std::string> args, const std::optional<std::string>& password,
                            const fs::path& file) {
  args.insert(args.begin(), "qpdf");
  if (password) args.push_back("--password=" + *password);
  args.push_back(file.string());
  return testsupport::run(args, {.timeout_seconds = 60, .error_output = testsupport::ErrorOutput::Discard});
}

std::optional<cos::ObjectId> parse_reference(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  unsigned num = 0, gen = 0;
  char r = 0;
  const std::string& s = value.get_ref<const std::string&>();
  if (std::sscanf(s.c_str(), "%u %u %c", &num, &gen, &r) != 3 || r != 'R') return std::nullopt;
  return cos::ObjectId{num, static_cast<uint16_t>(gen)};
}

// The objects of qpdf's JSON, by "N G R", each as its value (a stream as its
// dictionary).
class QpdfObjects {
 public:
  explicit QpdfObjects(const Json& root) {
    const Json& qpdf = root.at("qpdf");
    if (!qpdf.is_array() || qpdf.size() < 2) return;
    for (const auto& [key, entry] : qpdf[1].items()) {
      if (key.rfind("obj:", 0) != 0) continue;
      if (entry.contains("value")) {
        objects_[key.substr(4)] = &entry["value"];
      } else if (entry.contains("stream") && entry["stream"].contains("dict")) {
        objects_[key.substr(4)] = &entry["stream"]["dict"];
      }
    }
  }

  const Json* get(cos::ObjectId id) const {
    auto it = objects_.find(std::to_string(id.num) + " " + std::to_string(id.gen) + " R");
    return it == objects_.end() ? nullptr : it->second;
  }

  // References followed; missing objects read as null.
  const Json* resolve(const Json* value) const {
    if (value == nullptr) return nullptr;
    if (auto id = parse_reference(*value)) return get(*id);
    return value;
  }

  // The attribute on the page or the nearest ancestor along /Parent.
  const Json* inherited(const Json* page, const std::string& key) const {
    std::set<std::string> seen;
    const Json* node = page;
    for (int step = 0; node != nullptr && node->is_object() && step < 1000; ++step) {
      if (node->contains(key)) return &(*node)[key];
      if (!node->contains("/Parent")) return nullptr;
      const Json& parent = (*node)["/Parent"];
      if (!parent.is_string() || !seen.insert(parent.get<std::string>()).second) return nullptr;
      node = resolve(&parent);
    }
    return nullptr;
  }

  std::optional<pages::Rect> rect(const Json* value) const {
    const Json* array = resolve(value);
    if (array == nullptr || !array->is_array()) return std::nullopt;
    std::vector<double> numbers;
    for (const Json& element : *array) {
      const Json* number = resolve(&element);
      if (number != nullptr && number->is_number()) numbers.push_back(number->get<double>());
    }
    if (numbers.size() != 4 || !std::all_of(numbers.begin(), numbers.end(), [](double d) { return std::isfinite(d); }))
      return std::nullopt;
    return pages::Rect{std::min(numbers[0], numbers[2]), std::min(numbers[1], numbers[3]),
                       std::max(numbers[0], numbers[2]), std::max(numbers[1], numbers[3])};
  }

  int rotation(const Json* value) const {
    const Json* number = resolve(value);
    if (number == nullptr || !number->is_number()) return 0;
    const double d = number->get<double>();
    if (!std::isfinite(d) || d != std::trunc(d)) return 0;
    const int64_t degrees = std::fabs(d) > 9e18 ? 0 : static_cast<int64_t>(d);
    const int64_t reduced = ((degrees % 360) + 360) % 360;
    return reduced % 90 == 0 ? static_cast<int>(reduced) : 0;
  }

 private:
  std::map<std::string, const Json*> objects_;
};

std::string show(const std::optional<pages::Rect>& r) {
  if (!r) return "none";
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "[%g %g %g %g]", r->x0, r->y0, r->x1, r->y1);
  return buffer;
}

bool same(const std::optional<pages::Rect>& a, const std::optional<pages::Rect>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  auto close = [](double x, double y) { return std::fabs(x - y) <= 1e-6 * std::max(1.0, std::fabs(x)); };
  return close(a->x0, b->x0) && close(a->y0, b->y0) && close(a->x1, b->x1) && close(a->y1, b->y1);
}

enum class Outcome { NotChecked, Passed, Failed };

struct FileResult {
  Outcome outcome = Outcome::NotChecked;
  std::string reason;
  std::string note;
};

std::optional<cos::Document> open_document(const fs::path& file, const std::vector<std::string>& passwords,
                                           std::string& error) {
  // Read in place (not through testsupport::read_bytes): at -O2 GCC 12 then
  // warns falsely about the credentials below.
  std::ifstream in(file, std::ios::binary);
  auto bytes = std::make_shared<cos::Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  cos::SharedBytes shared = bytes;
  std::vector<std::optional<std::string>> tries;
  if (passwords.empty()) tries.push_back(std::nullopt);
  for (const std::string& p : passwords) tries.push_back(p);
  for (const auto& password : tries) {
    cos::Bytes given = password.value_or("");
    auto credentials = password ? cos::OpenCredentials::password(std::move(given)) : cos::OpenCredentials::none();
    auto doc = cos::Document::open(shared, std::move(credentials), cos::kFullDecodeLimit);
    if (doc) return std::move(*doc);
    error = doc.error().message();
  }
  return std::nullopt;
}

FileResult check_file(const fs::path& file, const std::vector<std::string>& passwords, bool full) {
  FileResult result;

  // The oracle: the first password with which qpdf checks the file clean.
  std::vector<std::optional<std::string>> tries;
  if (passwords.empty()) tries.push_back(std::nullopt);
  for (const std::string& p : passwords) tries.push_back(p);
  std::optional<std::string> password;
  std::optional<long> npages;
  for (const auto& p : tries) {
    const auto checked = qpdf({"--check", "--show-npages"}, p, file);
    if (checked.exit_code != 0) continue;
    std::string out = checked.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    const std::string last = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
    char* end = nullptr;
    const long n = std::strtol(last.c_str(), &end, 10);
    if (end == last.c_str() || *end != '\0') continue;
    password = p;
    npages = n;
    break;
  }
  if (!npages) return result;

  const auto json_run = qpdf({"--json=2", "--json-key=pages", "--json-key=qpdf"}, password, file);
  Json root = Json::parse(json_run.out, nullptr, false);
  if (json_run.exit_code != 0 || root.is_discarded() || !root.contains("pages") || !root.contains("qpdf"))
    return result;

  result.outcome = Outcome::Failed;
  std::string error;
  std::optional<cos::Document> doc = open_document(file, passwords, error);
  if (!doc) {
    result.reason = "does not open: " + error;
    return result;
  }
  const std::vector<pages::PageRef> list = pages::page_list(*doc);
  // qpdf --show-npages prints the tree's /Count, which need not match the
  // pages it finds; its own page list is the oracle, the count a note.
  const Json& qpages = root["pages"];
  if (static_cast<long>(qpages.size()) != *npages) {
    result.note = "qpdf --show-npages " + std::to_string(*npages) + ", qpdf lists " + std::to_string(qpages.size());
  }
  if (list.size() != qpages.size()) {
    result.reason = "page count " + std::to_string(list.size()) + ", qpdf " + std::to_string(qpages.size());
    return result;
  }

  const QpdfObjects objects(root);
  const size_t limit = full ? list.size() : std::min(list.size(), kPagesPerFile);
  for (size_t i = 0; i < limit && i < qpages.size(); ++i) {
    const pages::PageRef& page = list[i];
    const std::string at = "page " + std::to_string(i + 1) + " (" + page.id.to_string() + ")";
    const std::optional<cos::ObjectId> qid = parse_reference(qpages[i].value("object", Json()));
    if (!qid || *qid != page.id) {
      result.reason = at + ": qpdf lists " + qpages[i].value("object", std::string("?"));
      return result;
    }
    const Json* qpage = objects.get(*qid);
    const auto media = pages::read_rect(page.dict.get("MediaBox"), *doc);
    const auto qmedia = objects.rect(objects.inherited(qpage, "/MediaBox"));
    if (!same(media, qmedia)) {
      result.reason = at + ": MediaBox " + show(media) + ", qpdf " + show(qmedia);
      return result;
    }
    const auto crop = pages::read_rect(page.dict.get("CropBox"), *doc);
    const auto qcrop = objects.rect(objects.inherited(qpage, "/CropBox"));
    if (!same(crop, qcrop)) {
      result.reason = at + ": CropBox " + show(crop) + ", qpdf " + show(qcrop);
      return result;
    }
    const int rotate = pages::rotation(page.dict, *doc);
    const int qrotate = objects.rotation(objects.inherited(qpage, "/Rotate"));
    if (rotate != qrotate) {
      result.reason = at + ": Rotate " + std::to_string(rotate) + ", qpdf " + std::to_string(qrotate);
      return result;
    }
  }
  result.outcome = Outcome::Passed;
  return result;
}

}  // namespace

TEST(CorpusPages, MatchQpdf) {
  const fs::path dir = testsupport::corpus_dir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  if (testsupport::run({"qpdf", "--version"}).exit_code != 0) GTEST_SKIP() << "qpdf is not installed";
  const bool full = testsupport::full_run();

  const auto files = testsupport::corpus_files(dir);
  std::vector<FileResult> results(files.size());
  // Twice the cores: a worker waiting for qpdf leaves its core to qpdf.
  const unsigned workers = std::max(4u, 2 * testsupport::cores());
  testsupport::parallel_for(files.size(), workers, [&](size_t i) {
    results[i] = check_file(files[i].path, files[i].passwords_to_try(), full);
  });

  size_t checked = 0, passed = 0;
  std::vector<std::string> failures, known, notes;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& relative = files[i].name;
    if (!results[i].note.empty()) notes.push_back(relative + ": " + results[i].note);
    if (results[i].outcome == Outcome::NotChecked) continue;
    ++checked;
    const auto it = kKnownDifferences.find(relative);
    if (results[i].outcome == Outcome::Passed) {
      ++passed;
      if (it != kKnownDifferences.end()) notes.push_back(relative + ": listed as a known difference but passes now");
    } else if (it != kKnownDifferences.end()) {
      known.push_back(relative + ": " + results[i].reason + " (" + it->second + ")");
    } else {
      failures.push_back(relative + ": " + results[i].reason);
    }
  }
  std::printf("corpus pages: %zu files, %zu checked clean by qpdf, %zu passed, %zu failed, %zu known differences\n",
              files.size(), checked, passed, failures.size(), known.size());
  const auto print = [](const char* title, const std::vector<std::string>& lines) {
    if (!lines.empty()) std::printf("%s:\n", title);
    for (const std::string& line : lines) std::printf("  %s\n", line.c_str());
  };
  print("failures", failures);
  print("known differences", known);
  print("notes", notes);
  EXPECT_TRUE(failures.empty());
}
