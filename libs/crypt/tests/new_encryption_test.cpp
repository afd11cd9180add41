#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "crypt/security.hpp"
#include "test_util.hpp"

using namespace quillet::crypt;
using quillet::crypt::test::error_of;
using quillet::crypt::test::hex;

namespace {

const std::string kId = "\x12\x34\x56\x78\x9a\xbc\xde\xf0\x0f\xed\xcb\xa9\x87\x65\x43\x21";
constexpr EncryptionKind kKinds[] = {EncryptionKind::Rc4_40, EncryptionKind::Rc4_128, EncryptionKind::Aes128,
                                     EncryptionKind::Aes256};

NewEncryption request(EncryptionKind kind, std::string_view user, std::string_view owner, int32_t permissions = 0x904,
                      bool encrypt_metadata = true) {
  NewEncryption n;
  n.seed.fill(7);
  n.user_password = SecretBytes(user);
  n.owner_password = SecretBytes(owner);
  n.permissions = permissions;
  n.kind = kind;
  n.encrypt_metadata = encrypt_metadata;
  return n;
}

SecurityHandler made(const NewEncryption& n) {
  auto h = SecurityHandler::new_for_saving(n, kId);
  EXPECT_TRUE(h);
  return std::move(*h);
}

}  // namespace

TEST(NewEncryption, EveryKindOpensWithBothPasswords) {
  for (EncryptionKind kind : kKinds) {
    SCOPED_TRACE(int(kind));
    const SecurityHandler h = made(request(kind, "user", "owner"));
    EXPECT_FALSE(h.restricted);
    auto as_owner = SecurityHandler::open(h.dict, kId, "owner");
    ASSERT_TRUE(as_owner) << as_owner.error().message();
    EXPECT_FALSE(as_owner->restricted);
    EXPECT_EQ(as_owner->file_key, h.file_key);
    auto as_user = SecurityHandler::open(h.dict, kId, "user");
    ASSERT_TRUE(as_user) << as_user.error().message();
    EXPECT_TRUE(as_user->restricted);
    EXPECT_EQ(as_user->file_key, h.file_key);
    EXPECT_EQ(as_user->permissions(), std::make_pair(int32_t(0xFFFFF0C0 | 0x904), false));
    EXPECT_EQ(error_of(SecurityHandler::open(h.dict, kId, std::nullopt)), Error::wrong_password());
    EXPECT_TRUE(as_user->upgrade(kId, "owner"));
  }
}

TEST(NewEncryption, DictionaryValuesByKind) {
  struct Case {
    EncryptionKind kind;
    int64_t v, r, length;
    size_t key, ou;
    CryptMethod method;
  } cases[] = {
      {EncryptionKind::Rc4_40, 1, 2, 40, 5, 32, CryptMethod::None},
      {EncryptionKind::Rc4_128, 2, 3, 128, 16, 32, CryptMethod::None},
      {EncryptionKind::Aes128, 4, 4, 128, 16, 32, CryptMethod::AesV2},
      {EncryptionKind::Aes256, 5, 6, 256, 32, 48, CryptMethod::AesV3},
      {static_cast<EncryptionKind>(7), 4, 4, 128, 16, 32, CryptMethod::AesV2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    const SecurityHandler h = made(request(c.kind, "u", "o", 0x904, false));
    const EncryptDict& d = h.dict;
    EXPECT_EQ(d.filter, "Standard");
    EXPECT_EQ(std::tuple(d.v, d.r, d.length), std::tuple(c.v, c.r, c.length));
    EXPECT_EQ(h.file_key.size(), c.key);
    EXPECT_EQ(d.o.size(), c.ou);
    EXPECT_EQ(d.u.size(), c.ou);
    const bool aes256 = c.kind == EncryptionKind::Aes256;
    EXPECT_EQ(d.oe.size(), aes256 ? 32u : 0u);
    EXPECT_EQ(d.ue.size(), aes256 ? 32u : 0u);
    EXPECT_EQ(d.perms.size(), aes256 ? 16u : 0u);
    EXPECT_EQ(d.encrypt_metadata, c.method == CryptMethod::None);  // RC4 kinds always encrypt metadata
    if (c.method == CryptMethod::None) {
      EXPECT_TRUE(d.crypt_filters.empty());
      EXPECT_TRUE(d.stm_f.empty() && d.str_f.empty());
    } else {
      EXPECT_EQ(d.crypt_filters, (std::vector<CryptFilter>{{"StdCF", c.method}}));
      EXPECT_EQ(d.stm_f, "StdCF");
      EXPECT_EQ(d.str_f, "StdCF");
    }
    EXPECT_TRUE(d.eff.empty());
    EXPECT_EQ(h.string_method, c.method);
    EXPECT_EQ(h.stream_method, c.method);
    EXPECT_EQ(h.file_method, c.method);
    if (aes256) {
      EXPECT_FALSE(h.user_password);
    } else {
      ASSERT_TRUE(h.user_password);
      EXPECT_EQ(h.user_password->view(), "u");
    }
  }
}

TEST(NewEncryption, StoredPermissions) {
  for (auto [wanted, stored] :
       {std::pair{0, -3904}, {0xF3C, -4}, {-1, -4}, {int32_t(0xFFFFF0C3), -3904}, {0x4, -3900}}) {
    for (EncryptionKind kind : {EncryptionKind::Rc4_40, EncryptionKind::Aes256}) {
      EXPECT_EQ(made(request(kind, "u", "o", wanted)).dict.p, stored) << wanted;
    }
  }
}

TEST(NewEncryption, Aes256PermsRecordsPermissionsAndMetadataFlag) {
  for (bool meta : {true, false}) {
    const SecurityHandler h = made(request(EncryptionKind::Aes256, "u", "o", 0x904, meta));
    const std::string block = aes_cbc_decrypt(h.file_key, std::string(16, '\0'), h.dict.perms, false);
    ASSERT_EQ(block.size(), 16u);
    EXPECT_EQ(hex(block.substr(0, 8)), "c4f9ffffffffffff");  // p = -1596, then four 0xFF
    EXPECT_EQ(block[8], meta ? 'T' : 'F');
    EXPECT_EQ(block.substr(9, 3), "adb");
    EXPECT_EQ(h.permissions(), std::make_pair(h.dict.p, true));
  }
}

TEST(NewEncryption, RevisionTwoToFourAreAFunctionOfTheRequest) {
  for (EncryptionKind kind : {EncryptionKind::Rc4_40, EncryptionKind::Rc4_128, EncryptionKind::Aes128}) {
    NewEncryption a = request(kind, "u", "o");
    NewEncryption b = a;
    b.seed.fill(9);
    EXPECT_EQ(made(a).dict, made(b).dict);
    EXPECT_EQ(made(a).file_key, made(b).file_key);
  }
}

TEST(NewEncryption, Aes256KeysAndSaltsAreFreshForEveryRequest) {
  const NewEncryption n = request(EncryptionKind::Aes256, "same", "same too");
  const SecurityHandler a = made(n), b = made(n);
  EXPECT_NE(a.file_key, b.file_key);
  EXPECT_NE(a.dict.u, b.dict.u);
  EXPECT_NE(a.dict.o, b.dict.o);
  EXPECT_NE(a.dict.ue, b.dict.ue);
  EXPECT_NE(a.dict.oe, b.dict.oe);
  EXPECT_NE(a.dict.perms, b.dict.perms);
  EXPECT_NE(a.dict.u.substr(32), b.dict.u.substr(32));
}

TEST(NewEncryption, NoOwnerPasswordMeansTheUserPassword) {
  // Neither an empty owner password nor one that prepares to nothing may let
  // the empty password open the file with full rights.
  for (EncryptionKind kind : kKinds) {
    // A soft hyphen is a character of PDFDocEncoding but vanishes in SASLprep.
    const bool aes256 = kind == EncryptionKind::Aes256;
    for (std::string_view owner : {std::string_view(), std::string_view(aes256 ? "\xC2\xAD" : "\xE4\xB8\xAD")}) {
      SCOPED_TRACE(testing::Message() << int(kind) << " owner " << hex(owner));
      const SecurityHandler h = made(request(kind, "user", owner));
      EXPECT_EQ(error_of(SecurityHandler::open(h.dict, kId, "")), Error::wrong_password());
      EXPECT_EQ(error_of(SecurityHandler::open(h.dict, kId, owner)), Error::wrong_password());
      auto as_user = SecurityHandler::open(h.dict, kId, "user");
      ASSERT_TRUE(as_user);
      EXPECT_FALSE(as_user->restricted);
      if (!aes256) {
        EXPECT_EQ(h.dict.o, made(request(kind, "user", "user")).dict.o);
      }
    }
  }
}

TEST(NewEncryption, EmptyUserPasswordOpensRestricted) {
  for (EncryptionKind kind : kKinds) {
    const SecurityHandler h = made(request(kind, "", "owner"));
    auto opened = SecurityHandler::open(h.dict, kId, std::nullopt);
    ASSERT_TRUE(opened) << int(kind);
    EXPECT_TRUE(opened->restricted);
  }
}

TEST(DeriveBytes, IsSha256OfSeedLabelAndFourZeros) {
  std::array<uint8_t, 32> seed;
  for (size_t i = 0; i < seed.size(); ++i) seed[i] = uint8_t(i);
  // openssl dgst -sha256 over the seed bytes, the label and four zero bytes.
  EXPECT_EQ(hex(derive_bytes(seed, "file key", 32)),
            "ea0c6d68ff8385f45ea35fea92175d59e22206073e16d382ce340e5fee006efc");
  EXPECT_EQ(hex(derive_bytes(seed, "salts", 4)), "dc1b8db1");
  EXPECT_EQ(derive_bytes(seed, "salts", 99).size(), 32u);
}

// ---- cross-check with qpdf ---------------------------------------------------

namespace {

std::string hex_string(std::string_view b) { return "<" + hex(b) + ">"; }

// A minimal PDF with no pages whose only content is the encryption dictionary.
std::string pdf_with(const EncryptDict& d, std::string_view id) {
  std::string enc = "<< /Filter /Standard /V " + std::to_string(d.v) + " /R " + std::to_string(d.r) + " /Length " +
                    std::to_string(d.length) + " /O " + hex_string(d.o) + " /U " + hex_string(d.u) + " /P " +
                    std::to_string(d.p);
  if (d.v > 3) {
    enc += std::string(" /CF << /StdCF << /Type /CryptFilter /CFM ") +
           (d.v == 4 ? "/AESV2 /Length 16" : "/AESV3 /Length 32") +
           " /AuthEvent /DocOpen >> >> /StmF /StdCF /StrF /StdCF";
    if (!d.encrypt_metadata) enc += " /EncryptMetadata false";
    if (d.v != 4) enc += " /OE " + hex_string(d.oe) + " /UE " + hex_string(d.ue) + " /Perms " + hex_string(d.perms);
  }
  enc += " >>";
  const std::string objects[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", enc};
  std::string pdf = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < 3; ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 4\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char row[21];
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", off);
    pdf += row;
  }
  pdf += "trailer\n<< /Size 4 /Root 1 0 R /Encrypt 3 0 R /ID [" + hex_string(id) + hex_string(id) +
         "] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
  return out;
}

}  // namespace

TEST(NewEncryption, QpdfAcceptsThePasswordsAndDerivesTheSameKey) {
  if (run("command -v qpdf").empty()) GTEST_SKIP() << "qpdf is not installed";
  const auto path = std::filesystem::temp_directory_path() / ("quillet-crypt-" + std::to_string(getpid()) + ".pdf");
  for (EncryptionKind kind : kKinds) {
    SCOPED_TRACE(int(kind));
    const SecurityHandler h = made(request(kind, "user", "owner", 0x904, kind != EncryptionKind::Aes128));
    std::ofstream(path, std::ios::binary) << pdf_with(h.dict, kId);
    for (auto [password, role] : {std::pair{"owner", "owner password"}, {"user", "user password"}}) {
      const std::string out = run("qpdf --show-encryption --show-encryption-key --password=" + std::string(password) +
                                  " " + path.string() + " 2>&1");
      EXPECT_NE(out.find("Encryption key = " + hex(h.file_key)), std::string::npos) << out;
      EXPECT_NE(out.find("Supplied password is " + std::string(role)), std::string::npos) << out;
    }
    EXPECT_NE(
        run("qpdf --show-encryption --password=wrong " + path.string() + " 2>&1").find("Incorrect password supplied"),
        std::string::npos);
  }
  std::filesystem::remove(path);
}
