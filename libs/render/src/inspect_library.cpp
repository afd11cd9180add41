// The object source over MuPDF's object model.
//
// MuPDF reports errors by longjmp: its calls sit in small functions that own
// no C++ object with a destructor. Conversion into our objects reads only
// direct, already loaded objects (references are kept as references), which
// MuPDF's accessors read without loading anything.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <mutex>

#include "inspect_source_base.hpp"
#include "render/interpreter.hpp"

namespace quillet::render {
namespace {

pdf_document* open_document(fz_context* ctx, const char* data, size_t len, const char* password) {
  pdf_document* doc = nullptr;
  fz_stream* stm = nullptr;
  fz_var(doc);
  fz_var(stm);
  fz_try(ctx) {
    stm = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(data), len);
    doc = pdf_open_document_with_stream(ctx, stm);
    if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password)) {
      pdf_drop_document(ctx, doc);
      doc = nullptr;
    }
  }
  fz_always(ctx) { fz_drop_stream(ctx, stm); }
  fz_catch(ctx) {
    pdf_drop_document(ctx, doc);
    doc = nullptr;
  }
  return doc;
}

// status: 0 found, 1 not found, 2 library error.
pdf_obj* load_exact(fz_context* ctx, pdf_document* doc, uint32_t num, uint16_t gen, int* status) {
  pdf_obj* obj = nullptr;
  *status = 1;
  fz_try(ctx) {
    if (num > 0 && num < static_cast<uint32_t>(pdf_xref_len(ctx, doc))) {
      pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, static_cast<int>(num));
      if (entry && (entry->type == 'n' || entry->type == 'o')) {
        // An entry in an object stream keeps its index where the generation would be.
        unsigned expected = entry->type == 'o' ? 0 : entry->gen;
        if (expected == gen) {
          obj = pdf_load_object(ctx, doc, static_cast<int>(num));
          *status = 0;
        }
      }
    }
  }
  fz_catch(ctx) {
    obj = nullptr;
    *status = 2;
  }
  return obj;
}

fz_buffer* raw_stream(fz_context* ctx, pdf_document* doc, uint32_t num) {
  fz_buffer* buf = nullptr;
  fz_try(ctx) { buf = pdf_load_raw_stream_number(ctx, doc, static_cast<int>(num)); }
  fz_catch(ctx) { buf = nullptr; }
  return buf;
}

int num_is_stream(fz_context* ctx, pdf_document* doc, uint32_t num) {
  int is = 0;
  fz_try(ctx) { is = pdf_obj_num_is_stream(ctx, doc, static_cast<int>(num)); }
  fz_catch(ctx) { is = 0; }
  return is;
}

int has_crypt(pdf_document* doc) { return doc->crypt != nullptr; }

void drop_obj(fz_context* ctx, pdf_obj* obj) { pdf_drop_obj(ctx, obj); }
void drop_buffer(fz_context* ctx, fz_buffer* buf) { fz_drop_buffer(ctx, buf); }
void drop_document(fz_context* ctx, pdf_document* doc) { pdf_drop_document(ctx, doc); }

pdf_obj* trailer_of(fz_context* ctx, pdf_document* doc) {
  pdf_obj* t = nullptr;
  fz_try(ctx) { t = pdf_keep_obj(ctx, pdf_trailer(ctx, doc)); }
  fz_catch(ctx) { t = nullptr; }
  return t;
}

// A direct object as ours; references stay references. Streams take their
// raw data through `stream_num` (the object's own number) when given.
cos::Object convert(fz_context* ctx, pdf_obj* obj, uint64_t depth) {
  if (!obj || depth > kMaxObjectDepth) return cos::Object::null();
  if (pdf_is_indirect(ctx, obj)) {
    return cos::Object::reference(static_cast<uint32_t>(pdf_to_num(ctx, obj)),
                                  static_cast<uint16_t>(pdf_to_gen(ctx, obj)));
  }
  if (pdf_is_null(ctx, obj)) return cos::Object::null();
  if (pdf_is_bool(ctx, obj)) return cos::Object::boolean(pdf_to_bool(ctx, obj) != 0);
  if (pdf_is_int(ctx, obj)) return cos::Object::integer(pdf_to_int64(ctx, obj));
  if (pdf_is_real(ctx, obj)) return cos::Object::real(pdf_to_real(ctx, obj));
  if (pdf_is_name(ctx, obj)) return cos::Object::name(pdf_to_name(ctx, obj));
  if (pdf_is_string(ctx, obj)) {
    return cos::Object::string(std::string(pdf_to_str_buf(ctx, obj), pdf_to_str_len(ctx, obj)));
  }
  if (pdf_is_array(ctx, obj)) {
    cos::Array out;
    int n = pdf_array_len(ctx, obj);
    for (int i = 0; i < n; ++i) out.push_back(convert(ctx, pdf_array_get(ctx, obj, i), depth + 1));
    return cos::Object(std::move(out));
  }
  if (pdf_is_dict(ctx, obj)) {
    cos::Dictionary out;
    int n = pdf_dict_len(ctx, obj);
    for (int i = 0; i < n; ++i) {
      pdf_obj* key = pdf_dict_get_key(ctx, obj, i);
      if (!pdf_is_name(ctx, key)) continue;
      out.insert(std::string(pdf_to_name(ctx, key)), convert(ctx, pdf_dict_get_val(ctx, obj, i), depth + 1));
    }
    return cos::Object(std::move(out));
  }
  return cos::Object::null();
}

class LibrarySource final : public SourceBase {
 public:
  LibrarySource(std::shared_ptr<const std::string> bytes, pdf_document* doc, cos::Dictionary trailer)
      : bytes_(std::move(bytes)), doc_(doc), trailer_(std::move(trailer)) {}
  ~LibrarySource() override {
    if (fz_context* ctx = thread_context()) drop_document(ctx, doc_);
  }

  const cos::Dictionary& trailer() const override { return trailer_; }

  SourceResult<cos::ObjectRef> object(uint32_t num, uint16_t gen) const override {
    std::lock_guard lock(mutex_);
    fz_context* ctx = thread_context();
    if (!ctx) return std::unexpected(SourceError{SourceError::Kind::Library, num, gen, {}, {}, "no MuPDF context"});
    int status = 1;
    pdf_obj* obj = load_exact(ctx, doc_, num, gen, &status);
    if (status == 2) {
      return std::unexpected(
          SourceError{SourceError::Kind::Library, num, gen, {}, {}, "object " + std::to_string(num) + " could not be read"});
    }
    if (status != 0) return not_found(num, gen);
    cos::Object out;
    bool is_stream = false;
    try {
      out = convert(ctx, obj, 0);
      is_stream = num_is_stream(ctx, doc_, num) != 0;
    } catch (...) {
      drop_obj(ctx, obj);
      throw;
    }
    drop_obj(ctx, obj);
    if (is_stream && out.as_dict()) {
      fz_buffer* buf = raw_stream(ctx, doc_, num);
      if (!buf) return std::unexpected(SourceError{SourceError::Kind::Library, num, gen, {}, {}, "stream " + std::to_string(num) + " could not be read"});
      unsigned char* data = nullptr;
      size_t len = fz_buffer_storage(ctx, buf, &data);
      std::string bytes;
      try {
        bytes.assign(reinterpret_cast<const char*>(data), len);
      } catch (...) {
        drop_buffer(ctx, buf);
        throw;
      }
      drop_buffer(ctx, buf);
      out = cos::Object(cos::Stream(std::move(*out.as_dict()), std::move(bytes)));
    }
    return std::make_shared<const cos::Object>(std::move(out));
  }

  bool is_encrypted() const override { return encrypted_state() || trailer_.contains("Encrypt"); }

 private:
  bool encrypted_state() const {
    std::lock_guard lock(mutex_);
    return has_crypt(doc_) != 0;
  }

  std::shared_ptr<const std::string> bytes_;  // MuPDF reads from these bytes
  pdf_document* doc_;
  cos::Dictionary trailer_;
  mutable std::mutex mutex_;
};

}  // namespace

std::unique_ptr<ObjectSource> library_object_source(std::shared_ptr<const std::string> bytes,
                                                    std::string_view password) {
  if (!bytes) return nullptr;
  fz_context* ctx = thread_context();
  if (!ctx) return nullptr;
  std::string pw(password);
  pdf_document* doc = open_document(ctx, bytes->data(), bytes->size(), pw.c_str());
  if (!doc) return nullptr;
  pdf_obj* t = trailer_of(ctx, doc);
  cos::Dictionary trailer;
  try {
    cos::Object converted = convert(ctx, t, 0);
    if (cos::Dictionary* d = converted.as_dict()) trailer = std::move(*d);
  } catch (...) {
    drop_obj(ctx, t);
    drop_document(ctx, doc);
    return nullptr;
  }
  drop_obj(ctx, t);
  return std::make_unique<LibrarySource>(std::move(bytes), doc, std::move(trailer));
}

}  // namespace quillet::render
