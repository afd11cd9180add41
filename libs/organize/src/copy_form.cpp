// A page of one document as a Form XObject in another.

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "import_util.hpp"
#include "organize/dedupe.hpp"
#include "organize/import.hpp"
#include "organize/pages.hpp"

namespace quillet::organize {

using cos::Object;

namespace {

struct Box {
  double llx, lly, urx, ury;
};

int64_t rotation_of(const cos::Document& doc, const Object* value) {
  int64_t r = 0;
  if (value) {
    auto v = doc.resolve(*value);
    if (auto i = v->as_integer()) {
      r = *i;
    } else if (v->as_real()) {
      r = detail::whole_number(*v).value_or(0);
    }
  }
  r %= 360;
  if (r < 0) r += 360;
  return r;
}

}  // namespace

std::expected<FormXObject, Error> page_to_form_xobject(cos::Document& target, const cos::Document& source,
                                                       uint64_t page_index) {
  auto pages = collect_pages(source);
  if (!pages) return std::unexpected(std::move(pages.error()));
  if (page_index >= pages->size()) return detail::fail_page(page_index);
  const auto& entry = (*pages)[page_index];
  auto page_obj = source.get_object(entry.id.num);
  cos::Dictionary page;
  if (auto d = detail::dict_of(*page_obj)) page = *d;

  Box box{0, 0, 612, 792};
  if (auto b = read_rect_lenient(source, entry.inherited, "CropBox")) {
    box = {b->x0, b->y0, b->x1, b->y1};
  } else if (auto m = read_rect_lenient(source, entry.inherited, "MediaBox")) {
    box = {m->x0, m->y0, m->x1, m->y1};
  }
  const int64_t rotation = rotation_of(source, entry.inherited.get("Rotate"));

  cos::Bytes content;
  if (auto c = page.get("Contents")) {
    auto bytes = dedupe::page_content_bytes(source, *c);
    if (!bytes) {
      return detail::fail_message(fmt::format("page {} content: {}", page_index + 1, bytes.error().message()));
    }
    content = std::move(*bytes);
  }

  import::CopyContext context(source);
  Object resources{cos::Dictionary()};
  if (auto r = entry.inherited.get("Resources")) {
    auto copy = import::copy_value(context, target, *r);
    if (!copy) return std::unexpected(std::move(copy.error()));
    resources = std::move(*copy);
  }
  if (auto r = import::merge_optional_content(target, source, context.ocgs); !r) return std::unexpected(r.error());

  cos::Array matrix;
  auto reals = [](std::initializer_list<double> values) {
    cos::Array a;
    for (double v : values) a.push_back(Object::real(v));
    return a;
  };
  switch (rotation) {
    case 90:
      matrix = reals({0, -1, 1, 0, -box.lly, box.urx});
      break;
    case 180:
      matrix = reals({-1, 0, 0, -1, box.urx, box.ury});
      break;
    case 270:
      matrix = reals({0, 1, -1, 0, box.ury, -box.llx});
      break;
    default:
      matrix = reals({1, 0, 0, 1, -box.llx, -box.lly});
      break;
  }
  cos::Dictionary dict;
  dict.insert("Type", Object::name("XObject"));
  dict.insert("Subtype", Object::name("Form"));
  dict.insert("BBox", Object(reals({box.llx, box.lly, box.urx, box.ury})));
  dict.insert("Matrix", Object(std::move(matrix)));
  dict.insert("Resources", std::move(resources));
  const uint32_t num = target.add_object(Object(cos::Stream::new_flate(std::move(dict), content)));
  double w = box.urx - box.llx, h = box.ury - box.lly;
  if (rotation == 90 || rotation == 270) std::swap(w, h);
  return FormXObject{{num, 0}, w, h};
}

}  // namespace quillet::organize
