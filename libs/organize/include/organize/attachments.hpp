#pragma once
// Attached files: the embedded file streams listed in the catalog's
// EmbeddedFiles name tree. Listing, attaching a file under a unique name and
// deleting an attachment by name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.hpp"
#include "organize/names.hpp"
#include "organize/organize.hpp"

namespace quillet::organize {

// A file to attach, as the interface reads it.
struct AttachRequest {
  std::string file_name;  // only the part after the last slash or backslash is used
  cos::ByteView data;
  std::optional<std::string> description;
  std::optional<std::string> mime_type;
};

// The media type of a file name by its extension (compared in lower case).
std::optional<std::string> attachment_mime_type(std::string_view file_name);

// The entries of the EmbeddedFiles tree in tree order; empty when there is
// none or it cannot be reached.
std::vector<NameTreeEntry> embedded_files(const cos::Document& doc);

// Attaches the file and returns the name it got: the file name, or with
// " (2)", " (3)"... when that is taken. `date` is a PDF date for ModDate.
Result<std::string> attach_file(cos::Document& doc, const AttachRequest& request,
                                const std::optional<std::string>& date);

// Deletes every attachment listed under the name (compared exactly).
Result<void> delete_attachment(cos::Document& doc, std::string_view name);

}  // namespace quillet::organize
