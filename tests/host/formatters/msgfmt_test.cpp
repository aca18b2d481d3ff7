// The formatter base and registry: names, registration rules and order, creation by name, and
// state stored in a configuration tree file and read back.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/formatters/Msgfmt.h"
#include "tests/support/test_environment.h"

namespace {

// A formatter with one setting of its own, stored next to the base's name.
class TTestFormatter : public TStdMessageFormatter {
public:
  // Tests the formatter base class TStdMessageFormatter and the process-wide formatter registry.
  // TTestFormatter is a small subclass that takes its full formatter name in its constructor and
  // formats a frame as its Id times Factor. It saves and restores Factor next to the base class's
  // state, and FactoryNamed wraps it as a TFormatterFactory. The registry tests run in
  // TFormatterRegistryTest, whose TearDown unregisters everything so that the registry is left
  // empty. The tests cover splitting names at the first bar, the refusal and order rules of
  // RegisterFormatter and UnregisterFormatter, CreateFormatter by internal name, and state stored
  // in a tree file with SaveKey and read back with LoadKey.
  explicit TTestFormatter(std::string name = "testFormatter|Test formatter") : FName(std::move(name)) {}
  std::string GetFormatterName() const override { return FName; }
  bool FormatMsg(const TKFCanMessage& frame, std::string& text) override {
    // The text is Id times Factor in decimal; for example, Id 5 with Factor 7 gives "35".
    text = std::to_string(frame.Id * Factor);
    return true;
  }
  void SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) const override {
    // The base state is written first, then Factor at path/Factor. The round-trip test reads the
    // base's entry back from path/Formatter.
    TStdMessageFormatter::SaveState(tree, path);
    tree.WriteInteger(path + "/Factor", Factor);
  }
  void RestoreState(const Cv_tree::TRegistryTree& tree, const std::string& path) override {
    TStdMessageFormatter::RestoreState(tree, path);
    // ReadIntegerDef falls back to the current Factor, so a file without the value keeps the
    // default of 1.
    Factor = tree.ReadIntegerDef(path + "/Factor", Factor);
  }
  int32_t Factor = 1;

private:
  std::string FName;
};

TFormatterFactory FactoryNamed(const std::string& name) {
  // The name is captured by value, so the factory stays usable after the caller's string is gone.
  // Each call builds a new formatter.
  return [name] { return std::make_unique<TTestFormatter>(name); };
}

// Leaves the process-wide registry as each test found it.
class TFormatterRegistryTest : public CvTest::TTempEnvironment {
protected:
  void TearDown() override {
    // Unregisters, by internal name, every formatter still listed.
    for (const TFormatterInfo& info : RegisteredFormatters()) UnregisterFormatter(info.InternalName);
  }
};

// Only the first bar splits the name: "a|b|c" gives internal name "a" and display name "b|c".
// Without a bar, both names are the whole text, and either side of the bar may be empty.
TEST(TStdMessageFormatterTest, NamesSplitAtTheFirstBar) {
  struct Case {
    const char* name;
    const char* internal;
    const char* display;
  } cases[] = {
      {"picDemoLinFormatter|Simple LIN bus interpreter", "picDemoLinFormatter", "Simple LIN bus interpreter"},
      {"plain", "plain", "plain"},
      {"a|b|c", "a", "b|c"},
      {"|shown", "", "shown"},
      {"hidden|", "hidden", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatterInternalName(c.name), c.internal);
    EXPECT_EQ(FormatterDisplayName(c.name), c.display);
    const TTestFormatter formatter(c.name);
    EXPECT_EQ(formatter.GetInternalName(), c.internal);
    EXPECT_EQ(formatter.GetDisplayName(), c.display);
  }
  TTestFormatter formatter;
  EXPECT_FALSE(formatter.Configure(nullptr)) << "the base has nothing to configure";
}

TEST_F(TFormatterRegistryTest, RegistrationsAreRefusedOrKeptInOrder) {
  enum TOp { opRegister, opUnregister };
  struct Case {
    const char* what;
    TOp op;
    const char* name;  // formatter name to register, internal name to unregister
    bool answer;
    std::vector<TFormatterInfo> after;
  } cases[] = {
      {"first", opRegister, "a|Alpha", true, {{"a", "Alpha"}}},
      {"second goes last", opRegister, "b|Beta", true, {{"a", "Alpha"}, {"b", "Beta"}}},
      {"duplicate internal name refused, first kept", opRegister, "a|Other", false, {{"a", "Alpha"}, {"b", "Beta"}}},
      {"empty internal name refused", opRegister, "|Nameless", false, {{"a", "Alpha"}, {"b", "Beta"}}},
      {"unknown name is not removed", opUnregister, "c", false, {{"a", "Alpha"}, {"b", "Beta"}}},
      {"display name is no key", opUnregister, "Alpha", false, {{"a", "Alpha"}, {"b", "Beta"}}},
      {"removal keeps the others' order", opUnregister, "a", true, {{"b", "Beta"}}},
      {"removed twice", opUnregister, "a", false, {{"b", "Beta"}}},
      {"registered again after removal", opRegister, "a|Again", true, {{"b", "Beta"}, {"a", "Again"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Registration takes the whole formatter name, but unregistering takes the internal name
    // alone. That is why "Alpha", a display name, removes nothing.
    const bool answer = c.op == opRegister ? RegisterFormatter(c.name, FactoryNamed(c.name)) : UnregisterFormatter(c.name);
    EXPECT_EQ(answer, c.answer);
    // The whole list is compared after each step: new entries go last, removal keeps the rest in
    // order, and a registered-again "a" joins after "b".
    EXPECT_EQ(RegisteredFormatters(), c.after);
  }
  // An empty std::function factory is refused even under a new name, so the two entries b and a
  // remain.
  EXPECT_FALSE(RegisterFormatter("d|Delta", TFormatterFactory{})) << "an empty factory";
  EXPECT_EQ(RegisteredFormatters().size(), 2u);
}

TEST_F(TFormatterRegistryTest, CreatesTheRegisteredClassByInternalName) {
  ASSERT_TRUE(RegisterFormatter("a|Alpha", FactoryNamed("a|Alpha")));
  // The template overload registers TTestFormatter under its default name, so its internal name is
  // testFormatter.
  ASSERT_TRUE(RegisterFormatter<TTestFormatter>());
  // The duplicate key is refused, so creating "a" below still yields the first factory's
  // "a|Alpha", not the impostor.
  EXPECT_FALSE(RegisterFormatter("a|Alpha", FactoryNamed("a|Impostor")));

  struct Case {
    const char* internal;
    const char* created;  // formatter name of the new object, null for none
  } cases[] = {
      {"a", "a|Alpha"},
      {"testFormatter", "testFormatter|Test formatter"},
      {"Alpha", nullptr},
      {"", nullptr},
      {"unknown", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.internal);
    const auto formatter = CreateFormatter(c.internal);
    if (c.created == nullptr) {
      EXPECT_EQ(formatter, nullptr);
    } else {
      ASSERT_NE(formatter, nullptr);
      EXPECT_EQ(formatter->GetFormatterName(), c.created);
    }
  }
  const auto first = CreateFormatter("a");
  const auto second = CreateFormatter("a");
  // Two calls give two distinct addresses, so CreateFormatter builds a new object each time rather
  // than handing out a shared one.
  EXPECT_NE(first.get(), second.get()) << "each call makes its own formatter";
}

TEST_F(TFormatterRegistryTest, StateSurvivesATreeFile) {
  ASSERT_TRUE(RegisterFormatter<TTestFormatter>());
  const std::string file = TempDir() + "/views.cvt";
  const std::string key = "/Root/Views/Messages";

  struct Case {
    const char* what;
    std::optional<int32_t> factor;   // saved setting, none: saved without one
    const char* storedName;          // overwrites the saved name when not null
    std::optional<int32_t> restored; // the restored formatter's setting, none: no formatter
  } cases[] = {
      {"setting restored", 7, nullptr, 7},
      {"missing setting keeps the default", std::nullopt, nullptr, 1},
      {"unknown class gives none", 7, "gone", std::nullopt},
      {"no stored name gives none", 7, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cv_tree::TRegistryTree saved;
    TTestFormatter formatter;
    formatter.Factor = c.factor.value_or(1);
    formatter.SaveState(saved, key);
    EXPECT_EQ(saved.ReadStringDef(key + "/Formatter", ""), "testFormatter");
    // Deleting Factor after saving gives a file without the setting, so the restored formatter
    // keeps the default of 1.
    if (!c.factor) saved.DeleteValue(key + "/Factor");
    // Writing "gone" or "" over the stored name leaves no registered class to match, so
    // CreateFormatterFromState returns null.
    if (c.storedName != nullptr) saved.WriteString(key + "/Formatter", c.storedName);
    // The tree is saved from /Root and loaded under /Saved, so state written at
    // /Root/Views/Messages is read back at /Saved/Views/Messages.
    saved.SaveKey("/Root", file);

    Cv_tree::TRegistryTree loaded;
    ASSERT_TRUE(loaded.LoadKey("/Saved", file));
    const auto restored = CreateFormatterFromState(loaded, "/Saved/Views/Messages");
    if (!c.restored) {
      EXPECT_EQ(restored, nullptr);
      continue;
    }
    ASSERT_NE(restored, nullptr);
    // The cast confirms that the registered subclass was created, not just some formatter, before
    // its Factor is read.
    const auto* test = dynamic_cast<const TTestFormatter*>(restored.get());
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->Factor, *c.restored);
  }
}

}  // namespace
