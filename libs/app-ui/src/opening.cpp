// Opening a document into a tab: the open road on the interface thread
// (App::open_path and the synchronous opening before the first frame), the
// worker's outcomes, the open-password prompt's answer, and the first view of
// a new tab.

#include <algorithm>
#include <filesystem>

#include <fmt/core.h>

#include "app-ui/app.hpp"
#include "app-ui/create_input.hpp"
#include "app-ui/files.hpp"
#include "app-ui/i18n.hpp"
#include "app-ui/settings.hpp"
#include "textutil/utf8.hpp"

namespace quillet::ui {
namespace {


constexpr std::string_view kNotConvertible = "converting images and text files to PDF is not available yet";

std::string display_name_of(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string name = p.filename().string();
  return textutil::lossy_utf8(name.empty() ? path : name);
}

std::string failure_text(const OpenFailure& failure) { return failure.text; }

bool wants_password(const OpenFailure& failure) {
  return failure.kind == OpenFailure::Kind::PasswordRequired || failure.kind == OpenFailure::Kind::WrongPassword;
}

std::string wrong_password_message() { return std::string(i18n::tr("Incorrect password. Try again.")); }

std::optional<std::string> prompt_message(const OpenFailure& failure) {
  if (failure.kind == OpenFailure::Kind::WrongPassword) return wrong_password_message();
  return std::nullopt;
}

}  // namespace

// ---- the road every opening by path takes

OpenPathResult App::open_path(const std::string& path, std::optional<std::string> then_command) {
  for (size_t i = 0; i < tabs.size(); ++i) {
    const auto info = documents.info(tabs[i].id);
    if (!info || !info->path || !files::same_path(*info->path, path)) continue;
    active_tab = i;
    if (then_command) run_command_guarded(*then_command);
    return OpenPathResult::AlreadyOpen;
  }
  for (const PendingOpen& pending : pending_opens) {
    if (pending.path && files::same_path(*pending.path, path)) return OpenPathResult::Queued;
  }
  const std::string name = display_name_of(path);
  const std::optional<FileStamp> stamp = FileStamp::of_path(path);

  if (interface_context == nullptr) {
    // Before the first frame there is no window to keep painting: open here.
    auto bytes = files::read_whole_file(path);
    if (!bytes) {
      set_status_translated(i18n::substitute(i18n::tr("Couldn't read {name}: {e}"),
                                             {{"name", name}, {"e", bytes.error().message()}}));
      return OpenPathResult::Failed;
    }
    const size_t before = tabs.size();
    if (auto opened = open_document_at(name, path, std::move(*bytes), true); !opened) {
      set_status_translated(
          i18n::substitute(i18n::tr("Couldn't open {name}: {e}"), {{"name", name}, {"e", opened.error()}}));
      return OpenPathResult::Failed;
    }
    if (password_prompt && password_prompt->path == path) {
      password_prompt->then_command = std::move(then_command);
      return OpenPathResult::Opened;
    }
    if (tabs.size() > before) {
      if (then_command) run_command_guarded(*then_command);
      return OpenPathResult::Opened;
    }
    return OpenPathResult::Failed;
  }

  DocumentOpenRequest request;
  request.name = name;
  request.path = path;
  request.source = open_source::File{path};
  request.stamp = stamp;
  request.then_command = std::move(then_command);
  request.activate = true;
  if (auto queued = start_open_worker(std::move(request)); !queued) {
    set_status_translated(
        i18n::substitute(i18n::tr("Couldn't open {name}: {e}"), {{"name", name}, {"e", queued.error()}}));
    return OpenPathResult::Failed;
  }
  return OpenPathResult::Queued;
}

std::expected<void, std::string> App::open_document_at(std::string name, std::optional<std::string> path,
                                                       SharedBytes bytes, bool activate) {
  const std::optional<size_t> was_active = active_tab;
  auto converted = open_converted(name, bytes);
  if (!converted) return std::unexpected(converted.error());
  if (*converted == Converted::Done) {
    if (!activate) active_tab = was_active;
    return {};
  }
  return open_document_into_tab(std::move(name), std::move(path), std::move(bytes), std::nullopt, activate);
}

std::expected<Converted, std::string> App::open_converted(const std::string& name, const SharedBytes& bytes) {
  const auto kind = create::classify_input(name, bytes ? std::string_view(*bytes) : std::string_view());
  if (kind != create::InputKind::Image && kind != create::InputKind::Text) return Converted::NotConvertible;
  // Making PDFs from images and text comes with the create tools; until then
  // such a file is refused rather than opened as something it is not.
  return std::unexpected(std::string(kNotConvertible));
}

std::expected<void, std::string> App::open_document_into_tab(std::string name, std::optional<std::string> path,
                                                             SharedBytes bytes, std::optional<Password> password,
                                                             bool activate) {
  const uint64_t length = bytes ? bytes->size() : 0;
  auto opened = open_worker::open_caught(documents.open_context(), name, path, bytes, password);
  if (opened) {
    const std::optional<FileStamp> stamp = path ? FileStamp::of_path(*path) : std::nullopt;
    auto made = apply_view_settings(name, std::move(path), length, std::move(*opened), activate);
    if (!made) return std::unexpected(made.error());
    // The program's own read: a save asks first only when the file changed after it.
    file_watch.note_written(*made, stamp);
    return {};
  }
  if (wants_password(opened.error())) {
    std::optional<FileStamp> stamp;
    if (path) stamp = FileStamp::of_path(*path);
    password_prompt = OpenPasswordPrompt{std::move(name),  Password(),   std::move(path),      prompt_message(opened.error()),
                                         std::nullopt,     stamp,        std::nullopt,         std::move(bytes),
                                         std::nullopt,     activate};
    return {};
  }
  return std::unexpected(failure_text(opened.error()));
}

// ---- the worker's outcomes

void App::poll_open_outcomes() {
  if (open_queue && interface_context != nullptr) (*open_queue)->set_repaint_context(interface_context->repainter());
  // Outcomes wait while a question is asked.
  for (size_t i = 0; i < pending_opens.size();) {
    if (modal_interaction(true)) return;
    auto outcome = pending_opens[i].receiver->try_take();
    if (!outcome || outcome->id != pending_opens[i].id) {
      ++i;
      continue;
    }
    PendingOpen pending = std::move(pending_opens[i]);
    pending_opens.erase(pending_opens.begin() + static_cast<std::ptrdiff_t>(i));
    try {
      apply_open_outcome(std::move(pending), std::move(*outcome));
    } catch (const std::exception& e) {
      set_status_translated(i18n::substitute(i18n::tr("That didn't work: an internal error stopped it ({m})."),
                                             {{"m", *e.what() != '\0' ? e.what() : "unknown error"}}));
    }
  }
}

void App::apply_open_outcome(PendingOpen pending, OpenOutcome outcome) {
  const auto show = [&](std::string_view translated, std::string_view key, const std::string& value) {
    set_status_translated(i18n::substitute(translated, {{"name", pending.name}, {std::string(key), value}}));
  };
  if (auto* convert = std::get_if<open_outcome::Convert>(&outcome.result)) {
    auto converted = open_converted(pending.name, convert->bytes);
    if (!converted) {
      show(i18n::tr("Couldn't open {name}: {e}"), "e", converted.error());
    } else if (*converted == Converted::Done && pending.then_command) {
      run_command_guarded(*pending.then_command);
    }
    return;
  }
  if (auto* opened = std::get_if<open_outcome::Opened>(&outcome.result)) {
    if (opened->result) {
      const uint64_t length = opened->bytes ? opened->bytes->size() : 0;
      auto made = apply_view_settings(pending.name, pending.path, length, std::move(*opened->result), pending.activate);
      if (!made) {
        show(i18n::tr("Couldn't open {name}: {e}"), "e", made.error());
        return;
      }
      // The stamp was taken before the read, so a change during it still counts.
      file_watch.note_written(*made, pending.stamp);
      if (pending.destination) apply_link_destination(*pending.destination);
      if (pending.recovered) attach_recovered_snapshot(std::move(*pending.recovered));
      if (pending.then_command) run_command_guarded(*pending.then_command);
      return;
    }
    const OpenFailure& failure = opened->result.error();
    if (wants_password(failure)) {
      password_prompt = OpenPasswordPrompt{std::move(pending.name),        Password(),
                                           std::move(pending.path),        prompt_message(failure),
                                           std::move(pending.recovered),   pending.stamp,
                                           std::move(pending.destination), std::move(opened->bytes),
                                           std::move(pending.then_command), pending.activate};
      return;
    }
    show(i18n::tr("Couldn't open {name}: {e}"), "e", failure_text(failure));
    return;
  }
  if (auto* read = std::get_if<open_outcome::ReadFailed>(&outcome.result)) {
    show(i18n::tr("Couldn't read {name}: {e}"), "e", read->text);
  } else if (auto* link = std::get_if<open_outcome::LinkFailed>(&outcome.result)) {
    set_status_translated(i18n::substitute(i18n::tr("Couldn't follow linked PDF: {reason}"), {{"reason", link->text}}));
  } else if (auto* recover = std::get_if<open_outcome::RecoverFailed>(&outcome.result)) {
    show(i18n::tr("Couldn't recover {name}: {e}"), "e", recover->text);
  } else if (auto* fault = std::get_if<open_outcome::WorkerFailed>(&outcome.result)) {
    show(i18n::tr("Couldn't open {name}: {reason}"), "reason", fault->text);
  }
}

void App::apply_link_destination(const LinkDestination& destination) {
  if (tabs.empty()) return;
  DocumentTab& tab = tabs.back();
  const auto info = documents.info(tab.id);
  if (!info) return;
  switch (destination.kind) {
    case LinkDestination::Kind::None:
      return;
    case LinkDestination::Kind::Page:
      if (destination.page < info->pages) {
        tab.go_to_destination(destination.page, destination.view);
      } else {
        set_status("The linked PDF opened, but its page destination was out of range.");
      }
      return;
    case LinkDestination::Kind::Named:
      set_status("The linked PDF opened, but its named destination was not applied.");
      return;
  }
}

void App::attach_recovered_snapshot(RecoveredSnapshot snapshot) {
  if (tabs.empty()) return;
  recovered_snapshots[tabs.back().id] = std::move(snapshot.key);
}

// ---- the open-password prompt's answer

void App::submit_open_password(std::optional<Password> password) {
  if (!password_prompt) return;
  OpenPasswordPrompt prompt = std::move(*password_prompt);
  password_prompt.reset();
  if (!password) {
    // Cancel: a recovered snapshot can still be recovered later.
    if (prompt.recovered) snapshots_to_recover.push_back(std::move(*prompt.recovered));
    return;
  }
  if (interface_context == nullptr) {
    auto opened = open_document_into_tab(prompt.name, prompt.path, prompt.bytes, std::move(password), prompt.activate);
    if (!opened) {
      set_status_translated(
          i18n::substitute(i18n::tr("Couldn't open {name}: {e}"), {{"name", prompt.name}, {"e", opened.error()}}));
      return;
    }
    if (password_prompt) {
      // Wrong again: the new prompt keeps what the first request asked for.
      password_prompt->recovered = std::move(prompt.recovered);
      password_prompt->then_command = std::move(prompt.then_command);
      password_prompt->destination = std::move(prompt.destination);
      password_prompt->message = wrong_password_message();
      return;
    }
    if (prompt.destination) apply_link_destination(*prompt.destination);
    if (prompt.recovered) attach_recovered_snapshot(std::move(*prompt.recovered));
    if (prompt.then_command) run_command_guarded(*prompt.then_command);
    return;
  }
  DocumentOpenRequest request;
  request.name = prompt.name;
  request.path = prompt.path;
  request.password = std::move(password);
  request.recovered = prompt.recovered;
  request.source = open_source::Bytes{prompt.bytes};
  request.stamp = prompt.stamp;
  request.destination = prompt.destination;
  request.then_command = prompt.then_command;
  request.activate = prompt.activate;
  if (auto queued = start_open_worker(std::move(request)); !queued) {
    prompt.message = queued.error();
    password_prompt = std::move(prompt);
  }
}

// ---- a new tab and its first view

std::expected<uint64_t, std::string> App::apply_view_settings(const std::string& name, std::optional<std::string> path,
                                                              uint64_t file_length, OpenedDocument session,
                                                              bool activate) {
  const uint64_t id = documents.adopt(std::move(session));
  // A prompt still waiting is closed; its snapshot goes back to the list.
  if (password_prompt) {
    if (password_prompt->recovered) snapshots_to_recover.push_back(std::move(*password_prompt->recovered));
    password_prompt.reset();
  }
  documents.set_reading_params(id, reading_colors);
  const auto info = documents.info(id);
  if (!info) return std::unexpected(std::string("the document could not be opened"));
  const InitialViewInfo initial = documents.initial_view(id);
  const WorkspaceMode opening_mode = requested_mode.value_or(default_mode);
  const bool panel_hidden = right_panel_closed;

  if (activate && !side_panels.side_panel && !panel_hidden && opening_mode != WorkspaceMode::Read) {
    side_panels.side_panel = "Pages";
  }

  ViewDefaults defaults;
  defaults.zoom = default_view.zoom;
  defaults.zoom_kind = default_view.fit;
  defaults.layout = default_view.two_page ? ViewLayout::TwoUp : ViewLayout::Single;
  defaults.continuous = default_view.continuous;
  defaults.page_gaps = default_view.page_gaps;
  defaults.highlight_fields = highlight_fields;
  tabs.push_back(DocumentTab::create(id, documents.page_heights(id), defaults));
  if (activate) active_tab = tabs.size() - 1;
  DocumentTab& tab = tabs.back();

  // The side panel the document asks for.
  if (activate && !panel_hidden) {
    using Mode = InitialViewInfo::PageMode;
    const Mode mode = initial.full_screen ? initial.non_full_screen_page_mode : initial.page_mode;
    switch (mode) {
      case Mode::UseOutlines:
        side_panels.side_panel = "Bookmarks";
        break;
      case Mode::UseThumbs:
        side_panels.side_panel = "Pages";
        break;
      case Mode::UseAttachments:
        side_panels.side_panel = "Attachments";
        break;
      case Mode::UseOC:
        side_panels.side_panel = "Layers";
        break;
      case Mode::None:
        break;
    }
  }

  // The document's own layout and zoom.
  if (!always_default_view) {
    using Layout = InitialViewInfo::PageLayout;
    switch (initial.page_layout) {
      case Layout::SinglePage:
        tab.layout = ViewLayout::Single, tab.continuous = false;
        break;
      case Layout::OneColumn:
        tab.layout = ViewLayout::Single, tab.continuous = true;
        break;
      case Layout::TwoPageLeft:
        tab.layout = ViewLayout::TwoUp, tab.continuous = false;
        break;
      case Layout::TwoColumnLeft:
        tab.layout = ViewLayout::TwoUp, tab.continuous = true;
        break;
      case Layout::TwoPageRight:
        tab.layout = ViewLayout::TwoUp, tab.continuous = false, tab.cover = true;
        break;
      case Layout::TwoColumnRight:
        tab.layout = ViewLayout::TwoUp, tab.continuous = true, tab.cover = true;
        break;
      case Layout::Unset:
        break;
    }
    const bool measured = tab.viewport.x1 > tab.viewport.x0 && tab.viewport.y1 > tab.viewport.y0;
    const std::pair<float, float> centre =
        measured ? std::pair{(tab.viewport.x0 + tab.viewport.x1) / 2, (tab.viewport.y0 + tab.viewport.y1) / 2}
                 : std::pair{0.0f, 0.0f};
    using Zoom = InitialViewInfo::Zoom;
    switch (initial.zoom) {
      case Zoom::ActualSize:
        tab.set_zoom_at(1.0f, centre);
        break;
      case Zoom::Zoom:
        tab.set_zoom_at(static_cast<float>(initial.zoom_percent / 100.0), centre);
        break;
      case Zoom::Fit:
      case Zoom::FitB:
        tab.fit = ZoomKind::Page;
        break;
      case Zoom::FitH:
        tab.fit = ZoomKind::Width;
        break;
      case Zoom::FitV:
        tab.fit = ZoomKind::Height;
        break;
      case Zoom::None:
        break;
    }
  }

  // The opening page (the engine reports no opening destination of its own
  // yet: the OpenAction's page decides).
  if (initial.open_page > 0 && initial.open_page < tab.page_count) tab.go_to_page(initial.open_page);

  // The view remembered from the last time the file was open wins.
  if (restore_last_view && path) {
    const std::string absolute = absolute_path_text(*path);
    const auto remembered =
        std::find_if(last_views.begin(), last_views.end(), [&](const LastView& v) { return v.path == absolute; });
    if (remembered != last_views.end()) {
      if (auto display = parse_display(remembered->display)) {
        tab.set_layout(display->first ? ViewLayout::TwoUp : ViewLayout::Single, display->second);
      }
      if (remembered->cover != tab.cover) {
        tab.cover = remembered->cover;
        tab.retarget();
      }
      if (auto zoom = parse_zoom(ViewSetting{}, remembered->zoom)) {
        if (zoom->fit == ZoomKind::None) {
          tab.set_zoom(zoom->zoom);
        } else {
          tab.fit = zoom->fit;
          tab.retarget();
        }
      }
      if (remembered->page < tab.page_count) tab.go_to_page(remembered->page);
    }
  }

  // Every tab opened in full-screen mode shows one whole page at a time;
  // leaving full-screen mode brings its own view back.
  if (full_screen && !tab.saved_view) {
    tab.saved_view = ViewSetting{tab.zoom, tab.fit, tab.layout == ViewLayout::TwoUp, tab.continuous, tab.page_gaps};
    tab.continuous = false;
    tab.fit = ZoomKind::Page;
    tab.retarget();
  }

  if (activate) {
    if (initial.full_screen) full_screen_request = id;
    if (side_panels.tools_open && tools_pane_tool == "organize") tab.organize = true;
    all_tools_shown = false;
    if (requested_mode) {
      mode = *requested_mode;
    } else if (mode != default_mode) {
      const bool tools_were_open = side_panels.tools_open;
      mode = default_mode;
      side_panels.tools_open = tools_were_open;
    }
  }

  if (path) {
    std::erase_if(recent, [&](const RecentFile& entry) { return entry.path == *path; });
    recent.insert(recent.begin(), RecentFile{name, *path, info->pages, file_length});
    if (recent.size() > kMaxRecentFiles) recent.resize(kMaxRecentFiles);
  }
  return id;
}

// ---- titles

std::optional<std::string> App::tab_title(size_t index) const {
  if (index >= tabs.size()) return std::nullopt;
  const DocumentTab& tab = tabs[index];
  auto title = documents.document_title(tab.id);
  if (!title) return std::nullopt;
  if (!tab.revision) return title;
  const auto info = documents.info(tab.id);
  if (info && *title == info->name) return title;
  if (tab.revision->numbered) return fmt::format("{} (revision {})", *title, tab.revision->number);
  return fmt::format("{} (signed version)", *title);
}

}  // namespace quillet::ui
