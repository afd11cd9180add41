// The inspection's object source over the interpreter's object reader, used
// when our own document model cannot read a file (or needed repairs to open
// it).

#include <map>
#include <mutex>

#include "inspect/objects.hpp"
#include "interpreter/object_reader.hpp"

namespace quillet::inspect {
namespace {

class ReaderSource final : public ObjectSource {
 public:
  explicit ReaderSource(std::unique_ptr<interpreter::ObjectReader> reader) : reader_(std::move(reader)) {}

  const SourceDictionary& trailer() const override { return reader_->trailer(); }

  SourceResult<const SourceValue*> object(cos::ObjectId id) const override {
    std::lock_guard lock(mutex_);
    if (auto it = objects_.find(id); it != objects_.end()) {
      if (!it->second) return std::unexpected(SourceError::object_not_found(id));
      return it->second.get();
    }
    std::unique_ptr<SourceValue>& slot = objects_[id];
    std::optional<cos::Object> value = reader_->load(id);
    if (!value) return std::unexpected(SourceError::object_not_found(id));
    slot = std::make_unique<SourceValue>(std::move(*value));
    return slot.get();
  }

  bool is_encrypted() const override {
    std::lock_guard lock(mutex_);
    return reader_->decrypts() || trailer().contains("Encrypt");
  }

  std::expected<std::string, std::string> decode_stream(std::optional<cos::ObjectId> id, const cos::Stream& stream,
                                                        uint64_t limit) const override {
    if (!id) return ObjectSource::decode_stream(id, stream, limit);
    std::lock_guard lock(mutex_);
    return reader_->decode_stream(id->num, limit);
  }

 protected:
  uint32_t reference_limit() const override { return kReaderReferenceLimit; }

 private:
  std::unique_ptr<interpreter::ObjectReader> reader_;
  mutable std::mutex mutex_;
  mutable std::map<cos::ObjectId, std::unique_ptr<SourceValue>> objects_;
};

}  // namespace

std::expected<std::unique_ptr<ObjectSource>, std::string> reader_source(std::string_view bytes,
                                                                        std::optional<std::string_view> password,
                                                                        std::shared_ptr<const std::string> keep) {
  auto reader = interpreter::ObjectReader::open(bytes, password, std::move(keep));
  if (!reader) return std::unexpected(std::move(reader.error()));
  return std::make_unique<ReaderSource>(std::move(*reader));
}

}  // namespace quillet::inspect
