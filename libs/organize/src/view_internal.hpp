#pragma once
// Catalog look-ups shared by the initial-view reader and writer.

#include "cos/document.hpp"

namespace quillet::organize::detail {

// The dictionary a value stands for (through a reference; a stream's
// dictionary counts), with its holder.
struct DictView {
  cos::ObjectRef holder;
  const cos::Dictionary* dict = nullptr;
};

DictView dict_of(const cos::Document& doc, const cos::Object* value);
DictView catalog_view(const cos::Document& doc);

}  // namespace quillet::organize::detail
