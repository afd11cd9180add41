// Feeds arbitrary bytes to Document::open and runs the page-organisation
// readers over what opens: the page list, the outline (every depth, with
// destinations), the named-destination and embedded-file name trees, the
// page labels, and the outline read for import and extraction of the first
// page. None may fail loudly, loop or grow without bound.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cos/document.hpp"
#include "organize/import.hpp"
#include "organize/labels.hpp"
#include "organize/names.hpp"
#include "organize/outline.hpp"
#include "organize/pages.hpp"

namespace {
constexpr uint64_t kFuzzDecodeLimit = 16 << 20;
constexpr uint64_t kListedBookmarks = 20000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillet;
  auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  auto doc = cos::Document::open(bytes, cos::OpenCredentials::none(), kFuzzDecodeLimit);
  if (!doc) return 0;
  auto pages = organize::collect_pages(*doc);
  (void)organize::outline::list_bookmarks(*doc, UINT64_MAX, 0, kListedBookmarks);
  (void)organize::page_label_ranges(*doc);
  if (auto root = doc->trailer.get_reference("Root")) {
    if (auto catalog = doc->resolve_dictionary(cos::Object(*root))) {
      if (auto names = catalog->get("Names")) {
        if (auto nd = doc->resolve_dictionary(*names)) {
          for (auto key : {"Dests", "EmbeddedFiles"}) {
            if (auto tree = nd->get(key)) {
              std::vector<organize::NameTreeEntry> entries;
              organize::IdSet visited;
              organize::collect_name_tree(*doc, *tree, 0, visited, entries);
              organize::IdSet again;
              (void)organize::name_tree_lookup(*doc, *tree, "a", 0, again);
            }
          }
        }
      }
    }
  }
  if (pages && !pages->empty()) (void)organize::import::extract_pages(*doc, {0});
  return 0;
}
