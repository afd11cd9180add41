#pragma once
// The payloads of the accessibility actions: tagging, alternate text, the
// structure tree and artifacts.

#include <cstdint>
#include <optional>
#include <string>

#include "cos/object.hpp"

namespace quillet::engine {

// Action inherits this holder, so each payload is named Action::AutoTagText etc.
struct AccessibilityPayloads {
  struct AutoTagText {};
  struct SetAlternateText {
    uint32_t element = 0;             // object number; the generation is the document's current one
    std::optional<std::string> text;  // absent: removed
  };
  struct TagFormFields {};
  struct ChangeTagProperties {
    cos::ObjectId element;
    uint8_t property = 0;
    std::optional<std::string> text;
  };
  struct MoveTag {
    cos::ObjectId element;
    cos::ObjectId target;
    uint8_t position = 0;
  };
  struct MarkFigureDecorative {
    uint32_t element = 0;  // object number; the generation is the document's current one
  };
  struct MarkAsArtifact {
    cos::ObjectId element;
  };
};

}  // namespace quillet::engine
