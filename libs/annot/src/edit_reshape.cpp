// Reshaping lines, polylines and polygons: new points, a Rect computed as at
// creation, and a fresh appearance.

#include <fmt/format.h>

#include "annot/access.hpp"
#include "annot/create.hpp"
#include "annot/edit.hpp"
#include "annot/readers.hpp"
#include "cos/text.hpp"
#include "edit_support.hpp"

namespace quillet::annot {
namespace {

std::optional<LineEnding::Value> ending_named(const cos::Object& value) {
  auto name = value.as_name();
  if (!name || !cos::is_valid_utf8(*name)) return std::nullopt;
  const uint8_t ending = LineEnding::from_name(*name);
  if (ending >= LineEnding::kCount) return std::nullopt;
  return static_cast<LineEnding::Value>(ending);
}

bool cloudy(const cos::Dictionary& dict) {
  const cos::Object* be = dict.get("BE");
  const cos::Dictionary* effect = be ? be->dict_or_stream_dict() : nullptr;
  return effect && effect->get_name("S") == std::optional<cos::ByteView>("C");
}

}  // namespace

std::optional<std::vector<LineEnding::Value>> line_endings(const cos::Dictionary& dict) {
  const cos::Object* le = dict.get("LE");
  if (detail::has_subtype(dict, "Line") || detail::has_subtype(dict, "PolyLine")) {
    if (!le) return std::vector<LineEnding::Value>{LineEnding::None, LineEnding::None};
    const cos::Array* names = le->as_array();
    if (!names || names->size() != 2) return std::nullopt;
    auto start = ending_named((*names)[0]), end = ending_named((*names)[1]);
    if (!start || !end) return std::nullopt;
    return std::vector<LineEnding::Value>{*start, *end};
  }
  if (detail::has_subtype(dict, "FreeText") && dict.contains("CL")) {
    if (!le || !le->is_name()) return std::vector<LineEnding::Value>{LineEnding::None};
    auto ending = ending_named(*le);
    if (!ending) return std::nullopt;
    return std::vector<LineEnding::Value>{*ending};
  }
  return std::nullopt;
}

Result<void> write_reshaped_points(cos::Document& doc, cos::ObjectId annot, std::string_view key,
                                   const std::vector<Point>& points, const Box& rect, const EditStamp& stamp) {
  auto object = detail::editable_copy(doc, annot);
  if (!object) return fail(object.error());
  cos::Dictionary& dict = *object->dict_or_stream_dict();
  dict.insert(cos::Bytes(key), real_array(flatten_points(points)));
  dict.insert("Rect", real_array(rect));
  set_modified_date(dict, stamp);
  detail::store(doc, annot, std::move(*object));
  return {};
}

Result<void> reshape_comment(cos::Document& doc, uint64_t page, uint64_t index, const std::vector<Point>& points,
                             const EditStamp& stamp) {
  auto found = annotation_ref_at(doc, page, index);
  if (!found) return fail(found.error());
  const cos::ObjectId id = found->annot;
  if (annotation_flags(doc, id) & kFlagLocked) return detail::refuse_locked();

  const cos::Dictionary earlier = object_dictionary(doc, id);
  if (earlier.contains("Measure")) return detail::refuse("a measurement's points are where it measured");
  if (points.size() > kMaxReshapePoints) return detail::refuse(fmt::format("at most {} points", kMaxReshapePoints));

  const double width = bs_width(earlier);
  const std::vector<LineEnding::Value> endings = line_endings(earlier).value_or(
      std::vector<LineEnding::Value>{LineEnding::None, LineEnding::None});
  const uint8_t start = endings.empty() ? LineEnding::None : endings[0];
  const uint8_t end = endings.size() < 2 ? LineEnding::None : endings[1];

  const cos::Object* subtype_name = earlier.get("Subtype");
  const std::string subtype = subtype_name && subtype_name->as_name() ? cos::lossy_utf8(*subtype_name->as_name())
                                                                      : std::string();
  AnnotKind kind;
  kind.points = points;
  std::string_view key = "Vertices";
  if (subtype == "Line") {
    if (points.size() != 2) return detail::refuse("a line has two ends");
    key = "L";
    kind.tag = AnnotTag::Line;
    kind.sub_index = start;
    kind.line_end = end;
  } else if (subtype == "Polygon") {
    kind.tag = AnnotTag::Polygon;
    kind.sub_index = cloudy(earlier) ? 1 : 0;
  } else if (subtype == "PolyLine") {
    kind.tag = AnnotTag::PolyLine;
    kind.sub_index = start;
    kind.line_end = end;
  } else {
    return detail::refuse(fmt::format("{} comments have no points to move", subtype));
  }

  auto rect = geometry_bounds(kind, width);
  if (!rect) return fail(rect.error());
  if (auto written = write_reshaped_points(doc, id, key, points, *rect, stamp); !written) return written;
  return redraw_or_restore(doc, id, earlier);
}

}  // namespace quillet::annot
