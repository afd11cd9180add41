// MuPDF's object reader: the document inspection reads through it when our
// own document model cannot read a file (or needed repairs to open it).
//
// MuPDF reports errors by longjmp: every MuPDF call sits in a small C-style
// function that owns no C++ object with a destructor. Values are converted
// from direct objects only (references stay references), which MuPDF's
// accessors read without loading anything and therefore without throwing.

#include "interpreter/object_reader.hpp"

#include <algorithm>
#include <cstring>

#include "mupdf_internal.hpp"

namespace quillet::interpreter {
namespace {

constexpr size_t kMessageSize = 256;

void copy_message(fz_context* ctx, char* out) { copy_caught_message(ctx, out, kMessageSize); }

// C-style. status: 0 opened, 1 the password does not open it, 2 error (message).
pdf_document* open_reader(fz_context* ctx, const char* data, size_t size, const char* password, int* status,
                          char* message) {
  pdf_document* doc = nullptr;
  fz_var(doc);
  *status = 0;
  fz_try(ctx) {
    doc = open_pdf_bytes(ctx, reinterpret_cast<const unsigned char*>(data), size);
    if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password)) *status = 1;
  }
  fz_catch(ctx) {
    *status = 2;
    copy_message(ctx, message);
  }
  if (*status != 0 && doc) {
    fz_try(ctx) { pdf_drop_document(ctx, doc); }
    fz_catch(ctx) {}
    doc = nullptr;
  }
  return doc;
}

void drop_obj(fz_context* ctx, pdf_obj* obj) { pdf_drop_obj(ctx, obj); }
void drop_buffer(fz_context* ctx, fz_buffer* buf) { fz_drop_buffer(ctx, buf); }

pdf_obj* trailer_of(fz_context* ctx, pdf_document* doc) {
  pdf_obj* t = nullptr;
  fz_var(t);
  fz_try(ctx) { t = pdf_keep_obj(ctx, pdf_trailer(ctx, doc)); }
  fz_catch(ctx) { t = nullptr; }
  return t;
}

int has_crypt(pdf_document* doc) { return doc->crypt != nullptr; }

// C-style. status: 0 loaded, 1 no object under that number and generation.
pdf_obj* load_exact(fz_context* ctx, pdf_document* doc, uint32_t num, uint16_t gen, int* status, int* is_stream) {
  pdf_obj* obj = nullptr;
  fz_var(obj);
  *status = 1;
  *is_stream = 0;
  fz_try(ctx) {
    if (num > 0 && num < static_cast<uint32_t>(pdf_xref_len(ctx, doc))) {
      pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, static_cast<int>(num));
      if (entry && (entry->type == 'n' || entry->type == 'o')) {
        // An entry in an object stream keeps its index where a generation would be.
        const unsigned expected = entry->type == 'o' ? 0 : entry->gen;
        if (expected == gen) {
          obj = pdf_load_object(ctx, doc, static_cast<int>(num));
          *is_stream = pdf_obj_num_is_stream(ctx, doc, static_cast<int>(num));
          *status = 0;
        }
      }
    }
  }
  fz_catch(ctx) {
    pdf_drop_obj(ctx, obj);
    obj = nullptr;
    *status = 1;
  }
  return obj;
}

fz_buffer* raw_stream(fz_context* ctx, pdf_document* doc, uint32_t num) {
  fz_buffer* buf = nullptr;
  fz_var(buf);
  fz_try(ctx) { buf = pdf_load_raw_stream_number(ctx, doc, static_cast<int>(num)); }
  fz_catch(ctx) { buf = nullptr; }
  return buf;
}

// C-style: the decoded data of stream `num`, at most `limit` bytes.
// status: 0 read, 1 over the limit, 2 error (message).
fz_buffer* decoded_stream(fz_context* ctx, pdf_document* doc, uint32_t num, uint64_t limit, int* status,
                          char* message) {
  fz_stream* stm = nullptr;
  fz_buffer* buf = nullptr;
  fz_var(stm);
  fz_var(buf);
  *status = 0;
  fz_try(ctx) {
    stm = pdf_open_stream_number(ctx, doc, static_cast<int>(num));
    buf = fz_new_buffer(ctx, 4096);
    unsigned char chunk[65536];
    while (true) {
      const size_t n = fz_read(ctx, stm, chunk, sizeof chunk);
      if (n == 0) break;
      if (buf->len + n > limit) {
        *status = 1;
        break;
      }
      fz_append_data(ctx, buf, chunk, n);
    }
  }
  fz_always(ctx) { fz_drop_stream(ctx, stm); }
  fz_catch(ctx) {
    fz_drop_buffer(ctx, buf);
    buf = nullptr;
    *status = 2;
    copy_message(ctx, message);
  }
  if (*status != 0) {
    fz_drop_buffer(ctx, buf);
    buf = nullptr;
  }
  return buf;
}

// A direct object in our form; references stay references.
cos::Object convert(fz_context* ctx, pdf_obj* obj, uint32_t depth) {
  if (!obj || depth > kReaderConversionDepth) return cos::Object::null();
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
    const int n = pdf_array_len(ctx, obj);
    out.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) out.push_back(convert(ctx, pdf_array_get(ctx, obj, i), depth + 1));
    return cos::Object(std::move(out));
  }
  if (pdf_is_dict(ctx, obj)) {
    cos::Dictionary out;
    const int n = pdf_dict_len(ctx, obj);
    for (int i = 0; i < n; ++i) {
      pdf_obj* key = pdf_dict_get_key(ctx, obj, i);
      if (!pdf_is_name(ctx, key)) continue;
      out.insert(std::string(pdf_to_name(ctx, key)), convert(ctx, pdf_dict_get_val(ctx, obj, i), depth + 1));
    }
    return cos::Object(std::move(out));
  }
  return cos::Object::null();
}

}  // namespace

struct ObjectReader::Impl {
  pdf_document* doc = nullptr;
  cos::Dictionary trailer;
  std::shared_ptr<const std::string> keep;  // MuPDF reads from these bytes
};

ObjectReader::ObjectReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ObjectReader::~ObjectReader() {
  if (fz_context* ctx = thread_context()) {
    drop_document(ctx, impl_->doc);
  } else if (fz_context* scratch = new_scratch_context()) {
    drop_document(scratch, impl_->doc);
    fz_drop_context(scratch);
  }
}

const cos::Dictionary& ObjectReader::trailer() const { return impl_->trailer; }

std::optional<cos::Object> ObjectReader::load(cos::ObjectId id) const {
  fz_context* ctx = thread_context();
  if (!ctx) return std::nullopt;
  int status = 1, is_stream = 0;
  pdf_obj* obj = load_exact(ctx, impl_->doc, id.num, id.gen, &status, &is_stream);
  if (status != 0) return std::nullopt;
  cos::Object value;
  try {
    value = convert(ctx, obj, 0);
  } catch (...) {
    drop_obj(ctx, obj);
    throw;
  }
  drop_obj(ctx, obj);
  if (is_stream && value.as_dict()) {
    std::string bytes;
    if (fz_buffer* buf = raw_stream(ctx, impl_->doc, id.num)) {
      unsigned char* data = nullptr;
      const size_t len = fz_buffer_storage(ctx, buf, &data);
      try {
        bytes.assign(reinterpret_cast<const char*>(data), len);
      } catch (...) {
        drop_buffer(ctx, buf);
        throw;
      }
      drop_buffer(ctx, buf);
    }
    value = cos::Object(cos::Stream(std::move(*value.as_dict()), std::move(bytes)));
  }
  return value;
}

bool ObjectReader::decrypts() const { return has_crypt(impl_->doc) != 0; }

std::expected<std::string, std::string> ObjectReader::decode_stream(uint32_t num, uint64_t limit) const {
  fz_context* ctx = thread_context();
  if (!ctx) return std::unexpected(std::string("the PDF reader is not available"));
  int status = 0;
  char message[kMessageSize] = {0};
  fz_buffer* buf = decoded_stream(ctx, impl_->doc, num, limit, &status, message);
  if (status == 1) return std::unexpected("the decoded stream is larger than " + std::to_string(limit) + " bytes");
  if (status == 2 || !buf) return std::unexpected(std::string("the stream could not be decoded: ") + message);
  unsigned char* data = nullptr;
  const size_t len = fz_buffer_storage(ctx, buf, &data);
  std::string out;
  try {
    out.assign(reinterpret_cast<const char*>(data), len);
  } catch (...) {
    drop_buffer(ctx, buf);
    throw;
  }
  drop_buffer(ctx, buf);
  return out;
}

std::expected<std::unique_ptr<ObjectReader>, std::string> ObjectReader::open(std::string_view bytes,
                                                                             std::optional<std::string_view> password,
                                                                             std::shared_ptr<const std::string> keep) {
  fz_context* ctx = thread_context();
  if (!ctx) return std::unexpected(std::string("the PDF reader is not available"));
  const std::string pw(password.value_or(""));  // MuPDF takes a terminated string
  int status = 0;
  char message[kMessageSize] = {0};
  pdf_document* doc = open_reader(ctx, bytes.data(), bytes.size(), pw.c_str(), &status, message);
  if (status == 1) {
    return std::unexpected(
        std::string(password ? "the password does not open the file" : "the file is encrypted and needs a password"));
  }
  if (!doc) return std::unexpected(std::string("the file could not be read: ") + message);
  pdf_obj* t = trailer_of(ctx, doc);
  cos::Object trailer;
  try {
    trailer = convert(ctx, t, 0);
  } catch (...) {
    drop_obj(ctx, t);
    drop_document(ctx, doc);
    throw;
  }
  drop_obj(ctx, t);
  auto impl = std::make_unique<Impl>();
  impl->doc = doc;
  if (cos::Dictionary* d = trailer.as_dict()) impl->trailer = std::move(*d);
  impl->keep = std::move(keep);
  return std::make_unique<ObjectReader>(std::move(impl));
}

}  // namespace quillet::interpreter
