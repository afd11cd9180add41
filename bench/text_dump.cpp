// One digest line per page of every file in the folder: the page text with
// every glyph's box, quad, direction, line and word space. Two builds whose
// dumps are equal extract the same text.
//   text_dump [folder] > dump.txt

#include <cstdio>
#include <cstring>
#include <string>

#include "common.hpp"
#include "interpreter/interpreter.hpp"
#include "render/page_job.hpp"
#include "text/text_device.hpp"

using namespace quillet;

namespace {

// Pages read per file at most, to keep a dump of a large folder quick.
constexpr uint64_t kMaxPages = 300;

struct Digest {
  uint64_t h = 0xcbf29ce484222325ull;
  void bytes(const void* p, size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  }
  template <class T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  const interpreter::InterpreterSettings settings = render::interpreter_settings(nullptr, 0);
  for (const auto& f : bench::load_pdfs(folder)) {
    auto doc = interpreter::open_parsed_document(f.bytes, f.password.value_or(""));
    if (!doc) {
      std::printf("%s: unparsable\n", f.relative.c_str());
      continue;
    }
    const uint64_t pages = std::min<uint64_t>(doc->page_count(), kMaxPages);
    for (uint64_t p = 0; p < pages; ++p) {
      auto text = text::extract_page_text(*doc, p, settings, {});
      if (!text) {
        std::printf("%s %llu: %s\n", f.relative.c_str(), (unsigned long long)p, text.error().c_str());
        continue;
      }
      Digest d;
      const std::string all = text->text();
      d.bytes(all.data(), all.size());
      for (size_t i = 0; i < text->glyphs.size(); ++i) {
        const auto& g = text->glyphs[i];
        d.value(g.text.size());
        d.bytes(g.text.data(), g.text.size());
        d.value(g.bbox);
        d.value(g.quad);
        d.value(g.direction);
      }
      d.bytes(text->lines.data(), text->lines.size() * sizeof(uint32_t));
      d.bytes(text->space_before.data(), text->space_before.size());
      std::printf("%s %llu: %zu glyphs %016llx\n", f.relative.c_str(), (unsigned long long)p, text->glyphs.size(),
                  (unsigned long long)d.h);
    }
  }
  return 0;
}
