#include "motion.hpp"

#include <gio/gio.h>

#include "log/log.hpp"

namespace quillet::app::motion {
namespace {

constexpr std::string_view kTarget = "quillet::motion";
constexpr const char* kSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "enable-animations";

// Reads the setting anew; nothing is kept between calls.
std::optional<bool> read_animations(std::string& error) {
  // Deliver the settings back end's pending change notices first, so a value
  // changed by another process is seen.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) {
    error = "no settings schemas are installed";
    return std::nullopt;
  }
  // g_settings_new aborts the process on a missing schema: look it up first.
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
  if (schema == nullptr) {
    error = std::string("the settings schema ") + kSchema + " is not installed";
    return std::nullopt;
  }
  if (!g_settings_schema_has_key(schema, kKey)) {
    g_settings_schema_unref(schema);
    error = std::string("the settings schema ") + kSchema + " has no key " + kKey;
    return std::nullopt;
  }
  GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
  const bool enabled = g_settings_get_boolean(settings, kKey) != FALSE;
  g_object_unref(settings);
  g_settings_schema_unref(schema);
  return enabled;
}

}  // namespace

std::optional<bool> take_answer(std::optional<bool>& kept, const std::optional<bool>& animations_enabled,
                                const std::string& error) {
  if (!animations_enabled) {
    QLOG_DEBUG(kTarget, "system animation effects: {}", error);
    return std::nullopt;
  }
  const bool reduce = !*animations_enabled;
  if (!kept || *kept != reduce) QLOG_INFO(kTarget, "system animation effects: {}", reduce ? "off" : "on");
  kept = reduce;
  return reduce;
}

std::optional<bool> reduce_motion() {
  static std::optional<bool> kept;
  std::string error;
  const auto enabled = read_animations(error);
  return take_answer(kept, enabled, error);
}

}  // namespace quillet::app::motion
