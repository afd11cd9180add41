#include "engine/word_count.hpp"

#include <gtest/gtest.h>

#include "cos/document.hpp"
#include "cos/writer.hpp"
#include "crypt/security.hpp"

namespace quillet::engine {
namespace {

using cos::Array;
using cos::Dictionary;
using cos::Object;

Dictionary dict(std::initializer_list<std::pair<const char*, Object>> entries) {
  Dictionary d;
  for (const auto& [key, value] : entries) d.insert(key, value);
  return d;
}
Object name(const char* n) { return Object::name(n); }
Object integer(int64_t i) { return Object::integer(i); }
Object ref(uint32_t num) { return Object::reference(num, 0); }

// A document with pages and, when given, a structure tree.
class Fixture {
 public:
  // Adds a page; its resources may hold a form XObject.
  uint32_t add_page(bool with_form = false) {
    Dictionary page = dict({{"Type", name("Page")},
                            {"Parent", ref(1)},
                            {"MediaBox", Object(Array{integer(0), integer(0), integer(612), integer(792)})}});
    if (with_form) {
      cos::Stream form(dict({{"Type", name("XObject")}, {"Subtype", name("Form")}}), std::string("q Q"));
      const uint32_t form_num = doc_.add_object(Object(std::move(form)));
      page.insert("Resources", Object(dict({{"XObject", Object(dict({{"Fm0", ref(form_num)}}))}})));
    }
    const uint32_t num = doc_.add_dictionary(std::move(page));
    kids_.push_back(ref(num));
    doc_.set_object(1, 0,
                    Object(dict({{"Type", name("Pages")},
                                 {"Kids", Object(kids_)},
                                 {"Count", integer(static_cast<int64_t>(kids_.size()))}})));
    return num;
  }
  uint32_t add(Object object) { return doc_.add_object(std::move(object)); }
  void set_tree(Dictionary root) {
    const uint32_t num = doc_.add_dictionary(std::move(root));
    Dictionary catalog = *doc_.get_object(2)->as_dict();
    catalog.insert("StructTreeRoot", ref(num));
    doc_.set_object(2, 0, Object(std::move(catalog)));
  }
  cos::Document& doc() { return doc_; }
  cos::SharedBytes bytes() const {
    auto saved = doc_.save_full(cos::SaveOptions{});
    EXPECT_TRUE(saved) << saved.error().message();
    return std::make_shared<const std::string>(saved ? *saved : std::string());
  }

 private:
  cos::Document doc_;
  Array kids_;
};

}  // namespace

void PrintTo(const WordCountExclusions& e, std::ostream* os) {
  *os << (e.approximate ? "approximate {" : "exact {");
  for (const auto& [page, mcids] : e.mcids_by_page) {
    *os << " " << page << ":";
    for (uint32_t m : mcids) *os << " " << m;
  }
  *os << " }";
}

namespace {

WordCountExclusions run(const Fixture& f, ExclusionKinds kinds) {
  auto result = word_count_exclusions(f.bytes(), std::nullopt, kinds);
  EXPECT_TRUE(result) << result.error();
  return result ? *result : WordCountExclusions{};
}

constexpr ExclusionKinds kTables{true, false, false};
constexpr ExclusionKinds kCode{false, true, false};
constexpr ExclusionKinds kFigures{false, false, true};

TEST(WordCountTest, WithoutStructureTree) {
  Fixture f;
  f.add_page();
  EXPECT_EQ(run(f, kTables), (WordCountExclusions{{}, true}));
  EXPECT_EQ(run(f, kCode), (WordCountExclusions{{}, true}));
  EXPECT_EQ(run(f, kFigures), (WordCountExclusions{{}, false}));

  Fixture no_kids;
  no_kids.add_page();
  no_kids.set_tree(dict({{"Type", name("StructTreeRoot")}}));
  EXPECT_EQ(run(no_kids, kTables), (WordCountExclusions{{}, false}));
}

TEST(WordCountTest, EverythingBelowATableIsExcluded) {
  Fixture f;
  f.add_page();
  const uint32_t page2 = f.add_page();
  // A cell holding a paragraph with two marked-content sequences, one by a
  // reference dictionary on the second page.
  const Object paragraph(dict(
      {{"S", name("P")},
       {"K",
        Object(Array{integer(4), Object(dict({{"Type", name("MCR")}, {"Pg", ref(page2)}, {"MCID", integer(9)}}))})}}));
  const Object cell(dict({{"S", name("TD")}, {"K", Object(Array{integer(3), paragraph})}}));
  const uint32_t table = f.add(
      Object(dict({{"S", name("Table")}, {"Pg", ref(3)}, {"K", Object(dict({{"S", name("TR")}, {"K", cell}}))}})));
  const Object outside(dict({{"S", name("P")}, {"Pg", ref(3)}, {"K", integer(1)}}));
  const Object code(dict({{"S", name("Code")}, {"Pg", ref(3)}, {"K", Object(Array{integer(7), integer(8)})}}));
  f.set_tree(dict({{"Type", name("StructTreeRoot")}, {"K", Object(Array{outside, ref(table), code})}}));

  WordCountExclusions tables = run(f, kTables);
  EXPECT_EQ(tables.mcids_by_page, (std::map<uint64_t, std::set<uint32_t>>{{0, {3, 4}}, {1, {9}}}));
  EXPECT_FALSE(tables.approximate);

  EXPECT_EQ(run(f, kCode).mcids_by_page, (std::map<uint64_t, std::set<uint32_t>>{{0, {7, 8}}}));
  EXPECT_EQ(run(f, ExclusionKinds{true, true, false}).mcids_by_page,
            (std::map<uint64_t, std::set<uint32_t>>{{0, {3, 4, 7, 8}}, {1, {9}}}));
  EXPECT_EQ(run(f, kFigures), (WordCountExclusions{{}, false}));
}

TEST(WordCountTest, RoleMapIsFollowedAtMostThirtyTwoSteps) {
  Fixture f;
  f.add_page();
  auto element = [](const char* type, int64_t mcid) {
    return Object(dict({{"S", name(type)}, {"Pg", ref(3)}, {"K", integer(mcid)}}));
  };
  f.set_tree(
      dict({{"Type", name("StructTreeRoot")},
            {"RoleMap",
             Object(dict(
                 {{"Grid", name("Table")}, {"Loop", name("Table")}, {"Table", name("Loop")}, {"Same", name("Same")}}))},
            {"K", Object(Array{element("Grid", 1), element("Loop", 2), element("Table", 3), element("table", 4),
                               element("Same", 5)})}}));
  // Grid -> Table -> Loop -> Table ...: 32 steps from Grid end on Loop; from
  // Loop and from Table they end where they started.
  const auto result = run(f, kTables);
  EXPECT_EQ(result.mcids_by_page, (std::map<uint64_t, std::set<uint32_t>>{{0, {3}}}));
  EXPECT_FALSE(result.approximate);
}

TEST(WordCountTest, UnsafeContentMakesTheListApproximate) {
  Fixture shared;
  shared.add_page();
  const uint32_t cell = shared.add(Object(dict({{"S", name("TD")}, {"Pg", ref(3)}, {"K", integer(2)}})));
  shared.set_tree(dict({{"K", Object(dict({{"S", name("Table")}, {"K", Object(Array{ref(cell), ref(cell)})}}))}}));
  EXPECT_EQ(run(shared, kTables), (WordCountExclusions{{{0, {2}}}, true}));

  Fixture stream;
  stream.add_page();
  stream.set_tree(dict(
      {{"K",
        Object(dict({{"S", name("Figure")},
                     {"Pg", ref(3)},
                     {"K", Object(Array{integer(1), Object(dict({{"Stm", ref(3)}, {"MCID", integer(5)}}))})}}))}}));
  EXPECT_EQ(run(stream, kFigures), (WordCountExclusions{{{0, {1}}}, true}));

  Fixture no_page;
  no_page.add_page();
  no_page.set_tree(dict({{"K", Object(dict({{"S", name("Figure")}, {"K", integer(6)}}))}}));
  EXPECT_EQ(run(no_page, kFigures), (WordCountExclusions{{}, true}));

  Fixture wrong_page;
  wrong_page.add_page();
  wrong_page.set_tree(dict(
      {{"K", Object(dict({{"S", name("Figure")}, {"Pg", ref(2)}, {"K", Object(Array{integer(6), integer(-1)})}}))}}));
  EXPECT_EQ(run(wrong_page, kFigures), (WordCountExclusions{{}, true}));

  Fixture range;
  range.add_page();
  range.set_tree(dict({{"K", Object(dict({{"S", name("Figure")},
                                          {"Pg", ref(3)},
                                          {"K", Object(Array{integer(2147483647), integer(2147483648)})}}))}}));
  EXPECT_EQ(run(range, kFigures), (WordCountExclusions{{{0, {2147483647u}}}, true}));
}

TEST(WordCountTest, RealMcids) {
  Fixture f;
  f.add_page();
  auto mcr = [](Object mcid) { return Object(dict({{"Type", name("MCR")}, {"MCID", mcid}})); };
  f.set_tree(dict({{"K", Object(dict({{"S", name("Figure")},
                                      {"Pg", ref(3)},
                                      {"K", Object(Array{mcr(Object::real(3.0)), mcr(Object::real(3.5)),
                                                         mcr(Object::real(1e300))})}}))}}));
  EXPECT_EQ(run(f, kFigures), (WordCountExclusions{{{0, {3}}}, true}));
}

TEST(WordCountTest, PagesWithFormXObjectsKeepTheirText) {
  Fixture f;
  f.add_page();
  const uint32_t with_form = f.add_page(true);
  f.set_tree(
      dict({{"K", Object(Array{Object(dict({{"S", name("Figure")}, {"Pg", ref(3)}, {"K", integer(1)}})),
                               Object(dict({{"S", name("Figure")}, {"Pg", ref(with_form)}, {"K", integer(2)}}))})}}));
  EXPECT_EQ(run(f, kFigures), (WordCountExclusions{{{0, {1}}}, true}));
}

// The root's K is at depth 0; the table element's K one deeper; every array
// adds one more. Each array is an object of its own, so that no object
// nests deeper than a file may.
Fixture nested(int arrays) {
  Fixture f;
  f.add_page();
  Object k = integer(5);
  for (int i = 0; i < arrays; ++i) k = ref(f.add(Object(Array{std::move(k)})));
  f.set_tree(dict({{"K", Object(dict({{"S", name("Table")}, {"Pg", ref(3)}, {"K", std::move(k)}}))}}));
  return f;
}

TEST(WordCountTest, DepthLimit) {
  EXPECT_EQ(run(nested(127), kTables), (WordCountExclusions{{{0, {5}}}, false}));  // MCID at depth 128
  EXPECT_EQ(run(nested(128), kTables), (WordCountExclusions{{}, true}));           // depth 129
}

TEST(WordCountTest, OpensWithThePasswordOrReportsWhyNot) {
  Fixture f;
  f.add_page();
  f.set_tree(dict({{"K", Object(dict({{"S", name("Code")}, {"Pg", ref(3)}, {"K", integer(0)}}))}}));
  crypt::NewEncryption encryption;
  encryption.user_password = crypt::SecretBytes("pw");
  encryption.owner_password = crypt::SecretBytes("owner");
  encryption.permissions = -1;
  ASSERT_TRUE(f.doc().set_encryption(encryption));
  const cos::SharedBytes bytes = f.bytes();

  auto opened = word_count_exclusions(bytes, crypt::SecretBytes("pw"), kCode);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->mcids_by_page, (std::map<uint64_t, std::set<uint32_t>>{{0, {0}}}));

  auto locked = word_count_exclusions(bytes, std::nullopt, kCode);
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), cos::Error::password_required().message());
  auto wrong = word_count_exclusions(bytes, crypt::SecretBytes("nope"), kCode);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), cos::Error::wrong_password().message());
  auto garbage = word_count_exclusions(std::make_shared<const std::string>("hello"), std::nullopt, kCode);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error(), cos::Error::not_pdf().message());
}

}  // namespace
}  // namespace quillet::engine
