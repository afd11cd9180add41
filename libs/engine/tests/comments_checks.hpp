#pragma once
// What the comment tests check written files with: a small document made in
// code (pages turned 0, 90, 180 and 270 degrees, and a picture for picture
// stamps), `qpdf --check`, `mutool draw` against our renderer, and pdf.js
// reading the annotations back (scripts/pdfjs_annotations.mjs).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "classic_pdf.hpp"
#include "cos/document.hpp"
#include "render/renderer.hpp"
#include "testsupport/corpus.hpp"

namespace comments_checks {

using namespace quillet;
namespace fs = std::filesystem;
namespace ts = quillet::testsupport;

// ---- the fixture document ------------------------------------------------------

// Page i (from 0) is turned by 90 × i degrees; the picture is object kImageObject.
inline constexpr int kFixturePages = 4;
inline constexpr double kPageWidth = 612, kPageHeight = 792;
inline constexpr uint32_t kImageObject = 3;
inline constexpr int kImageSide = 16;

inline std::string fixture_pdf() {
  std::map<uint32_t, std::string> objects;
  const uint32_t catalog = 1, pages = 2, image = kImageObject, font = 4;
  uint32_t next = 5;
  std::vector<uint32_t> page_nums;
  for (int i = 0; i < kFixturePages; ++i) {
    const uint32_t page = next++;
    const uint32_t content = next++;
    page_nums.push_back(page);
    const std::string text = fmt::format(
        "0.9 0.9 1 rg 36 36 540 720 re f BT /F1 24 Tf 0 0 0 rg 72 740 Td (Page {} turned {}) Tj ET "
        "0 0.5 0 RG 2 w 72 100 m 540 100 l S",
        i + 1, 90 * i);
    objects[content] = fmt::format("<< /Length {} >>\nstream\n{}\nendstream", text.size(), text);
    objects[page] = fmt::format(
        "<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {} {}] /Rotate {} /Contents {} 0 R /Resources << /Font "
        "<< /F1 {} 0 R >> >> >>",
        pages, kPageWidth, kPageHeight, 90 * i, content, font);
  }
  std::string pixels;
  for (int y = 0; y < kImageSide; ++y) {
    for (int x = 0; x < kImageSide; ++x) {
      pixels += static_cast<char>(x * 255 / (kImageSide - 1));
      pixels += static_cast<char>(y * 255 / (kImageSide - 1));
      pixels += static_cast<char>((x + y) % 2 ? 200 : 40);
    }
  }
  objects[image] = fmt::format(
      "<< /Type /XObject /Subtype /Image /Width {0} /Height {0} /ColorSpace /DeviceRGB /BitsPerComponent 8 "
      "/Length {1} >>\nstream\n{2}\nendstream",
      kImageSide, pixels.size(), pixels);
  objects[font] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  std::string kids;
  for (uint32_t p : page_nums) kids += fmt::format("{} 0 R ", p);
  objects[pages] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, kFixturePages);
  objects[catalog] = fmt::format("<< /Type /Catalog /Pages {} 0 R >>", pages);

  return classic_pdf::write(objects, next, fmt::format("/Size {} /Root {} 0 R", next, catalog)).bytes;
}

// ---- qpdf --check ---------------------------------------------------------------

struct QpdfCheck {
  int exit_code = -1;  // 0 clean, 2 errors, 3 warnings
  std::string output;
};

inline QpdfCheck qpdf_check(const std::string& bytes) {
  ts::TempDir dir("quillet-comments");
  const fs::path file = dir / "check.pdf";
  ts::write_file(file, bytes);
  ts::RunOptions options;
  options.timeout_seconds = 60;
  options.error_output = ts::ErrorOutput::Merge;
  const ts::RunResult r = ts::run({"qpdf", "--check", file.string()}, options);
  return {r.exit_code, r.out};
}

// ---- qpdf --json=2 ---------------------------------------------------------------

// The objects and pages of `qpdf --json=2`; none when qpdf fails.
inline std::optional<nlohmann::json> qpdf_json(const std::string& bytes,
                                               const std::optional<std::string>& password = std::nullopt) {
  ts::TempDir dir("quillet-comments");
  const fs::path file = dir / "json.pdf";
  ts::write_file(file, bytes);
  ts::RunOptions options;
  options.timeout_seconds = 120;
  options.error_output = ts::ErrorOutput::Discard;
  std::vector<std::string> args{"qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf"};
  if (password) args.push_back("--password=" + *password);
  args.push_back(file.string());
  const ts::RunResult r = ts::run(args, options);
  if (r.exit_code != 0 && r.exit_code != 3) return std::nullopt;
  auto parsed = nlohmann::json::parse(r.out, nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("qpdf") || parsed["qpdf"].size() < 2) return std::nullopt;
  return parsed;
}

inline bool is_reference(const nlohmann::json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  return s.size() > 4 && s.ends_with(" R") && std::isdigit(static_cast<unsigned char>(s.front()));
}

// The value of an object of qpdf's JSON: a stream stands for its dictionary.
inline const nlohmann::json* json_object(const nlohmann::json& doc, const std::string& ref) {
  const nlohmann::json& objects = doc["qpdf"][1];
  auto it = objects.find("obj:" + ref);
  if (it == objects.end()) return nullptr;
  if (it->contains("value")) return &(*it)["value"];
  if (it->contains("stream")) return &(*it)["stream"]["dict"];
  return nullptr;
}

// A value with its references replaced by what they lead to, `depth` levels
// deep; the keys that lead back up (page, parent, pop-up, reply) stay
// references, so a value never loops.
inline nlohmann::json resolved(const nlohmann::json& doc, const nlohmann::json& value, int depth) {
  if (is_reference(value)) {
    if (depth <= 0) return value;
    const nlohmann::json* target = json_object(doc, value.get<std::string>());
    return target ? resolved(doc, *target, depth - 1) : nlohmann::json(nullptr);
  }
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& e : value) out.push_back(resolved(doc, e, depth));
    return out;
  }
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, v] : value.items()) {
      const bool upward = k == "/P" || k == "/Parent" || k == "/Popup" || k == "/IRT" || k == "/Dest" || k == "/A";
      out[k] = upward ? v : resolved(doc, v, depth);
    }
    return out;
  }
  return value;
}

// Every page's /Annots entries, each resolved (see `resolved`), by page.
inline std::vector<std::vector<nlohmann::json>> annotations_of(const nlohmann::json& doc, int depth = 3) {
  std::vector<std::vector<nlohmann::json>> out;
  for (const auto& page : doc["pages"]) {
    std::vector<nlohmann::json> entries;
    const nlohmann::json* dict = json_object(doc, page["object"].get<std::string>());
    if (dict && dict->contains("/Annots")) {
      nlohmann::json annots = (*dict)["/Annots"];
      if (is_reference(annots)) {
        const nlohmann::json* target = json_object(doc, annots.get<std::string>());
        annots = target ? *target : nlohmann::json::array();
      }
      if (annots.is_array()) {
        for (const auto& entry : annots) entries.push_back(resolved(doc, entry, depth));
      }
    }
    out.push_back(std::move(entries));
  }
  return out;
}

// ---- pictures --------------------------------------------------------------------

struct Picture {
  uint32_t width = 0, height = 0;
  std::string rgb;  // three bytes a pixel, rows top down
};

inline std::optional<Picture> read_ppm(const fs::path& path) {
  const std::string data = ts::read_bytes(path);
  size_t at = 0;
  auto token = [&]() -> std::string {
    while (at < data.size()) {
      if (data[at] == '#') {
        while (at < data.size() && data[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(data[at]))) {
        ++at;
      } else {
        break;
      }
    }
    const size_t start = at;
    while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) ++at;
    return data.substr(start, at - start);
  };
  if (token() != "P6") return std::nullopt;
  Picture p;
  p.width = static_cast<uint32_t>(std::atoi(token().c_str()));
  p.height = static_cast<uint32_t>(std::atoi(token().c_str()));
  if (std::atoi(token().c_str()) != 255) return std::nullopt;
  ++at;  // the one white-space byte before the samples
  const size_t size = static_cast<size_t>(p.width) * p.height * 3;
  if (data.size() < at + size) return std::nullopt;
  p.rgb = data.substr(at, size);
  return p;
}

// Every page as `mutool draw` draws it; none when it fails. By default mutool
// records each page into a display list in page space and scales it while
// drawing; `display_list` false (-D) draws at the final scale in one pass.
inline std::optional<std::vector<Picture>> mutool_pages(const std::string& bytes, int dpi, int pages,
                                                        bool display_list = true) {
  ts::TempDir dir("quillet-comments");
  const fs::path file = dir / "draw.pdf";
  ts::write_file(file, bytes);
  ts::RunOptions options;
  options.timeout_seconds = 120;
  std::vector<std::string> args{"mutool", "draw", "-q", "-O", "0", "-r", std::to_string(dpi)};
  if (!display_list) args.push_back("-D");
  args.insert(args.end(), {"-o", (dir / "page%d.ppm").string(), file.string()});
  const ts::RunResult r = ts::run(args, options);
  if (r.exit_code != 0) return std::nullopt;
  std::vector<Picture> out;
  for (int i = 1; i <= pages; ++i) {
    auto picture = read_ppm(dir / fmt::format("page{}.ppm", i));
    if (!picture) return std::nullopt;
    out.push_back(std::move(*picture));
  }
  return out;
}

// Every page as our renderer draws it, on the calling thread.
inline std::optional<std::vector<Picture>> our_pages(const std::string& bytes, int dpi, int pages) {
  auto shared = std::make_shared<const cos::Bytes>(bytes);
  render::Renderer renderer(shared, 0, render::RenderOptions{}, true);
  std::vector<render::RenderRequest> requests;
  for (int i = 0; i < pages; ++i) {
    render::RenderRequest request;
    request.page = static_cast<uint64_t>(i);
    request.scale = static_cast<float>(dpi) / 72.0f;
    requests.push_back(request);
  }
  renderer.submit(requests);
  std::vector<std::optional<Picture>> got(static_cast<size_t>(pages));
  for (int tries = 0; tries < pages * 4; ++tries) {
    auto result = renderer.poll();
    if (!result) continue;
    if (!result->has_image() || result->request.page >= got.size()) return std::nullopt;
    Picture p;
    p.width = result->width;
    p.height = result->height;
    p.rgb.reserve(static_cast<size_t>(p.width) * p.height * 3);
    for (uint32_t px : result->pixels) {
      uint8_t rgba[4];
      std::memcpy(rgba, &px, 4);
      p.rgb.append(reinterpret_cast<const char*>(rgba), 3);
    }
    got[result->request.page] = std::move(p);
  }
  std::vector<Picture> out;
  for (auto& p : got) {
    if (!p) return std::nullopt;
    out.push_back(std::move(*p));
  }
  return out;
}

// A box of pixels of a drawn page (ends included) and what it holds.
struct Area {
  std::string name;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Where two drawings of a page differ: channel values that differ inside
// each area (a pixel counts for the first area holding it) and outside all.
struct Comparison {
  bool size_differs = false;
  struct Count {
    uint64_t differing = 0;
    int worst = 0;  // the largest difference of one channel value
    void add(int delta) {
      ++differing;
      worst = std::max(worst, delta);
    }
  };
  std::vector<Count> inside;  // by area
  Count outside;
};

inline Comparison compare_picture(const Picture& ours, const Picture& theirs, const std::vector<Area>& areas) {
  Comparison c;
  c.inside.resize(areas.size());
  if (ours.width != theirs.width || ours.height != theirs.height) {
    c.size_differs = true;
    return c;
  }
  for (size_t k = 0; k < ours.rgb.size(); ++k) {
    const int delta = std::abs(int{static_cast<uint8_t>(ours.rgb[k])} - int{static_cast<uint8_t>(theirs.rgb[k])});
    if (!delta) continue;
    const int x = static_cast<int>(k / 3 % ours.width), y = static_cast<int>(k / 3 / ours.width);
    size_t a = 0;
    while (a < areas.size() && !areas[a].contains(x, y)) ++a;
    (a < areas.size() ? c.inside[a] : c.outside).add(delta);
  }
  return c;
}

// ---- pdf.js ---------------------------------------------------------------------

// Tests run from the top of the tree.
inline fs::path source_root() { return fs::current_path(); }

inline fs::path pdfjs_dir() {
  if (const char* dir = std::getenv("QUILLET_PDFJS_DIR"); dir && *dir) return dir;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const fs::path base = cache && *cache ? fs::path(cache)
                                        : fs::path(std::getenv("HOME") ? std::getenv("HOME") : "/") / ".cache";
  return base / "quillet" / "pdfjs-dist";
}

inline bool have_pdfjs() {
  return ts::have_tool("node") && fs::exists(pdfjs_dir() / "node_modules/pdfjs-dist/legacy/build/pdf.mjs");
}

// {"pages": [[annotation, ...], ...]} as the script prints it; none when it fails.
inline std::optional<nlohmann::json> pdfjs_annotations(const std::string& bytes) {
  ts::TempDir dir("quillet-comments");
  const fs::path file = dir / "read.pdf";
  ts::write_file(file, bytes);
  ts::RunOptions options;
  options.timeout_seconds = 120;
  options.error_output = ts::ErrorOutput::Capture;  // pdf.js warns that it cannot draw: shown only on failure
  const ts::RunResult r = ts::run(
      {"node", (source_root() / "scripts" / "pdfjs_annotations.mjs").string(), file.string()}, options);
  if (r.exit_code != 0) {
    std::printf("  pdf.js could not read the file (exit %d): %s\n", r.exit_code,
                r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0).c_str());
    return std::nullopt;
  }
  auto parsed = nlohmann::json::parse(r.out, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace comments_checks
