#include "engine/action.hpp"

#include <sys/random.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <random>
#include <type_traits>

#include <fmt/core.h>

#include "cos/document.hpp"
#include "crypt/security.hpp"
#include "log/log.hpp"
#include "utf8.hpp"

namespace quillet::engine {

// The payload list and the kind numbers must agree.
#define QUILLET_CHECK_KIND(name)                                                                         \
  static_assert(std::is_same_v<std::variant_alternative_t<static_cast<size_t>(ActionKind::name), Action::Payload>, \
                               Action::name>);
QUILLET_CHECK_KIND(RotatePages)
QUILLET_CHECK_KIND(SetPageTransitions)
QUILLET_CHECK_KIND(SetInfoField)
QUILLET_CHECK_KIND(BookmarksFromStructure)
QUILLET_CHECK_KIND(AddComment)
QUILLET_CHECK_KIND(EraseInk)
QUILLET_CHECK_KIND(ChangeNoteIcon)
QUILLET_CHECK_KIND(FillField)
QUILLET_CHECK_KIND(AttachFile)
QUILLET_CHECK_KIND(SetAlternateText)
QUILLET_CHECK_KIND(SetFieldScript)
QUILLET_CHECK_KIND(SaveAsPdfA)
QUILLET_CHECK_KIND(RunJavaScript)
QUILLET_CHECK_KIND(GroupPageContent)
QUILLET_CHECK_KIND(EditText)
QUILLET_CHECK_KIND(SetHeaderFooter)
QUILLET_CHECK_KIND(AddImage)
QUILLET_CHECK_KIND(ApplyRedactions)
QUILLET_CHECK_KIND(AddLink)
QUILLET_CHECK_KIND(RemoveAllLinks)
QUILLET_CHECK_KIND(CreateLinks)
QUILLET_CHECK_KIND(Flatten)
QUILLET_CHECK_KIND(ProtectWithPassword)
QUILLET_CHECK_KIND(RemoveSecurity)
QUILLET_CHECK_KIND(Batch)
#undef QUILLET_CHECK_KIND
static_assert(std::variant_size_v<Action::Payload> == kActionKindCount);

namespace {

constexpr std::string_view kLogTarget = "quillet_engine::action";

bool in(ActionKind kind, ActionKind first, ActionKind last) {
  return static_cast<uint8_t>(kind) >= static_cast<uint8_t>(first) &&
         static_cast<uint8_t>(kind) <= static_cast<uint8_t>(last);
}

// ---- labels ----------------------------------------------------------------

// The label of every kind whose label is fixed; the others are made below.
constexpr std::array<StaticText, kActionKindCount> kFixedLabels{
    "Rotate pages", "Delete pages", "Move pages", "Reverse pages", "Insert blank page", "Duplicate pages",
    "Replace pages", "Set page boxes", "Change paper size", "Adjust page margins",
    // 10
    "Set page transitions", "Change {key}", "Insert pages from {name}", "Add bookmark", "Rename bookmark",
    "Delete bookmark", "Move bookmark", "Set bookmark destination", "Colour", "Style",
    // 20
    "New bookmarks from structure", "Number pages", "Measure distance", "Set measurement scale", "Add sticky note",
    "Add stamp", "Delete comment", "Edit comment", "Reply", "Set status None",
    // 30
    "Erase", "Replace text", "Mark with checkmark", "Lock comment", "Move comment", "Reshape comment",
    "Resize comment", "Change comment properties", "Change comment properties", "Change comment properties",
    // 40
    "Change comment properties", "Fill in {name}", "Clear form", "Add field", "Change field properties",
    "Set the image of {name}", "Duplicate field", "Delete field", "Set tab order", "Change initial view",
    // 50
    "Attach {name}", "Delete attachment {key}", "Automatically tag text", "Set alternate text", "Tag form fields",
    "Change tag properties", "Move object", "Mark figure as decorative", "Mark content as artifact",
    "Edit document JavaScript",
    // 60
    "Edit script of {name}", "Save as {level}", "Remove {standard} identification", "Run JavaScript",
    "Run form script", "Recognize text", "Edit text", "Move image", "Move objects", "Resize objects",
    // 70
    "Group page content", "Edit text", "Load document font", "Set tab order", "Set calculation order",
    "Add header & footer", "Add watermark", "Add background", "Remove header & footer", "Add text",
    // 80
    "Add image", "Edit content", "Delete content", "Replace image", "Paste", "Apply redactions",
    "Remove redaction marks", "Add link", "Change link properties", "Delete link",
    // 90
    "Remove all links", "Create links", "Import {name}", "Remove hidden information", "Sanitize document",
    "Convert to a static form", "Flatten", "Flatten Fill & Sign", "Protect with password", "Remove security",
    // 100
    "{batch}"};

constexpr std::array<StaticText, 5> kStatusLabels{"Set status None", "Set status Accepted", "Set status Rejected",
                                                  "Set status Cancelled", "Set status Completed"};
constexpr std::array<StaticText, 7> kImageLabels{"Move image", "Rotate image", "Rotate image", "Flip image",
                                                 "Crop image", "Replace image", "Delete image"};
constexpr std::array<StaticText, 3> kMeasureLabels{"Measure distance", "Measure perimeter", "Measure area"};

struct LabelOf {
  const Action& action;

  HistoryLabel operator()(const Action::RotatePages& a) const {
    return HistoryLabel::counted("Rotate page", "Rotate pages", a.pages.size());
  }
  HistoryLabel operator()(const Action::DeletePages& a) const {
    return HistoryLabel::counted("Delete page", "Delete pages", a.pages.size());
  }
  HistoryLabel operator()(const Action::MovePages& a) const {
    return HistoryLabel::counted("Move page", "Move pages", a.pages.size());
  }
  HistoryLabel operator()(const Action::DuplicatePages& a) const {
    return HistoryLabel::counted("Duplicate page", "Duplicate pages", a.pages.size());
  }
  HistoryLabel operator()(const Action::ReplacePages& a) const {
    return HistoryLabel::counted("Replace page", "Replace pages", a.pages.size());
  }
  HistoryLabel operator()(const Action::SetPageBoxes& a) const {
    if (a.box.box == 1) return HistoryLabel::counted("Crop page", "Crop pages", a.pages.size());
    return HistoryLabel::fixed("Set page boxes");
  }
  HistoryLabel operator()(const Action::SetInfoField& a) const {
    if (a.key == "Title") return HistoryLabel::fixed("Change Title");
    if (a.key == "Author") return HistoryLabel::fixed("Change Author");
    if (a.key == "Subject") return HistoryLabel::fixed("Change Subject");
    if (a.key == "Keywords") return HistoryLabel::fixed("Change Keywords");
    return HistoryLabel::with_argument("Change {key}", a.key);
  }
  HistoryLabel operator()(const Action::InsertPagesFrom& a) const {
    return HistoryLabel::with_argument(kInsertPagesTemplate, a.source_name);
  }
  HistoryLabel operator()(const Action::AddMeasurement& a) const {
    const auto k = static_cast<size_t>(a.request.kind);
    return HistoryLabel::fixed(k < kMeasureLabels.size() ? kMeasureLabels[k] : kMeasureLabels[0]);
  }
  HistoryLabel operator()(const Action::AddComment& a) const {
    return HistoryLabel::fixed(add_comment_label(a.annot.kind));
  }
  HistoryLabel operator()(const Action::SetCommentStatus& a) const {
    return HistoryLabel::fixed(a.state < kStatusLabels.size() ? kStatusLabels[a.state] : kStatusLabels[0]);
  }
  HistoryLabel operator()(const Action::SetCheckmark& a) const {
    return HistoryLabel::fixed(a.marked != 0 ? StaticText("Mark with checkmark") : StaticText("Remove checkmark"));
  }
  HistoryLabel operator()(const Action::SetCommentLocked& a) const {
    return HistoryLabel::fixed(a.locked != 0 ? StaticText("Lock comment") : StaticText("Unlock comment"));
  }
  HistoryLabel operator()(const Action::FillField& a) const {
    return HistoryLabel::with_argument("Fill in {name}", a.field);
  }
  HistoryLabel operator()(const Action::SetFieldImage& a) const {
    return HistoryLabel::with_argument("Set the image of {name}", a.field);
  }
  HistoryLabel operator()(const Action::AttachFile& a) const {
    return HistoryLabel::with_argument("Attach {name}", a.name);
  }
  HistoryLabel operator()(const Action::DeleteAttachment& a) const {
    return HistoryLabel::with_argument("Delete attachment {key}", a.key);
  }
  HistoryLabel operator()(const Action::SetDocumentJavaScript& a) const {
    return HistoryLabel::fixed(a.script ? StaticText("Edit document JavaScript")
                                        : StaticText("Delete document JavaScript"));
  }
  HistoryLabel operator()(const Action::SetFieldScript& a) const {
    return HistoryLabel::with_argument("Edit script of {name}", a.field);
  }
  HistoryLabel operator()(const Action::SaveAsPdfA& a) const {
    return HistoryLabel::with_argument("Save as {level}", a.level != 0 ? "PDF/A-3b" : "PDF/A-2b");
  }
  HistoryLabel operator()(const Action::RemoveStandardIdentification& a) const {
    return HistoryLabel::with_argument("Remove {standard} identification", a.standard != 0 ? "PDF/X" : "PDF/A");
  }
  HistoryLabel operator()(const Action::ImageOperation& a) const {
    return HistoryLabel::fixed(a.code < kImageLabels.size() ? kImageLabels[a.code] : kImageLabels[0]);
  }
  HistoryLabel operator()(const Action::MoveObjects& a) const {
    return HistoryLabel::counted("Move object", "Move objects", a.objects.size());
  }
  HistoryLabel operator()(const Action::ResizeObjects& a) const {
    return HistoryLabel::counted("Resize object", "Resize objects", a.objects.size());
  }
  HistoryLabel operator()(const Action::SetHeaderFooter& a) const {
    return HistoryLabel::fixed(a.replace != 0 ? StaticText("Update header & footer")
                                              : StaticText("Add header & footer"));
  }
  HistoryLabel operator()(const Action::SetWatermark& a) const {
    return HistoryLabel::fixed(a.replace != 0 ? StaticText("Update watermark") : StaticText("Add watermark"));
  }
  HistoryLabel operator()(const Action::SetBackground& a) const {
    return HistoryLabel::fixed(a.replace != 0 ? StaticText("Update background") : StaticText("Add background"));
  }
  HistoryLabel operator()(const Action::RemoveDecoration& a) const {
    if (a.kind == 0) return HistoryLabel::fixed("Remove header & footer");
    if (a.kind == 1) return HistoryLabel::fixed("Remove watermark");
    return HistoryLabel::fixed("Remove background");
  }
  HistoryLabel operator()(const Action::CreateLinks& a) const {
    return HistoryLabel::counted("Create link", "Create links", a.addresses.size());
  }
  HistoryLabel operator()(const Action::ImportFormData& a) const {
    return HistoryLabel::with_argument("Import {name}", a.file_name);
  }
  HistoryLabel operator()(const Action::Flatten& a) const {
    if (a.comments != 0 && a.form_fields == 0) return HistoryLabel::fixed("Flatten comments");
    if (a.comments == 0 && a.form_fields != 0) return HistoryLabel::fixed("Flatten form fields");
    return HistoryLabel::fixed("Flatten");
  }
  HistoryLabel operator()(const Action::Batch& a) const { return HistoryLabel::with_argument(kBatchTemplate, a.name); }
  template <class T>
  HistoryLabel operator()(const T&) const {
    return HistoryLabel::fixed(kFixedLabels[static_cast<size_t>(action.kind())]);
  }
};

// ---- the dispatch table ------------------------------------------------------

using Table = std::array<std::atomic<Performer>, kActionKindCount>;

Result<void> perform_protect(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_remove_security(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_batch(cos::Document& doc, const Action& action, ApplyContext& context);

Table& table() {
  static Table t;  // every slot starts empty
  static const bool built_in = [] {
    t[static_cast<size_t>(ActionKind::ProtectWithPassword)].store(&perform_protect, std::memory_order_relaxed);
    t[static_cast<size_t>(ActionKind::RemoveSecurity)].store(&perform_remove_security, std::memory_order_relaxed);
    t[static_cast<size_t>(ActionKind::Batch)].store(&perform_batch, std::memory_order_relaxed);
    return true;
  }();
  (void)built_in;
  return t;
}

Performer performer_of(ActionKind kind) {
  return table()[static_cast<size_t>(kind)].load(std::memory_order_acquire);
}

// The first action (depth first) whose kind has no performer.
const Action* first_unavailable(const Action& action) {
  if (!performer_of(action.kind())) return &action;
  if (const auto* batch = std::get_if<Action::Batch>(&action.payload)) {
    for (const Action& member : batch->actions) {
      if (const Action* missing = first_unavailable(member)) return missing;
    }
  }
  return nullptr;
}

// ---- security ----------------------------------------------------------------

// Whether the next save writes the document encrypted.
bool saves_encrypted(const cos::Document& doc) {
  return doc.security_changed ? doc.save_security != nullptr : doc.security != nullptr;
}

// Changing or removing security needs owner access (or a file whose
// restrictions already allow everything): a document opened with only the
// user password keeps its restrictions until it is unlocked with the owner
// password. Once the protection was replaced or removed in this session the
// opening handler no longer governs.
Result<void> guard_security_change(const cos::Document& doc) {
  if (doc.security_changed) return {};
  if (auto permissions = document_permissions(doc)) {
    return Action(Action::RemoveSecurity{}).check_permission(*permissions);
  }
  return {};
}

crypt::EncryptionKind encryption_kind(uint8_t choice) {
  return choice <= 3 ? static_cast<crypt::EncryptionKind>(choice) : crypt::EncryptionKind::Aes128;
}

Result<void> perform_protect(cos::Document& doc, const Action& action, ApplyContext& context) {
  const ProtectionSettings& settings = std::get<Action::ProtectWithPassword>(action.payload).settings;
  if (auto guard = guard_security_change(doc); !guard) return guard;
  if (auto checked = check_protection(settings); !checked) return checked;

  std::array<uint8_t, 32> material = random_bytes(context);
  std::array<uint8_t, 32> spare = random_bytes(context);

  crypt::NewEncryption request;
  request.seed = material;
  if (settings.open_password) request.user_password = *settings.open_password;
  if (settings.permissions_password) {
    request.owner_password = *settings.permissions_password;
  } else {
    // Nobody is meant to know this one: it only keeps the two passwords apart.
    static constexpr char kHex[] = "0123456789abcdef";
    request.owner_password.reserve(64);
    for (uint8_t b : spare) {
      request.owner_password.push_back(kHex[b >> 4]);
      request.owner_password.push_back(kHex[b & 15]);
    }
  }
  crypt::wipe(spare.data(), spare.size());
  crypt::wipe(material.data(), material.size());
  request.permissions = permission_bits(settings);
  request.kind = encryption_kind(settings.encryption);
  request.encrypt_metadata = settings.metadata != 0;

  if (auto done = doc.set_encryption(request); !done) return fail(EngineError::security(done.error().message()));
  QLOG_INFO(kLogTarget, "new password protection set up (kind {}, permissions {})", settings.encryption,
            request.permissions);
  return {};
}

Result<void> perform_remove_security(cos::Document& doc, const Action&, ApplyContext&) {
  if (!saves_encrypted(doc)) return fail(EngineError::security("the document isn't protected"));
  if (auto guard = guard_security_change(doc); !guard) return guard;
  doc.remove_encryption();
  QLOG_INFO(kLogTarget, "password protection removed");
  return {};
}

Result<void> perform_batch(cos::Document& doc, const Action& action, ApplyContext& context) {
  for (const Action& member : std::get<Action::Batch>(action.payload).actions) {
    if (auto done = member.apply(doc, context); !done) return done;
  }
  return {};
}

uint64_t split_mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

bool printable_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) > 0x7E) return false;
  }
  return true;
}

}  // namespace

// ---- kinds ---------------------------------------------------------------------

PermissionClass permission_class(ActionKind kind) {
  using K = ActionKind;
  if (kind == K::Batch) return PermissionClass::Batch;
  if (kind == K::ProtectWithPassword || kind == K::RemoveSecurity) return PermissionClass::Security;
  if (kind == K::SaveAsPdfA) return PermissionClass::PdfaConversion;
  if (kind == K::FillField || kind == K::ClearForm || kind == K::SetFieldImage || kind == K::RunJavaScript ||
      kind == K::RunFormScript) {
    return PermissionClass::FormFilling;
  }
  if (in(kind, K::AddMeasurement, K::ChangeNoteIcon)) return PermissionClass::Comments;
  if (in(kind, K::RotatePages, K::SetPageTransitions) || in(kind, K::InsertPagesFrom, K::NumberPages)) {
    return PermissionClass::PageChanges;
  }
  return PermissionClass::DocumentChanges;
}

std::string_view permission_phrase(PermissionClass permission) {
  switch (permission) {
    case PermissionClass::PageChanges:
      return "page changes";
    case PermissionClass::Comments:
      return "comments";
    case PermissionClass::FormFilling:
      return "filling in form fields";
    case PermissionClass::DocumentChanges:
      return "changes to the document";
    case PermissionClass::Security:
      return "changing security";
    case PermissionClass::PdfaConversion:
      return "removing the encryption, which PDF/A forbids";
    case PermissionClass::Batch:
      return "";
  }
  return "";
}

EditKind Action::edit_kind() const {
  using K = ActionKind;
  const K k = kind();
  switch (k) {
    case K::SetInfoField:
      return EditKind::DocumentInfo;
    case K::AddComment:
      return std::get<AddComment>(payload).annot.kind.tag == AnnotTag::FileAttachment ? EditKind::Other
                                                                                        : EditKind::Comments;
    case K::AddMeasurement:
      return EditKind::Comments;
    case K::FillField:
    case K::ClearForm:
    case K::SetFieldImage:
    case K::RunJavaScript:
      return EditKind::FormFilling;
    case K::EditParagraph:
    case K::ImageOperation:
    case K::MoveObjects:
    case K::ResizeObjects:
    case K::EditText:
      return EditKind::PageContent;
    case K::Batch: {
      const auto& members = std::get<Batch>(payload).actions;
      if (members.empty()) return EditKind::Other;
      const EditKind first = members.front().edit_kind();
      for (size_t i = 1; i < members.size(); ++i) {
        if (members[i].edit_kind() != first) return EditKind::Other;
      }
      return first;
    }
    default:
      break;
  }
  if (in(k, K::AddStamp, K::ChangeNoteIcon)) return EditKind::Comments;
  if (in(k, K::AddLink, K::CreateLinks)) return EditKind::Links;
  if (in(k, K::SetHeaderFooter, K::Paste)) return EditKind::PageContent;
  return EditKind::Other;
}

HistoryLabel Action::history_label() const { return std::visit(LabelOf{*this}, payload); }

Result<void> Action::check_permission(const Permissions& permissions) const {
  if (permissions.owner) return {};
  const uint32_t p = permissions.p;
  const PermissionClass cls = permission_class(kind());
  bool allowed = false;
  switch (cls) {
    case PermissionClass::PageChanges:
      allowed = (p & 8) != 0 || (p & 1024) != 0;
      break;
    case PermissionClass::Comments:
      allowed = (p & 32) != 0;
      break;
    case PermissionClass::FormFilling:
      allowed = (p & 32) != 0 || (p & 256) != 0;
      break;
    case PermissionClass::DocumentChanges:
      allowed = (p & 8) != 0;
      break;
    case PermissionClass::Security:
    case PermissionClass::PdfaConversion:
      allowed = (p & kSecurityPermissionMask) == kSecurityPermissionMask;
      break;
    case PermissionClass::Batch:
      for (const Action& member : std::get<Batch>(payload).actions) {
        if (auto checked = member.check_permission(permissions); !checked) return checked;
      }
      return {};
  }
  if (allowed) return {};
  return fail(EngineError::not_permitted(permission_phrase(cls)));
}

bool Action::needs_script_host() const {
  switch (kind()) {
    case ActionKind::FillField:
    case ActionKind::SetFieldScript:
    case ActionKind::RunJavaScript:
    case ActionKind::SetCalculationOrder:
      return true;
    case ActionKind::Batch:
      for (const Action& member : std::get<Batch>(payload).actions) {
        if (member.needs_script_host()) return true;
      }
      return false;
    default:
      return false;
  }
}

bool Action::available() const { return first_unavailable(*this) == nullptr; }

Result<void> Action::apply(cos::Document& working_copy, ApplyContext& context) const {
  // Checked for the whole batch first, so no member runs when one of them
  // cannot.
  if (const Action* missing = first_unavailable(*this)) {
    return fail(EngineError::message(fmt::format("{} is not available yet", missing->history_label().text())));
  }
  return performer_of(kind())(working_copy, *this, context);
}

void register_performer(ActionKind kind, Performer performer) {
  const auto index = static_cast<size_t>(kind);
  if (index >= kActionKindCount) return;
  table()[index].store(performer, std::memory_order_release);
}

bool action_available(ActionKind kind) {
  return static_cast<size_t>(kind) < kActionKindCount && performer_of(kind) != nullptr;
}

// ---- dispatcher services ---------------------------------------------------------

CommentStamp comment_stamp(ApplyContext& context) {
  constexpr uint64_t g = 0x9E3779B97F4A7C15ULL;
  const uint64_t s = context.id_seed + context.draw_count * g;
  context.draw_count += 2;
  const uint64_t x = split_mix(s + g);
  const uint64_t y = split_mix(s + 2 * g);
  CommentStamp stamp;
  stamp.name = fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", x >> 32, (x >> 16) & 0xFFFF, x & 0xFFF,
                           ((y >> 48) & 0x3FFF) | 0x8000, y & 0xFFFFFFFFFFFFULL);
  stamp.author = context.default_author;
  return stamp;
}

std::array<uint8_t, 32> random_bytes(ApplyContext& context) {
  std::array<uint8_t, 32> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  if (filled < bytes.size()) {
    std::random_device device;
    for (size_t i = filled; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(device());
  }
  context.draw_count += 4;
  return bytes;
}

std::optional<Permissions> document_permissions(const cos::Document& doc) {
  if (!doc.security) return std::nullopt;
  const auto [p, owner] = doc.security->permissions();
  return Permissions{static_cast<uint32_t>(p), owner};
}

Result<void> check_protection(const ProtectionSettings& settings) {
  const auto& open = settings.open_password;
  const auto& perms = settings.permissions_password;
  if (!open && !perms) {
    return fail(EngineError::security("enter a password to open the document, a permissions password, or both"));
  }
  if (open && perms && open->view() == perms->view()) {
    return fail(EngineError::security("the open password and the permissions password must be different"));
  }
  if ((open && open->empty()) || (perms && perms->empty())) {
    return fail(EngineError::security("passwords can't be empty"));
  }
  const crypt::EncryptionKind kind = encryption_kind(settings.encryption);
  if (kind != crypt::EncryptionKind::Aes256) {
    if ((open && !printable_ascii(open->view())) || (perms && !printable_ascii(perms->view()))) {
      return fail(EngineError::security(
          "this compatibility level supports only plain ASCII passwords; use AES-256 (Acrobat X and later)"));
    }
  }
  const crypt::SecretBytes empty = crypt::prepare_password(kind, "");
  std::optional<crypt::SecretBytes> open_prepared, perms_prepared;
  if (open) open_prepared = crypt::prepare_password(kind, open->view());
  if (perms) perms_prepared = crypt::prepare_password(kind, perms->view());
  if ((open_prepared && *open_prepared == empty) || (perms_prepared && *perms_prepared == empty)) {
    return fail(EngineError::security(
        "passwords can't be empty or made only of characters that passwords ignore, such as soft hyphens"));
  }
  if (open_prepared && perms_prepared && *open_prepared == *perms_prepared) {
    return fail(EngineError::security(
        "the open password and the permissions password must be different (PDF readers treat these two as the "
        "same password)"));
  }
  return {};
}

int32_t permission_bits(const ProtectionSettings& settings) {
  if (!settings.permissions_password) return -1;
  uint32_t p = 0;
  if (settings.printing == 1) p |= 4;
  if (settings.printing == 2) p |= 2052;
  switch (settings.changes) {
    case 1:
      p |= 1024;
      break;
    case 2:
      p |= 256;
      break;
    case 3:
      p |= 288;
      break;
    case 4:
      p |= 296;
      break;
    default:
      break;
  }
  if (settings.allow_copying != 0) p |= 528;
  if (settings.allow_screen_readers != 0) p |= 512;
  return static_cast<int32_t>(p);
}

std::optional<std::array<double, 6>> rotation_about_box(const Rect& box, double angle) {
  if (!std::isfinite(angle)) return std::nullopt;
  const double t = std::fmod(angle, 360.0) * std::numbers::pi / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  const double cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
  // x' = c x + s y + e and y' = -s x + c y + f keep the centre in place.
  return std::array<double, 6>{c, -s, s, c, cx - (c * cx + s * cy), cy - (-s * cx + c * cy)};
}

std::string source_name_prefix(std::string_view source_name) {
  std::string_view path = source_name;
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const size_t slash = path.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return detail::lossy_utf8(source_name);
  const size_t dot = last.rfind('.');
  const std::string_view stem = dot == std::string_view::npos || dot == 0 ? last : last.substr(0, dot);
  return detail::lossy_utf8(stem);
}

}  // namespace quillet::engine
