#pragma once
// The payloads of the form actions: filling in and clearing fields, adding,
// changing, duplicating and deleting them, their tab and calculation order,
// importing form data and turning a form static.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/actions/common.hpp"
#include "inspect/inspect.hpp"

namespace quillet::engine {

// The kind of a form field, as the inspection names it.
using FieldKind = inspect::FieldKind;

// A value to give a form field.
struct FieldValue {
  struct Text {
    std::string text;
  };
  struct Check {
    bool checked = false;
  };
  struct Radio {
    std::optional<std::string> state;
  };
  struct Choice {
    std::vector<std::string> values;
  };
  std::variant<Text, Check, Radio, Choice> value;
};

// A new form field.
struct FieldDescription {
  std::string name;  // full name
  FieldKind kind = FieldKind::Text;
  bool multiline = false;            // text fields
  std::vector<std::string> options;  // combo and list boxes
};

// Changed properties of a form field; absent members stay as they are.
struct FieldProperties {
  std::optional<std::string> name;
  std::optional<std::string> tooltip;
  std::optional<bool> read_only;
  std::optional<bool> required;
  std::optional<bool> hidden;
  std::optional<bool> multiline;
  std::optional<double> font_size;
  std::optional<Rgb> text_colour;
  std::optional<std::optional<Rgb>> border_colour;
  std::optional<std::optional<Rgb>> fill_colour;
  std::optional<std::vector<std::string>> options;
  std::optional<std::string> default_value;
};

// Action inherits this holder, so each payload is named Action::FillField etc.
struct FormPayloads {
  struct FillField {
    std::string field;
    FieldValue value;
  };
  struct ClearForm {
    std::optional<std::vector<std::string>> fields;  // absent: every field
  };
  struct AddField {
    FieldDescription field;
    uint64_t page = 0;
    Rect rect;
    std::optional<std::string> export_value;
  };
  struct ChangeFieldProperties {
    std::string field;
    FieldProperties properties;
  };
  struct SetFieldImage {
    std::string field;
    SourceFile picture;
  };
  struct DuplicateField {
    std::string field;
    PageList pages;
  };
  struct DeleteField {
    std::string field;
  };
  struct SetPageTabOrder {
    PageList pages;
    uint8_t order = 0;
  };
  struct SetFieldTabOrder {
    std::vector<std::string> widgets;  // in their new order
    uint8_t flag = 0;
  };
  struct SetCalculationOrder {
    std::vector<std::string> fields;
  };
  struct ImportFormData {
    std::string file_name;
    SourceFile bytes;
  };
  struct ConvertToStaticForm {};
};

}  // namespace quillet::engine
