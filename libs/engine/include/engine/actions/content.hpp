#pragma once
// The payloads of the page-content actions: editing text and images in the
// page content, items added on top of a page, and recognized text.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cos/object.hpp"
#include "engine/actions/common.hpp"

namespace quillet::engine {

// A word found by text recognition, in PDF user space of its page.
struct RecognizedWord {
  std::string text;
  Rect box;
  double confidence = 0;
};

// The values of an image operation; the operation code says which are read.
struct ImageOperationValues {
  Rect rect;                  // 0 move: the new rectangle; 4 crop: the crop rectangle
  int32_t quarter_turns = 0;  // 1
  double angle = 0;           // 2, degrees
  uint8_t axis = 0;           // 3: 0 horizontal, 1 vertical
  std::string picture_name;   // 5
  SourceFile picture;         // 5
};

// The text settings of an added text item.
struct TextSettings {
  uint8_t family = 0;  // standard font family: Helvetica, Times, Courier
  bool bold = false;
  bool italic = false;
  double font_size = 12;
  Rgb colour{0, 0, 0};
  double char_spacing = 0;
  double word_spacing = 0;
  double line_height = 0;
  double horizontal_scale = 100;
  uint8_t alignment = 0;
  double rotation = 0;
};

struct TextItem {
  std::string text;
  Rect rect;
  TextSettings settings;
};

struct ImageItem {
  std::string name;
  Rect rect;
  double rotation = 0;
  double opacity = 1;
};

// A new value for an added item of a page.
using AddedItem = std::variant<TextItem, ImageItem>;

struct PastedImage {
  ImageItem item;
  PictureSource picture;
};

// The format of an edited text region.
struct TextFormat {
  std::optional<std::string> font;
  std::optional<double> font_size;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<uint8_t> alignment;
  std::optional<double> line_spacing;
};

// Action inherits this holder, so each payload is named Action::EditText etc.
struct ContentPayloads {
  struct RecognizeText {
    uint64_t page = 0;
    std::vector<RecognizedWord> words;
  };
  struct EditParagraph {
    uint64_t page = 0;
    uint64_t paragraph = 0;
    std::string text;
  };
  struct ImageOperation {
    uint64_t page = 0;
    uint64_t image = 0;
    uint8_t code = 0;  // 0 move, 1 quarter turns, 2 angle, 3 flip, 4 crop, 5 replace, 6 delete
    ImageOperationValues values;
  };
  struct MoveObjects {
    uint64_t page = 0;
    std::vector<uint64_t> objects;
    Point offset;
  };
  struct ResizeObjects {
    uint64_t page = 0;
    std::vector<uint64_t> objects;
    Rect old_rect;
    Rect new_rect;
  };
  struct GroupPageContent {
    uint64_t page = 0;
  };
  struct EditText {
    uint64_t page = 0;
    uint64_t paragraph = 0;  // index into the page's text regions
    std::string text;
    TextFormat format;
    std::optional<Rgb> cover_colour;
    std::optional<Rgb> text_colour;
  };
  struct LoadDocumentFont {
    uint64_t page = 0;
    std::string resource_name;
    cos::ObjectId font;
  };
  struct AddText {
    uint64_t page = 0;
    TextItem item;
  };
  struct AddImage {
    uint64_t page = 0;
    std::string name;
    SourceFile picture;
    std::optional<Rect> rect;
  };
  struct EditContent {
    uint64_t page = 0;
    uint64_t item = 0;
    AddedItem new_item;
  };
  struct DeleteContent {
    uint64_t page = 0;
    uint64_t item = 0;
  };
  struct ReplaceImage {
    uint64_t page = 0;
    uint64_t item = 0;
    SourceFile picture;
  };
  struct Paste {
    uint64_t page = 0;
    std::variant<TextItem, PastedImage> item;
  };
};

}  // namespace quillet::engine
