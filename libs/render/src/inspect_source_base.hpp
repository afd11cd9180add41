#pragma once
// The operations both object sources share, built on trailer() and object().

#include "render/inspect_source.hpp"

namespace quillet::render {

class SourceBase : public ObjectSource {
 public:
  SourceResult<cos::ObjectRef> resolve(const cos::Object& object) const override;
  SourceResult<cos::Dictionary> dictionary(uint32_t num, uint16_t gen) const override;
  SourceResult<cos::Dictionary> catalog() const override;
  SourceResult<std::vector<cos::ObjectId>> page_references() const override;
  SourceResult<FontList> page_fonts(cos::ObjectId page) const override;

 protected:
  static std::unexpected<SourceError> not_found(uint32_t num, uint16_t gen) {
    return std::unexpected(SourceError{SourceError::Kind::NotFound, num, gen, {}, {}, {}});
  }
};

}  // namespace quillet::render
