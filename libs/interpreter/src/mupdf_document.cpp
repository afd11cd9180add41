// Parsing a document with MuPDF, its optional-content layers and page boxes.

#include <algorithm>
#include <cmath>
#include <string>

#include "mupdf_internal.hpp"

namespace quillet::interpreter {
namespace {

// C-style: the OCG object numbers of /OCProperties /OCGs in array order (the
// order MuPDF numbers its layers in) and their state after opening. Returns
// the layer count, or -1 when the document's list and MuPDF's disagree.
int read_layers(fz_context* ctx, pdf_document* doc, uint32_t* numbers, uint8_t* states, int capacity) {
  int count = -1;
  fz_var(count);
  fz_try(ctx) {
    count = pdf_count_layers(ctx, doc);
    pdf_obj* ocgs = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/OCProperties/OCGs");
    if (count > capacity || pdf_array_len(ctx, ocgs) != count) {
      count = -1;
    } else {
      for (int i = 0; i < count; ++i) {
        numbers[i] = static_cast<uint32_t>(pdf_to_num(ctx, pdf_array_get(ctx, ocgs, i)));
        states[i] = pdf_layer_is_enabled(ctx, doc, i) ? 1 : 0;
      }
    }
  }
  fz_catch(ctx) { count = -1; }
  return count;
}

int count_layers(fz_context* ctx, pdf_document* doc) {
  int count = 0;
  fz_var(count);
  fz_try(ctx) { count = pdf_count_layers(ctx, doc); }
  fz_catch(ctx) { count = 0; }
  return count;
}

void enable_layer(fz_context* ctx, pdf_document* doc, int layer, int on) {
  fz_try(ctx) { pdf_enable_layer(ctx, doc, layer, on); }
  fz_catch(ctx) {}
}

struct RawBoxes {
  double media[4];
  double crop[4];
  float user_unit;
  int rotate;
};

void read_box(fz_context* ctx, pdf_obj* array, double* out) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (!pdf_is_array(ctx, array) || pdf_array_len(ctx, array) < 4) return;
  const double a = pdf_array_get_real(ctx, array, 0);
  const double b = pdf_array_get_real(ctx, array, 1);
  const double c = pdf_array_get_real(ctx, array, 2);
  const double d = pdf_array_get_real(ctx, array, 3);
  out[0] = std::min(a, c);
  out[1] = std::min(b, d);
  out[2] = std::max(a, c);
  out[3] = std::max(b, d);
}

// C-style: the page dictionary's boxes. Returns 0 when the page cannot be read.
int read_boxes(fz_context* ctx, pdf_document* doc, int page, RawBoxes* out) {
  int ok = 0;
  pdf_obj* obj = nullptr;
  fz_var(ok);
  fz_var(obj);
  fz_try(ctx) {
    obj = keep_page_object(ctx, doc, page);
    if (!pdf_is_dict(ctx, obj)) fz_throw(ctx, FZ_ERROR_GENERIC, "page object is not a dictionary");
    read_box(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(MediaBox)), out->media);
    pdf_obj* crop = pdf_dict_get_inheritable(ctx, obj, PDF_NAME(CropBox));
    if (pdf_is_array(ctx, crop)) {
      read_box(ctx, crop, out->crop);
    } else {
      std::copy(out->media, out->media + 4, out->crop);
    }
    pdf_obj* unit = pdf_dict_get(ctx, obj, PDF_NAME(UserUnit));
    out->user_unit = pdf_is_number(ctx, unit) ? pdf_to_real(ctx, unit) : 1.0f;
    out->rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Rotate)));
    ok = 1;
  }
  fz_always(ctx) { pdf_drop_obj(ctx, obj); }
  fz_catch(ctx) { ok = 0; }
  return ok;
}

}  // namespace

ParsedDocument::ParsedDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ParsedDocument::~ParsedDocument() {
  if (!impl_ || !impl_->doc) return;
  // Any thread may drop the last reference, also one whose own context is
  // already gone, so a short-lived clone does the dropping.
  if (fz_context* ctx = new_scratch_context()) {
    drop_document(ctx, impl_->doc);
    fz_drop_context(ctx);
  }
}

uint64_t ParsedDocument::page_count() const noexcept { return impl_->pages; }

const std::vector<uint32_t>& ParsedDocument::layer_numbers() const noexcept { return impl_->layer_numbers; }

std::shared_ptr<ParsedDocument> open_parsed_document(SharedBytes bytes, std::string_view password) {
  if (!bytes) return nullptr;
  fz_context* ctx = thread_context();
  if (!ctx) return nullptr;
  crypt::SecretBytes pw(password);  // MuPDF takes a terminated string
  pw.push_back('\0');
  PageTreeFacts tree;
  pdf_document* doc = open_document(ctx, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(),
                                    pw.data(), &tree);
  if (!doc) return nullptr;
  auto impl = std::make_unique<ParsedDocument::Impl>();
  impl->doc = doc;
  impl->password = std::move(pw);
  impl->bytes = std::move(bytes);
  impl->pages = tree.pages;
  impl->tree = tree;
  auto parsed = std::make_shared<ParsedDocument>(std::move(impl));
  const int layers = count_layers(ctx, doc);
  if (layers > 0) {
    std::vector<uint32_t> numbers(static_cast<size_t>(layers));
    std::vector<uint8_t> states(static_cast<size_t>(layers));
    if (read_layers(ctx, doc, numbers.data(), states.data(), layers) == layers) {
      parsed->impl().layer_numbers = std::move(numbers);
      parsed->impl().layer_current = states;
      parsed->impl().layer_default = std::move(states);
    }
  }
  return parsed;
}

std::optional<PageBoxes> page_boxes(const ParsedDocument& doc, uint64_t page) {
  ParsedDocument::Impl& impl = doc.impl();
  if (page >= impl.pages) return std::nullopt;
  {
    std::lock_guard lock(impl.boxes_lock);
    if (auto it = impl.boxes.find(page); it != impl.boxes.end()) return it->second;
  }
  fz_context* ctx = thread_context();
  if (!ctx) return std::nullopt;
  RawBoxes raw{};
  int ok = 0;
  {
    const std::unique_lock lock = lock_document(impl.lock);
    ok = read_boxes(ctx, impl.doc, static_cast<int>(page), &raw);
  }
  if (!ok) return std::nullopt;
  PageBoxes boxes;
  std::copy(raw.media, raw.media + 4, boxes.media);
  std::copy(raw.crop, raw.crop + 4, boxes.crop);
  boxes.user_unit = raw.user_unit > 0 && std::isfinite(raw.user_unit) ? raw.user_unit : 1.0f;
  int rotate = raw.rotate % 360;
  if (rotate < 0) rotate += 360;
  boxes.rotation = rotate % 90 == 0 ? static_cast<uint8_t>(rotate / 90) : 0;
  std::lock_guard lock(impl.boxes_lock);
  impl.boxes.emplace(page, boxes);
  return boxes;
}

namespace {

constexpr float kA4Width = 595.2756f;
constexpr float kA4Height = 841.8898f;
constexpr float kEmptySide = 1.0f / 4096.0f;

// The visible box in PDF units: x0, y0 and the two sides before UserUnit.
struct VisibleBox {
  double x0, y0;
  float w, h;
};

VisibleBox visible_box(const PageBoxes& b) {
  const double x0 = std::max(b.media[0], b.crop[0]);
  const double x1 = std::min(b.media[2], b.crop[2]);
  const double y0 = std::max(b.media[1], b.crop[1]);
  const double y1 = std::min(b.media[3], b.crop[3]);
  float w = static_cast<float>(std::max(x1 - x0, 0.0));
  float h = static_cast<float>(std::max(y1 - y0, 0.0));
  if (!(std::fabs(w) > kEmptySide) || !(std::fabs(h) > kEmptySide)) {
    return {x0, y0, kA4Width, kA4Height};
  }
  float m = 1.0f / b.user_unit;
  if (m * b.user_unit < 1.0f) m = std::nextafter(m, INFINITY);
  return {x0, y0, std::max(w, m), std::max(h, m)};
}

}  // namespace

PageSize display_size(const PageBoxes& boxes) {
  const VisibleBox v = visible_box(boxes);
  float w = v.w * boxes.user_unit;
  float h = v.h * boxes.user_unit;
  if (boxes.rotation == 1 || boxes.rotation == 3) std::swap(w, h);
  return {w, h};
}

Matrix display_transform(const PageBoxes& boxes) {
  const VisibleBox v = visible_box(boxes);
  const float uu = boxes.user_unit;
  // User space to unrotated display space: y flipped about the box's top.
  fz_matrix m = fz_concat(fz_translate(static_cast<float>(-v.x0), static_cast<float>(-(v.y0 + v.h))),
                          fz_scale(uu, -uu));
  const float w = v.w * uu;
  const float h = v.h * uu;
  switch (boxes.rotation) {
    case 1:
      m = fz_concat(m, fz_matrix{0, 1, -1, 0, h, 0});
      break;  // 90 degrees clockwise
    case 2:
      m = fz_concat(m, fz_matrix{-1, 0, 0, -1, w, h});
      break;
    case 3:
      m = fz_concat(m, fz_matrix{0, -1, 1, 0, 0, w});
      break;
    default:
      break;
  }
  return from_fz(m);
}

pdf_document* open_pdf_bytes(fz_context* ctx, const unsigned char* data, size_t size) {
  fz_stream* stm = fz_open_memory(ctx, data, size);
  pdf_document* doc = nullptr;
  fz_try(ctx) { doc = pdf_open_document_with_stream(ctx, stm); }
  fz_always(ctx) { fz_drop_stream(ctx, stm); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return doc;
}

pdf_document* open_document(fz_context* ctx, const unsigned char* data, size_t size, const char* password,
                             PageTreeFacts* tree) {
  pdf_document* doc = nullptr;
  fz_var(doc);
  fz_try(ctx) {
    doc = open_pdf_bytes(ctx, data, size);
    if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password)) {
      fz_throw(ctx, FZ_ERROR_GENERIC, "the password does not open the document");
    }
  }
  fz_catch(ctx) {
    pdf_drop_document(ctx, doc);
    return nullptr;
  }
  *tree = load_page_map(ctx, doc);
  return doc;
}

void drop_document(fz_context* ctx, pdf_document* doc) {
  fz_try(ctx) {
    drop_page_map(ctx, doc);
    pdf_drop_document(ctx, doc);
  }
  fz_catch(ctx) {}
}

void apply_layers(fz_context* ctx, pdf_document* target, std::vector<uint8_t>& current, const ParsedDocument::Impl& doc,
                  const InterpreterSettings& settings) {
  for (size_t i = 0; i < doc.layer_numbers.size() && i < current.size(); ++i) {
    bool on = doc.layer_default[i] != 0;
    if (on && settings.hidden_layers) {
      const auto& hidden = *settings.hidden_layers;
      on = std::find(hidden.begin(), hidden.end(), doc.layer_numbers[i]) == hidden.end();
    }
    if ((current[i] != 0) != on) {
      enable_layer(ctx, target, static_cast<int>(i), on ? 1 : 0);
      current[i] = on ? 1 : 0;
    }
  }
}

void apply_layers(fz_context* ctx, ParsedDocument::Impl& doc, const InterpreterSettings& settings) {
  apply_layers(ctx, doc.doc, doc.layer_current, doc, settings);
}

}  // namespace quillet::interpreter
