#pragma once
// Standard identifications (PDF/A and PDF/X claims) and output conditions:
// removing a claim that an edit may have broken, and carrying output
// intents, Trapped and the PDF/X identification into a new document.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.hpp"
#include "organize/organize.hpp"

namespace quillet::organize {

// The decode limit for profiles and the packet while reading conditions.
inline constexpr uint64_t kOutputConditionsDecodeLimit = 67108864;  // 64 MiB

enum class IdentificationStandard : uint8_t {
  PdfA = 0,  // "PDF/A"
  PdfX = 1,  // "PDF/X"
};

// "PDF/A" or "PDF/X".
std::string_view standard_name(IdentificationStandard standard);

// Removes the standard's XMP properties (and, for PDF/X, its Info keys);
// fails when the document declares none.
Result<void> remove_identification(cos::Document& doc, IdentificationStandard standard);

// One element of OutputIntents, each field empty when absent or mistyped.
struct OutputIntentInfo {
  cos::Bytes subtype;               // the S name's bytes
  cos::Bytes condition_identifier;  // OutputConditionIdentifier, raw
  cos::Bytes profile;               // DestOutputProfile decoded, or raw when decoding fails
  friend bool operator==(const OutputIntentInfo&, const OutputIntentInfo&) = default;
};

struct OutputConditions {
  std::vector<OutputIntentInfo> intents;
  std::optional<std::string> pdfx_version;
  std::optional<std::string> pdfx_conformance;
  // The catalog's OutputIntents as stored: what is copied into another document.
  std::optional<cos::Object> intents_object;
  std::optional<std::string> trapped;  // "True", "False" or "Unknown"
  bool has_metadata = false;

  // The same intents (pairwise), PDF/X identification and Trapped;
  // intents_object and has_metadata take no part.
  bool eq(const OutputConditions& other) const;
};

// Never fails: unreadable parts read as absent or empty.
OutputConditions output_conditions(const cos::Document& doc);

// One PDF/X value: Info's text (trimmed), else the packet's simple property.
std::optional<std::string> pdfx_value(const cos::Document& doc, const std::optional<std::string>& packet,
                                      std::string_view key, std::string_view property);

// The packet a new document receives with a PDF/X version.
std::string output_conditions_packet(const cos::Document& destination, const OutputConditions& conditions,
                                     std::string_view version);

}  // namespace quillet::organize
