// A new page tree for a file whose tree lists no pages: every page object of
// the file, in the order the file stores them.

#include <algorithm>
#include <limits>
#include <tuple>

#include "cos/document.hpp"
#include "organize/pages.hpp"

namespace quillet::organize {

namespace {

using cos::Dictionary;
using cos::Document;
using cos::Object;
using cos::ObjectId;

struct FoundPage {
  uint64_t offset = 0;
  uint32_t index = 0;
  ObjectId id;
  auto key() const { return std::tuple(offset, index, id.num, id.gen); }
};

// Where the object stands in the file: its own offset, or its object
// stream's and its place in it; unknown positions sort last.
std::pair<uint64_t, uint32_t> file_position(const Document& doc, uint32_t num) {
  constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();
  if (doc.changes.contains(num) || !doc.xref) return {kUnknown, 0};
  const cos::ByteView file = doc.file ? cos::ByteView(*doc.file) : cos::ByteView();
  auto entry = doc.xref->entry(num, file);
  if (!entry) return {kUnknown, 0};
  switch (entry->kind) {
    case cos::XrefEntry::Kind::InUse:
      return {entry->offset, 0};
    case cos::XrefEntry::Kind::Compressed: {
      if (doc.changes.contains(entry->stream)) return {kUnknown, entry->index};
      auto stream = doc.xref->entry(entry->stream, file);
      if (!stream || stream->kind != cos::XrefEntry::Kind::InUse) return {kUnknown, entry->index};
      return {stream->offset, entry->index};
    }
    case cos::XrefEntry::Kind::Free:
      break;
  }
  return {kUnknown, 0};
}

}  // namespace

Result<uint64_t> repair_page_tree(Document& doc) {
  if (auto count = page_count(doc); count && *count > 0) return 0;
  const Object* root = doc.trailer.get("Root");
  if (root == nullptr || !root->is_reference()) return fail(Error::no_page_tree());
  const ObjectId catalog = *root->as_reference();

  std::vector<FoundPage> found;
  cos::DocumentSnapshot snapshot = doc.snapshot();
  for (uint32_t num : doc.object_numbers()) {
    cos::ObjectRef object = Document::get_object_trimmed(snapshot, num);
    const Dictionary* dict = object->dict_or_stream_dict();
    if (dict == nullptr || dict->get_name("Type") != "Page") continue;
    const auto [offset, index] = file_position(doc, num);
    found.push_back(FoundPage{offset, index, ObjectId{num, doc.generation(num)}});
  }
  if (found.empty()) return 0;
  std::sort(found.begin(), found.end(), [](const FoundPage& a, const FoundPage& b) { return a.key() < b.key(); });

  const ObjectId new_root{doc.add_dictionary(Dictionary()), 0};
  auto pointed = update_dictionary(doc, catalog, [&](Dictionary& d) { d.insert("Pages", Object(new_root)); });
  if (!pointed) return fail(pointed.error());
  std::vector<PageEntry> list;
  list.reserve(found.size());
  for (const FoundPage& page : found) list.push_back(PageEntry{page.id, Dictionary()});
  if (auto written = write_page_tree(doc, list); !written) return fail(written.error());
  return found.size();
}

}  // namespace quillet::organize
