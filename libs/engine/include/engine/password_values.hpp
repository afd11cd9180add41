#pragma once
// Values of password form fields never reach a file: every save and every
// recovery snapshot writes the document this gives instead of its own.

#include <optional>

#include "cos/document.hpp"
#include "engine/errors.hpp"

namespace quillet::engine {

// Nothing when the document has neither a text field with the Password flag
// nor a field bound to XFA data (write the document as it is); otherwise a
// copy in which every password field's value is removed, from the AcroForm
// values and from the XFA datasets. A failing step gives WriteFailed with
// that step's text. Defined with the session's saving code.
Result<std::optional<cos::Document>> clear_password_values(const cos::Document& document);

}  // namespace quillet::engine
