// The initial view: catalog entries read into one record and written back.

#include "organize/initial_view.hpp"

#include <algorithm>
#include <cmath>

#include "cos/text.hpp"
#include "organize/outline.hpp"
#include "organize/pages.hpp"
#include "organize/xmp.hpp"
#include "view_internal.hpp"

namespace quillet::organize {

using detail::catalog_view;
using detail::dict_of;
using detail::DictView;

namespace {

constexpr std::pair<std::string_view, PageMode> kPageModes[] = {
    {"UseOutlines", PageMode::UseOutlines},
    {"UseThumbs", PageMode::UseThumbs},
    {"UseAttachments", PageMode::UseAttachments},
    {"UseOC", PageMode::UseOC},
};

constexpr std::pair<std::string_view, PageLayout> kPageLayouts[] = {
    {"SinglePage", PageLayout::SinglePage},       {"OneColumn", PageLayout::OneColumn},
    {"TwoPageLeft", PageLayout::TwoPageLeft},     {"TwoColumnLeft", PageLayout::TwoColumnLeft},
    {"TwoPageRight", PageLayout::TwoPageRight},   {"TwoColumnRight", PageLayout::TwoColumnRight},
};

// The six window flags of ViewerPreferences, in writing order.
constexpr std::pair<std::string_view, bool InitialView::*> kFlags[] = {
    {"FitWindow", &InitialView::fit_window},     {"CenterWindow", &InitialView::center_window},
    {"DisplayDocTitle", &InitialView::display_doc_title}, {"HideMenubar", &InitialView::hide_menubar},
    {"HideToolbar", &InitialView::hide_toolbar}, {"HideWindowUI", &InitialView::hide_window_ui},
};

PageMode page_mode_of(std::string_view name) {
  for (const auto& [text, mode] : kPageModes) {
    if (name == text) return mode;
  }
  return PageMode::None;
}

std::optional<std::string_view> page_mode_name(PageMode mode) {
  for (const auto& [text, value] : kPageModes) {
    if (mode == value) return text;
  }
  return std::nullopt;
}

// The view a destination's second element (and zoom) names.
OpenView view_of(const cos::Document& doc, const cos::Array& destination) {
  if (destination.size() < 2) return {};
  cos::ObjectRef fit_object = doc.resolve(destination[1]);
  std::optional<cos::ByteView> fit = fit_object ? fit_object->as_name() : std::nullopt;
  if (!fit) return {};
  if (*fit == "Fit") return {OpenView::Kind::FitPage};
  if (*fit == "FitH") return {OpenView::Kind::FitWidth};
  if (*fit == "FitV") return {OpenView::Kind::FitHeight};
  if (*fit == "FitB" || *fit == "FitBH" || *fit == "FitBV") return {OpenView::Kind::FitVisible};
  if (*fit != "XYZ" || destination.size() < 5) return {};
  cos::ObjectRef zoom_object = doc.resolve(destination[4]);
  std::optional<double> zoom = zoom_object ? zoom_object->as_number() : std::nullopt;
  if (!zoom || !std::isfinite(*zoom) || *zoom <= 0) return {};
  if (std::abs(*zoom - 1) <= 0.000001) return {OpenView::Kind::ActualSize};
  return {OpenView::Kind::Zoom, *zoom * 100};
}

// The destination array a request writes, or none for Default at page 0.
std::optional<cos::Array> destination_for(const InitialView& view, cos::ObjectId page) {
  const cos::Object ref(page);
  const cos::Object null;
  switch (view.open_view.kind) {
    case OpenView::Kind::Default:
      if (view.open_page == 0) return std::nullopt;
      return cos::Array{ref, cos::Object::name("XYZ"), null, null, null};
    case OpenView::Kind::ActualSize:
      return cos::Array{ref, cos::Object::name("XYZ"), null, null, cos::Object::integer(1)};
    case OpenView::Kind::FitPage:
      return cos::Array{ref, cos::Object::name("Fit")};
    case OpenView::Kind::FitWidth:
      return cos::Array{ref, cos::Object::name("FitH"), null};
    case OpenView::Kind::FitHeight:
      return cos::Array{ref, cos::Object::name("FitV"), null};
    case OpenView::Kind::FitVisible:
      return cos::Array{ref, cos::Object::name("FitB")};
    case OpenView::Kind::Zoom: {
      double zoom = view.open_view.zoom_percent / 100;
      if (!(zoom >= kMinOpenZoom)) zoom = kMinOpenZoom;
      zoom = std::min(zoom, kMaxOpenZoom);
      return cos::Array{ref, cos::Object::name("XYZ"), null, null, cos::Object::real(zoom)};
    }
  }
  return std::nullopt;
}

bool same_open_view(const InitialView& a, const InitialView& b) {
  if (a.open_page != b.open_page || a.open_view.kind != b.open_view.kind) return false;
  return a.open_view.kind != OpenView::Kind::Zoom || a.open_view.zoom_percent == b.open_view.zoom_percent;
}

}  // namespace

InitialView initial_view(const cos::Document& doc) {
  InitialView out;
  DictView catalog = catalog_view(doc);
  if (!catalog.dict) return out;
  const cos::Dictionary& cat = *catalog.dict;
  if (auto mode = name_value(doc, cat, "PageMode")) {
    if (*mode == "FullScreen") {
      out.full_screen = true;
    } else {
      out.page_mode = page_mode_of(*mode);
    }
  }
  if (auto layout = name_value(doc, cat, "PageLayout")) {
    for (const auto& [text, value] : kPageLayouts) {
      if (*layout == text) out.page_layout = value;
    }
  }
  if (const cos::Object* lang = cat.get("Lang")) {
    cos::ObjectRef resolved = doc.resolve(*lang);
    if (const cos::String* s = resolved ? resolved->as_string() : nullptr) {
      std::string text = cos::decode_text_string(s->bytes);
      if (!text.empty()) out.lang = std::move(text);
    }
  }
  if (DictView prefs = dict_of(doc, cat.get("ViewerPreferences")); prefs.dict) {
    for (const auto& [key, member] : kFlags) {
      if (const cos::Object* flag = prefs.dict->get(key)) {
        cos::ObjectRef resolved = doc.resolve(*flag);
        if (auto b = resolved ? resolved->as_bool() : std::nullopt) out.*member = *b;
      }
    }
    out.right_to_left = name_value(doc, *prefs.dict, "Direction") == "R2L";
    if (out.full_screen) {
      if (auto mode = name_value(doc, *prefs.dict, "NonFullScreenPageMode")) {
        PageMode m = page_mode_of(*mode);
        if (m != PageMode::UseAttachments) out.non_full_screen_page_mode = m;
      }
    }
  }
  if (const cos::Object* action = cat.get("OpenAction")) {
    cos::ObjectRef resolved = doc.resolve(*action);
    std::optional<cos::Object> destination;
    if (resolved && (resolved->is_string() || resolved->is_name() || resolved->is_array())) {
      destination = *resolved;
    } else if (const cos::Dictionary* dict = resolved ? resolved->as_dict() : nullptr) {
      if (is_goto_action(*dict)) {
        if (const cos::Object* d = dict->get("D")) destination = *d;
      }
    }
    if (destination) {
      outline::DestinationLookup lookup;
      if (std::optional<cos::Array> explicit_destination =
              outline::resolve_destination(doc, lookup, *destination, 0)) {
        const cos::Array& dest = *explicit_destination;
        if (!dest.empty()) {
          if (auto page_id = dest[0].as_reference()) {
            if (auto pages = collect_pages(doc)) {
              for (size_t i = 0; i < pages->size(); ++i) {
                if ((*pages)[i].id == *page_id) {
                  out.open_page = i;
                  break;
                }
              }
            }
          } else if (auto n = dest[0].as_integer()) {
            out.open_page = *n < 1 ? 0 : static_cast<uint64_t>(*n);
          }
        }
        out.open_view = view_of(doc, dest);
      }
    }
  }
  return out;
}

Result<void> set_initial_view(cos::Document& doc, const InitialView& view) {
  const InitialView current = initial_view(doc);
  const bool view_unchanged = same_open_view(current, view);
  auto cat = catalog(doc);
  if (!cat) return fail(cat.error());
  auto pages = collect_pages(doc);
  if (!pages) return fail(pages.error());
  if (view.open_page >= pages->size()) return fail(Error::page_out_of_range(view.open_page));

  cos::Dictionary prefs;
  if (DictView existing = dict_of(doc, cat->dict.get("ViewerPreferences")); existing.dict) prefs = *existing.dict;
  for (const auto& [key, member] : kFlags) {
    if (view.*member) {
      prefs.insert(cos::Bytes(key), cos::Object::boolean(true));
    } else {
      prefs.remove(key);
    }
  }
  if (view.right_to_left) {
    prefs.insert("Direction", cos::Object::name("R2L"));
  } else {
    prefs.remove("Direction");
  }

  bool may_remove_action = true;
  if (const cos::Object* action = cat->dict.get("OpenAction")) {
    cos::ObjectRef resolved = doc.resolve(*action);
    may_remove_action = false;
    if (resolved && (resolved->is_string() || resolved->is_name() || resolved->is_array())) {
      may_remove_action = true;
    } else if (const cos::Dictionary* dict = resolved ? resolved->dict_or_stream_dict() : nullptr) {
      may_remove_action = is_goto_action(*dict);
    }
  }
  const std::optional<cos::Array> destination = destination_for(view, (*pages)[view.open_page].id);

  cos::ObjectRef catalog_object = doc.get_object(cat->id.num);
  if (!catalog_object || !catalog_object->dict_or_stream_dict()) return fail(Error::not_dictionary(cat->id));
  cos::Object copy = *catalog_object;
  cos::Dictionary& out = *copy.dict_or_stream_dict();
  if (view.full_screen) {
    out.insert("PageMode", cos::Object::name("FullScreen"));
  } else if (auto name = page_mode_name(view.page_mode)) {
    out.insert("PageMode", cos::Object::name(*name));
  } else {
    out.remove("PageMode");
  }
  std::optional<std::string_view> layout;
  for (const auto& [text, value] : kPageLayouts) {
    if (view.page_layout == value) layout = text;
  }
  if (layout) {
    out.insert("PageLayout", cos::Object::name(*layout));
  } else {
    out.remove("PageLayout");
  }
  if (prefs.empty()) {
    out.remove("ViewerPreferences");
  } else {
    out.insert("ViewerPreferences", cos::Object(std::move(prefs)));
  }
  std::string_view lang = view.lang ? trim_unicode_space(*view.lang) : std::string_view();
  if (lang.empty()) {
    out.remove("Lang");
  } else {
    out.insert("Lang", cos::Object(cos::encode_text_string(lang)));
  }
  if (!view_unchanged) {
    if (destination) {
      out.insert("OpenAction", cos::Object(*destination));
    } else if (may_remove_action) {
      out.remove("OpenAction");
    }
  }
  doc.set_object(cat->id.num, cat->id.gen, std::move(copy));
  return {};
}

}  // namespace quillet::organize
