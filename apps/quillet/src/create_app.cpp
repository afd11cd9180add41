#include "create_app.hpp"

#include <unistd.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app-ui/app.hpp"
#include "app-ui/control/control.hpp"
#include "app-ui/control/server.hpp"
#include "app-ui/i18n.hpp"
#include "app-ui/portable.hpp"
#include "app-ui/recovery.hpp"
#include "app-ui/settings.hpp"
#include "log/log.hpp"
#include "motion.hpp"

namespace quillet::app {
namespace {

constexpr std::string_view kTarget = "quillet";

// The running program's own App: it lets the last replies of the automation
// channel reach their clients before the process ends.
class ProgramApp final : public window::App {
 public:
  explicit ProgramApp(std::unique_ptr<ui::App> app) : app_(std::move(app)) {}
  void logic(window::Context& c) override { app_->logic(c); }
  void update(window::Context& c) override { app_->update(c); }
  void save(window::Storage& s) override { app_->save(s); }
  void raw_input_hook(window::Context& c, window::RawInput& r) override { app_->raw_input_hook(c, r); }
  bool prepare_frame(window::Context& c) override { return app_->prepare_frame(c); }
  void on_exit() override {
    if (app_->control) ui::control::wait_for_replies(std::chrono::milliseconds(1000));
  }

 private:
  std::unique_ptr<ui::App> app_;
};

}  // namespace

std::function<void(ui::App&)> app_created_hook;

std::string control_file_text(uint32_t pid, uint16_t port, const std::string& token) {
  nlohmann::json object = {{"pid", pid}, {"port", port}, {"token", token}};
  return object.dump();
}

std::expected<std::unique_ptr<window::App>, std::string> create_app(const StartupState& startup,
                                                                    window::CreationContext& creation) {
  // 1. From here on a failed start is not retried with another painter.
  if (startup.app_created) *startup.app_created = true;
  window::Context& context = creation.context;

  // 2.
  auto app = std::make_unique<ui::App>();
  app->metric_units = ui::i18n::measurement_system() == ui::i18n::MeasurementSystem::Metric;
  app->units = app->metric_units ? ui::PageUnits::Millimetres : ui::PageUnits::Inches;

  // 3. Settings and the stored window geometry.
  if (creation.storage != nullptr) {
    if (auto text = ui::stored_settings(*creation.storage)) app->load_settings(*text);
    app->saved_window_geometry = creation.storage->get(window::kWindowKey);
  }

  // 4. Reduced motion and the printer list (no printers in this build).
  app->reduce_motion_probe = [] { return motion::reduce_motion(); };
  app->system_theme_probe = [] { return ui::theme::system_theme(); };
  app->printer_list_source = [] { return std::vector<std::string>(); };

  // 5. The single-instance queue.
  if (startup.pending) {
    {
      std::lock_guard lock(startup.pending->mutex);
      startup.pending->wake = single_instance::wake(context.repainter());
    }
    app->take_pending = [pending = startup.pending](window::Context& ctx) {
      return single_instance::take_pending(*pending, ctx);
    };
  }

  // 6. The automation channel.
  if (startup.control) {
    const std::string& path = *startup.control;
    auto [ui, handle] = ui::control::install(context);
    std::string error;
    if (auto server = ui::control::start_server(std::move(handle))) {
      const std::string text = control_file_text(static_cast<uint32_t>(::getpid()), server->port, server->token);
      if (auto failed = window::write_file_atomically(path, text,
                                                      "no free name for the control file's temporary copy")) {
        error = *failed;
      } else {
        QLOG_INFO(kTarget, "UI control channel on 127.0.0.1:{} (connection details in {})", server->port, path);
      }
    } else {
      error = server.error();
    }
    if (!error.empty()) {
      const std::string text = fmt::format(
          "--control {}: {}. Use a control file in a folder only you can write, such as ~/.quillet-control.json", path,
          error);
      QLOG_ERROR(kTarget, "{}", text);
      return std::unexpected(text);
    }
    app->control = std::move(ui);
  }

  // 7. Recovery snapshots are looked for in their folder (none are written yet).
  app->recovery_folder = ui::recovery::recovery_dir();

  // 8. The painter.
  if (creation.gpu) {
    QLOG_INFO(kTarget, "drawing with the GPU back end on {} ({}, {}; 2-D textures up to {} pixels)", creation.gpu->name,
              creation.gpu->device_type, creation.gpu->backend, creation.gpu->max_texture_size);
    if (creation.gpu->device_type == "Cpu") {
      app->set_status(
          "Quillet is drawing without a graphics processor, so it may be slow. Updating the graphics driver may help.");
    }
  } else {
    QLOG_INFO(kTarget, "drawing with the OpenGL painter");
  }

  // 9. A refused portable folder.
  if (const auto& portable = ui::portable::ensure_detected(); portable.off_reason) {
    app->set_status_translated(ui::i18n::substitute(
        ui::i18n::tr("Portable mode is off: {folder} can't be written ({error}). Settings are kept in your user "
                     "folder instead."),
        {{"folder", portable.off_reason->data_folder.string()}, {"error", portable.off_reason->error}}));
  }

  // 10. Start files.
  if (startup.create_images) {
    if (auto message = app->start_create_images(startup.files)) app->set_status_translated(*message);
  } else {
    app->open_initial_files(startup.files);
    for (const std::string& file : startup.files) app->open_path(file);
  }

  // 11. Start options.
  for (const StartOption& option : startup.options) {
    if (auto message = app->apply_option(option.name, option.value)) {
      QLOG_WARN(kTarget, "--{} {}: {}", option.name, option.value, *message);
    }
  }
  if (app_created_hook) app_created_hook(*app);
  return std::make_unique<ProgramApp>(std::move(app));
}

}  // namespace quillet::app
