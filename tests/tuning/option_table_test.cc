#include "tuning/option_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "editions.h"

namespace tuning {
namespace {

template <typename E>
class OptionTableTest : public ::testing::Test {};
TYPED_TEST_SUITE(OptionTableTest, Editions, EditionNames);

// What every reader of the table counts on: one entry a flag and a Python name, a field
// exactly where the settings can be read and set, names for a choice, a default that its own
// record reads back to, and the program's defaults that are those of its entries, in range.
TYPED_TEST(OptionTableTest, EveryEntryIsWhole) {
  using E = TypeParam;
  std::set<std::string_view> flags, pythons, fields;
  const Settings defaults = DefaultSettings<E>();
  for (const Option& o : OptionTable<E>()) {
    SCOPED_TRACE(std::string(o.flag));
    EXPECT_TRUE(flags.insert(o.flag).second);
    if (!o.python.empty()) {
      EXPECT_TRUE(pythons.insert(o.python).second);
    }
    if (!o.field.empty()) {
      EXPECT_TRUE(fields.insert(o.field).second);
    }
    EXPECT_EQ(o.field.empty(), o.get == nullptr);
    EXPECT_EQ(o.get == nullptr, o.set == nullptr);
    EXPECT_FALSE(o.help.empty());
    EXPECT_EQ(o.kind == OptionKind::kChoice, !o.choices.empty());
    EXPECT_EQ(ReadOptionText(o, RecordText(o.value)), o.value);
    if (o.get) {
      EXPECT_EQ(o.get(defaults), o.value);
    }
    EXPECT_EQ(FindOption<E>(o.flag), &o);
    EXPECT_NE(FindOption(o.flag), nullptr);
  }
  EXPECT_EQ(RangeComplaint<E>(defaults), std::nullopt);
}

// A name a choice does not take leaves the settings as they were.
TYPED_TEST(OptionTableTest, AChoiceRefusesANameItDoesNotTake) {
  using E = TypeParam;
  for (const Option& o : OptionTable<E>()) {
    if (o.kind != OptionKind::kChoice) continue;
    Settings s = DefaultSettings<E>();
    EXPECT_FALSE(o.set(std::string("sideways"), &s)) << o.flag;
    EXPECT_EQ(o.get(s), o.value) << o.flag;
    for (const std::string_view name : o.choices) {
      EXPECT_TRUE(o.set(std::string(name), &s)) << o.flag;
      EXPECT_EQ(o.get(s), OptionValue(std::string(name))) << o.flag;
    }
  }
}

}  // namespace
}  // namespace tuning
