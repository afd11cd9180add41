#include "engine/document_session.hpp"

#include <exception>
#include <thread>

#include <fmt/core.h>

#include "cos/text.hpp"
#include "cos/writer.hpp"
#include "crypt/security.hpp"
#include "engine/session.hpp"
#include "form_walk.hpp"
#include "log/log.hpp"
#include "organize/info.hpp"
#include "page_tree_repair.hpp"
#include "render/renderer.hpp"
#include "session_internal.hpp"
#include "session_state.hpp"
#include "utf8.hpp"

namespace quillet::engine {
namespace {

constexpr std::string_view kLogTarget = "quillet_engine::session";

bool unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The text without the characters `drop` accepts at either end.
template <class Pred>
std::string trim_code_points(const std::string& text, Pred drop) {
  const std::u32string cps = cos::utf8_to_code_points(text);
  size_t first = 0, last = cps.size();
  while (first < last && drop(cps[first])) ++first;
  while (last > first && drop(cps[last - 1])) --last;
  std::string out;
  for (size_t i = first; i < last; ++i) cos::append_utf8(out, cps[i]);
  return out;
}

}  // namespace

// ---- small helpers ----------------------------------------------------------------

const std::optional<crypt::SecretBytes>& access_password(const PasswordState& passwords) {
  return passwords.owner ? passwords.owner : passwords.open;
}

uint64_t render_worker_count(uint64_t processors) {
  if (processors == 0) return 3;
  if (processors == 1) return 1;
  return std::min<uint64_t>(processors, 8) - 1;
}

uint64_t system_render_workers() {
  // The processor count is read from the system on each ask; every renderer
  // of the run starts as many workers, so it is asked once.
  static const uint64_t workers = render_worker_count(std::thread::hardware_concurrency());
  return workers;
}

void push_unique_limited(std::vector<std::string>& target, const std::vector<std::string>& additions) {
  for (const std::string& text : additions) {
    if (std::find(target.begin(), target.end(), text) != target.end()) continue;
    if (target.size() >= kMaxSessionNotes) continue;
    target.push_back(text);
  }
}

std::optional<std::string> info_text(const cos::Document& document, std::string_view key) {
  std::optional<std::string> value = organize::info_value(document, key);
  if (!value) return std::nullopt;
  std::string text = trim_code_points(*value, [](char32_t c) { return c == 0; });
  text = trim_code_points(text, unicode_space);
  if (text.empty()) return std::nullopt;
  return text;
}

std::array<std::pair<std::optional<std::string>*, std::optional<std::string>>, 6> read_info_fields(
    inspect::InspectionReport& report, const cos::Document& document) {
  return {{{&report.title, info_text(document, "Title")},
           {&report.author, info_text(document, "Author")},
           {&report.subject, info_text(document, "Subject")},
           {&report.keywords, info_text(document, "Keywords")},
           {&report.creator, info_text(document, "Creator")},
           {&report.producer, info_text(document, "Producer")}}};
}

std::string reopen_failure_text(const InspectError& error) {
  switch (error.kind()) {
    case InspectError::Kind::NotReadable:
      return fmt::format("the file is not a readable PDF: {}", error.text());
    case InspectError::Kind::PasswordRequired:
      return "the document is protected by a password";
    case InspectError::Kind::WrongPassword:
      return "the password is incorrect";
    case InspectError::Kind::UnsupportedEncryption:
      return error.text();
  }
  return error.text();
}

OpenError open_error_from(const InspectError& error) {
  switch (error.kind()) {
    case InspectError::Kind::NotReadable:
      return OpenError::unreadable(error.text());
    case InspectError::Kind::PasswordRequired:
      return OpenError::password_required();
    case InspectError::Kind::WrongPassword:
      return OpenError::wrong_password();
    case InspectError::Kind::UnsupportedEncryption:
      return OpenError::other(error.text());
  }
  return OpenError::other(error.text());
}

FieldList list_fields(const cos::Document& document) {
  auto list = std::make_shared<std::vector<FormField>>();
  for (const detail::WalkedField& walked : detail::walk_fields(document)) {
    FormField field;
    field.full_name = walked.full_name;
    field.kind = detail::field_kind(walked);
    if (walked.value) field.values = detail::value_texts(*walked.value, document);
    field.flags = walked.flags;
    field.id = walked.id;
    list->push_back(std::move(field));
  }
  return list;
}

SignatureReports verify_signatures(const cos::Document& document, const cos::SharedBytes&,
                                   const std::shared_ptr<const TrustedCertificates>&,
                                   const std::shared_ptr<VerifyContext>&) {
  // Until signatures are checked, a signature field with a value counts as
  // signed, so that nothing rewrites the signed bytes.
  auto reports = std::make_shared<std::vector<SignatureReport>>();
  for (const detail::WalkedField& walked : detail::walk_fields(document)) {
    if (walked.type != "Sig") continue;
    const bool has_value = walked.value && walked.value->dict_or_stream_dict();
    reports->push_back(SignatureReport{walked.full_name, walked.id, has_value});
  }
  return reports;
}

namespace detail {

std::string fault_text(std::exception_ptr fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return e.what()[0] != '\0' ? std::string(e.what()) : std::string("unknown error");
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? std::string(s) : std::string("unknown error");
  } catch (...) {
  }
  return "unknown error";
}

cos::SaveOptions internal_save_options(std::optional<int64_t> mod_time) {
  cos::SaveOptions options;
  if (mod_time) options.mod_date = cos::pdf_date(*mod_time);
  options.id_seed = cos::kDefaultIdSeed;
  options.use_object_streams = true;
  options.prune_unreachable = false;
  return options;
}

std::unique_ptr<render::Renderer> make_renderer(const cos::SharedBytes& bytes, const render::RenderOptions& options) {
  return std::make_unique<render::Renderer>(bytes, system_render_workers(), options, false);
}

std::optional<std::string_view> password_view(const std::optional<crypt::SecretBytes>& password) {
  if (!password) return std::nullopt;
  return password->view();
}

bool saves_encrypted(const cos::Document& doc) {
  return doc.security_changed ? doc.save_security != nullptr : doc.security != nullptr;
}

}  // namespace detail

// ---- the session record -------------------------------------------------------------

SessionState::SessionState() = default;
SessionState::~SessionState() = default;
SessionState::SessionState(SessionState&&) noexcept = default;
SessionState& SessionState::operator=(SessionState&&) noexcept = default;

void SessionState::refresh_password() {
  if (!editable) return;
  open_password = editable->passwords.open;
  render_options.password = open_password ? std::make_shared<const crypt::SecretBytes>(*open_password) : nullptr;
}

bool SessionState::compute_modified() const {
  if (!editable) return false;
  const cos::Document& doc = editable->document;
  return unsaved_origin || editable->forced_change || !doc.changes.empty() || doc.security_changed ||
         doc.file.get() != editable->on_disk_bytes.get();
}

bool SessionState::reads_repaired_copy() const {
  return editable && repaired && repaired->source.get() == editable->document.file.get();
}

std::optional<cos::SharedBytes> write_repaired_copy(cos::Document& document) {
  if (!document.repairs || document.repairs->empty()) return std::nullopt;
  std::string failure;
  try {
    auto written = document.write_as_read();
    if (written) {
      document.repairs_mut().emplace_back(kRepairedCopyNote);
      return std::make_shared<const cos::Bytes>(std::move(*written));
    }
    failure = written.error().message();
  } catch (...) {
    failure = detail::fault_text(std::current_exception());
  }
  document.repairs_mut().push_back(fmt::format(fmt::runtime(kRepairedCopyFailedNote), failure));
  return std::nullopt;
}

bool SessionState::has_signed_field() const {
  if (!signatures) return false;
  return std::any_of(signatures->begin(), signatures->end(), [](const SignatureReport& r) { return r.is_signed; });
}

cos::SharedBytes SessionState::regenerate_missing_appearances(const cos::SharedBytes& bytes) {
  // Comments other programs left without an appearance are drawn for the
  // renderer only: the editable document keeps them as they are. (Drawing
  // missing field appearances belongs to the form layer.)
  if (!editable) return bytes;
  EditableState& state = *editable;
  if (!state.appearance_cache) state.appearance_cache = std::make_shared<AppearanceCache>();
  std::optional<cos::Document> drawn = annot::regenerate_missing_appearances(state.document, *state.appearance_cache);
  if (!drawn) return bytes;
  auto written = drawn->save(detail::internal_save_options());
  if (!written) {
    state.document.add_repair_note(
        fmt::format("missing comment or field appearances could not be drawn ({})", written.error().message()));
    return bytes;
  }
  return std::make_shared<const cos::Bytes>(std::move(*written));
}

// ---- opening ------------------------------------------------------------------------

std::expected<SessionState, InspectError> SessionState::open(const OpenContext& context, std::string display_name,
                                                             std::optional<std::string> source_path,
                                                             cos::SharedBytes file,
                                                             std::optional<std::string_view> password) {
  if (!file) file = std::make_shared<const cos::Bytes>();

  // The editable parse.
  std::optional<cos::Document> parsed;
  std::optional<std::string> parse_error;
  bool parse_fault = false;
  try {
    auto credentials = password ? cos::OpenCredentials::password(crypt::SecretBytes(*password))
                                : cos::OpenCredentials::none();
    auto opened = cos::Document::open(file, std::move(credentials), kEditableDecodeLimit);
    if (opened) {
      parsed = std::move(*opened);
    } else {
      parse_error = opened.error().message();
    }
  } catch (...) {
    parse_fault = true;
  }

  // A file that needed repairs to open is drawn, read and inspected as our
  // repair recovered it, which is often more than the interpreter's own
  // repair finds; the editable document keeps the original bytes for saving.
  std::optional<cos::SharedBytes> repaired_copy;
  if (parsed) repaired_copy = write_repaired_copy(*parsed);
  cos::SharedBytes readable = repaired_copy ? *repaired_copy : file;

  // The inspection, through the editable parse (our model parses the file
  // once), retried once with the password our model accepted when the
  // interpreter refuses the one given.
  std::optional<crypt::SecretBytes> session_password;
  if (password) session_password = crypt::SecretBytes(*password);
  const auto own_parse = parsed ? std::make_shared<const cos::Document>(parsed->clone()) : nullptr;
  auto report = inspect::inspect_document(own_parse, readable, password);
  // A file the interpreter finds no page in at all, whose page tree lists
  // none although page objects are there, is read as rebuilt from them.
  std::optional<detail::Rewritten> rebuilt_unread;
  if (!report && report.error().kind() != InspectError::Kind::WrongPassword && parsed) {
    rebuilt_unread = detail::repair_page_tree_on_open(context, *parsed, file, nullptr, password, password);
    if (rebuilt_unread) report = std::move(rebuilt_unread->report);
  }
  if (!report) {
    if (report.error().kind() != InspectError::Kind::WrongPassword) return std::unexpected(report.error());
    if (!parsed || !parsed->security || !parsed->security->user_password) {
      return std::unexpected(InspectError::wrong_password());
    }
    const std::string_view stored = parsed->security->user_password->view();
    crypt::SecretBytes retry(cos::is_valid_utf8(stored) ? std::string(stored) : cos::decode_text_string(stored));
    report = inspect::inspect_document(own_parse, readable, retry.view());
    if (!report) return std::unexpected(report.error());
    session_password = std::move(retry);
  }

  SessionState session;
  session.display_name = std::move(display_name);
  session.source_path = std::move(source_path);
  session.report = std::move(*report);
  session.report.file_size = file->size();
  session.open_password = session_password;
  session.current_bytes = file;
  if (repaired_copy) session.repaired = SessionState::RepairedCopy{file, *repaired_copy};
  session.trusted_certificates = context.trusted_certificates;
  session.verify_context = std::make_shared<VerifyContext>();

  // Preparing XFA forms and rebuilding a missing page tree rewrite the file;
  // XFA comes with its own layer, and without it nothing is rewritten for it.

  // A page tree that lists no pages while the interpreter finds them is
  // rebuilt from the page objects, when the rewritten file shows the same
  // pages; the rewrite is then read and drawn in place of the file.
  if (rebuilt_unread) {
    parsed = std::move(rebuilt_unread->document);
    file = rebuilt_unread->bytes;
    session.current_bytes = file;
    session.repaired.reset();
    readable = file;
  } else if (parsed) {
    if (auto rebuilt = detail::repair_page_tree_on_open(context, *parsed, file, &session.report,
                                                        detail::password_view(session_password), password)) {
      parsed = std::move(rebuilt->document);
      session.report = std::move(rebuilt->report);
      session.report.file_size = file->size();
      file = rebuilt->bytes;
      session.current_bytes = file;
      session.repaired.reset();
      readable = file;
    }
  }

  // Editable state or read-only reason.
  if (parsed) {
    EditableState state{std::move(*parsed), {}, {}, {}, {}, nullptr, nullptr, nullptr, false};
    PasswordState pair;
    pair.open = session_password;
    if (password) pair.owner = crypt::SecretBytes(*password);
    state.on_disk_passwords = pair;
    state.passwords = std::move(pair);
    state.on_disk_bytes = state.document.file;
    state.appearance_cache = std::make_shared<AppearanceCache>();
    state.field_appearance_cache = std::make_shared<AppearanceCache>();
    session.editable = std::move(state);
  } else {
    session.read_only_reason = parse_fault ? std::string("the document structure could not be read for editing")
                                           : *parse_error;
  }

  // Render options.
  if (session_password) session.render_options.password = std::make_shared<const crypt::SecretBytes>(*session_password);
  session.render_options.hidden_layers = std::make_shared<const std::vector<uint32_t>>();
  session.render_options.reading = render::kNoReadingMode;

  // Signatures and Info texts.
  if (session.editable) {
    const cos::Document& doc = session.editable->document;
    session.signatures = verify_signatures(doc, file, session.trusted_certificates, session.verify_context);
    for (auto& [slot, text] : read_info_fields(session.report, doc)) {
      if (!*slot && text) *slot = std::move(text);
    }
  } else {
    session.signatures = std::make_shared<const std::vector<SignatureReport>>();
  }

  // Render bytes and the renderer.
  session.render_bytes = session.regenerate_missing_appearances(readable);
  session.renderer = detail::make_renderer(session.render_bytes, session.render_options);

  // Field list.
  session.fields = session.editable ? list_fields(session.editable->document)
                                    : std::make_shared<const std::vector<FormField>>();

  // XFA forms keep their preparation notes in the session.
  if (session.report.dynamic_xfa.has_value()) push_unique_limited(session.notes, session.report.warnings);
  (void)context;
  return session;
}

std::expected<uint64_t, InspectError> SessionState::open_guarded(Session& engine, std::string display_name,
                                                                 std::optional<std::string> source_path,
                                                                 cos::SharedBytes file,
                                                                 std::optional<std::string_view> password) {
  auto opened = DocumentSession::open(engine.open_context(), std::move(display_name), std::move(source_path),
                                      std::move(file), password);
  if (!opened) return std::unexpected(opened.error());
  return engine.adopt(std::move(*opened));
}

std::expected<DocumentSession, InspectError> DocumentSession::open(const OpenContext& context,
                                                                   std::string display_name,
                                                                   std::optional<std::string> source_path,
                                                                   cos::SharedBytes file,
                                                                   std::optional<std::string_view> password) {
  std::expected<SessionState, InspectError> opened = std::unexpected(InspectError::not_readable(""));
  try {
    opened = SessionState::open(context, std::move(display_name), std::move(source_path), std::move(file), password);
  } catch (...) {
    const std::string text = detail::fault_text(std::current_exception());
    QLOG_ERROR(kLogTarget, "opening a document failed unexpectedly: {}", text);
    return std::unexpected(InspectError::not_readable(fmt::format("reading it failed unexpectedly ({})", text)));
  }
  if (!opened) return std::unexpected(opened.error());
  return SessionAccess::wrap(std::move(*opened));
}

// ---- the interface's view of a session ------------------------------------------------

DocumentSession::DocumentSession(std::unique_ptr<SessionState> state) : state_(std::move(state)) {}
DocumentSession::~DocumentSession() = default;
DocumentSession::DocumentSession(DocumentSession&&) noexcept = default;
DocumentSession& DocumentSession::operator=(DocumentSession&&) noexcept = default;

uint64_t DocumentSession::id() const { return state_->id; }
const std::string& DocumentSession::display_name() const { return state_->display_name; }
const std::optional<std::string>& DocumentSession::source_path() const { return state_->source_path; }
const cos::SharedBytes& DocumentSession::current_bytes() const { return state_->current_bytes; }
uint64_t DocumentSession::page_count() const { return state_->report.pages.size(); }
const std::vector<PageGeometry>& DocumentSession::pages() const { return state_->report.pages; }
uint64_t DocumentSession::render_generation() const { return state_->render_generation; }
render::Renderer& DocumentSession::renderer() const { return *state_->renderer; }
const inspect::InspectionReport& DocumentSession::report() const { return state_->report; }
const std::vector<std::string>& DocumentSession::notes() const { return state_->notes; }
const std::vector<std::optional<std::string>>& DocumentSession::change_notes() const { return state_->change_notes; }
FieldList DocumentSession::fields() const { return state_->fields; }
SignatureReports DocumentSession::signatures() const { return state_->signatures; }
bool DocumentSession::has_signed_field() const { return state_->has_signed_field(); }
bool DocumentSession::editable() const { return state_->editable.has_value(); }
const std::optional<std::string>& DocumentSession::read_only_reason() const { return state_->read_only_reason; }
bool DocumentSession::modified() const { return state_->modified; }
bool DocumentSession::can_undo() const { return state_->editable && !state_->editable->undo.empty(); }
bool DocumentSession::can_redo() const { return state_->editable && !state_->editable->redo.empty(); }

std::optional<HistoryLabel> DocumentSession::undo_label() const {
  if (!can_undo()) return std::nullopt;
  return state_->editable->undo.back().label;
}

std::optional<HistoryLabel> DocumentSession::redo_label() const {
  if (!can_redo()) return std::nullopt;
  return state_->editable->redo.back().label;
}

}  // namespace quillet::engine
