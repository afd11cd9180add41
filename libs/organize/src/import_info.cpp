// What an extracted document takes over from its source besides pages and
// bookmarks.

#include "import_util.hpp"
#include "organize/import.hpp"

namespace quillet::organize::import {

std::expected<void, Error> carry_document_information(cos::Document& target, const cos::Document& source,
                                                      const ObjectMap& objects) {
  (void)target;
  (void)source;
  (void)objects;
  return {};
}

}  // namespace quillet::organize::import
