/*
 * Tests the configuration tree TRegistryTree: path resolution against the current key, separate
 * names for keys and values, creation-order enumeration, deleting and copying keys, saving and
 * loading its JSON file with its classes of error and its limits, and storing window layouts in
 * it. Dump turns a tree into comparable text, SampleTree supplies the awkward cases, and
 * ThrownType reduces any caught error to the name of its exact type. TreeTest places every file in
 * the fixture's temporary directory. TreeFormTest also fixes the work area and the title-bar
 * button size, so that layout restores give the same numbers on every machine.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "host/tree/Cv_tree.h"
#include "tests/support/qt_application.h"
#include "tests/support/test_environment.h"
#include "util/forms.h"

namespace {

using namespace Cv_tree;
using Strings = std::vector<std::string>;

// Everything a tree holds, in enumeration order, one line per key and value with absolute
// paths and typed values, so that two trees compare as text.
void Dump(const TRegistryTree& tree, const std::string& key, std::string& out) {
  // The root gets only "/" as its prefix, so its children dump as "/Name" rather than "//Name".
  const std::string prefix = key == "/" ? "/" : key + "/";
  // Values come before subkeys, each in the tree's own enumeration order, so any change of order
  // also changes the dump.
  for (const auto& info : tree.GetValueInfos(key)) {
    const std::string path = prefix + info.Name;
    // Any type other than vtInteger is dumped as a string.
    if (info.Type == vtInteger) {
      out += path + " = " + std::to_string(tree.ReadIntegerDef(path, 0)) + "\n";
    } else {
      out += path + " = \"";
      // Each byte is written as an unsigned decimal code, so NULs and bytes that are not UTF-8
      // compare exactly: 0xff dumps as "255 " rather than a negative number, and "b" dumps as "98
      // ".
      for (const char c : tree.ReadStringDef(path, "?")) out += std::to_string(static_cast<unsigned char>(c)) + " ";
      out += "\"\n";
    }
  }
  for (const auto& name : tree.GetKeyNames(key)) {
    // Every key gets its own line ending in "/", so an empty key still shows up in the dump.
    out += prefix + name + "/\n";
    Dump(tree, prefix + name, out);
  }
}

std::string Dump(const TRegistryTree& tree, const std::string& key = "/") {
  std::string out;
  Dump(tree, key, out);
  return out;
}

// A tree with nested keys, both value types and the awkward cases of the file format.
TRegistryTree SampleTree() {
  TRegistryTree tree;
  // A single write creates every missing key on its path.
  tree.WriteInteger("/Root/Config/Global/UseHex", 1);
  tree.WriteString("/Root/Config/Template", "");
  // Both ends of the int32 range check that integers survive the file without loss.
  tree.WriteInteger("/Root/Config/Min", INT32_MIN);
  tree.WriteInteger("/Root/Config/Max", INT32_MAX);
  // Quote, backslash, control characters, DEL, a slash inside a value and multi-byte UTF-8 all
  // have to be escaped or passed through by the JSON writer.
  tree.WriteString("/Root/Config/Quotes", "a \"b\" \\c\t\r\n\x01\x7f/ é ✓ 😀");
  tree.WriteString("/Root/Config/Latin1", "caf\xe9");                       // not UTF-8
  tree.WriteString("/Root/Config/Bytes", std::string("\xff\x00\xc0\x80", 4));  // NUL, overlong
  tree.WriteString("/Root/Config/Surrogate", "\xed\xa0\x80");               // encoded surrogate
  tree.WriteString("/Root/Config/Nul", std::string("a\0b", 3));
  tree.WriteInteger("/Root/Config/Desktop/", 7);  // the unnamed value
  tree.WriteString("/Root/Config/Plugin/{0123ABCD-0000-0000-0000-000000000001}/Caption", "Window 1");
  tree.WriteInteger("/Root/Config/Plugin/{0123ABCD-0000-0000-0000-000000000001}", 5);  // value beside key
  // Keys that hold nothing must still survive a save and a load.
  tree.CreateKey("/Root/Config/Empty");
  tree.CreateKey("/Root/Template");
  return tree;
}

// The exact type of a caught tree or file error.
template <class F>
std::string ThrownType(F&& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const Exception& e) {
    if (message != nullptr) *message = e.Message();
    if (typeid(e) == typeid(ECVTreeVersion)) return "ECVTreeVersion";
    if (typeid(e) == typeid(ECVTree)) return "ECVTree";
    if (typeid(e) == typeid(ERegistryTree)) return "ERegistryTree";
    if (typeid(e) == typeid(EReadError)) return "EReadError";
    if (typeid(e) == typeid(EInOutError)) return "EInOutError";
    return std::string("other Exception: ") + typeid(e).name();
  }
  // Returned when f throws nothing, so a missing throw shows up as a mismatch rather than a crash.
  return "nothing";
}

class TreeTest : public CvTest::TTempEnvironment {
protected:
  // With no argument, the file is "tree.cvc" in the fixture's temporary directory.
  std::string File(const std::string& name = "tree.cvc") const { return TempDir() + "/" + name; }
};

// ---- Paths and the current key -----------------------------------------------------------

TEST_F(TreeTest, PathsResolveAgainstTheCurrentKey) {
  TRegistryTree tree;
  EXPECT_EQ(tree.GetCurrentPath(), "/");
  // With create false, a missing key is not opened and the call returns false.
  EXPECT_FALSE(tree.OpenKey("/Root/Config", false));
  EXPECT_EQ(tree.GetCurrentPath(), "/") << "a failed open must not move the current key";
  ASSERT_TRUE(tree.OpenKey("/Root/Config", true));
  EXPECT_EQ(tree.GetCurrentPath(), "/Root/Config");

  // This path is relative to /Root/Config, so the value lands at /Root/Config/UseHex.
  tree.WriteInteger("UseHex", 1);                  // relative value
  tree.WriteString("Global/Name", "n");            // relative key and value
  ASSERT_TRUE(tree.OpenKey("Global", false));      // relative open
  EXPECT_EQ(tree.GetCurrentPath(), "/Root/Config/Global");
  // The trailing "/" selects the unnamed value of key /Deep/Er, so 3 is found again at
  // "/Deep/Er/".
  tree.WriteInteger("//Deep//Er/", 3);             // leading "/": absolute; empty names skipped

  const struct {
    const char* name;
    std::string path;
    int32_t value;
  } integers[] = {
      {"absolute", "/Root/Config/UseHex", 1},
      {"relative to current", "UseHex", -1},  // current is now Global
      {"empty names skipped", "//Root///Config/UseHex", 1},
      {"double slash is absolute", "/Deep/Er/", 3},
      {"unnamed value", "/Deep/Er/", 3},
      {"string read as integer", "Name", -1},
      {"key read as value", "/Root/Config", -1},
  };
  for (const auto& c : integers) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tree.ReadIntegerDef(c.path, -1), c.value);
  }
  EXPECT_EQ(tree.ReadStringDef("Name", "def"), "n");
  EXPECT_EQ(tree.ReadStringDef("/Root/Config/UseHex", "def"), "def") << "integer read as string";
  EXPECT_TRUE(tree.KeyExists("/Deep/Er"));
  EXPECT_FALSE(tree.KeyExists("/Root/Config/Global/Deep")) << "a leading \"/\" must make the path absolute";

  // Closing returns the current key to the root, so "Root/Config/UseHex" then resolves from "/".
  tree.CloseKey();
  EXPECT_EQ(tree.GetCurrentPath(), "/");
  EXPECT_EQ(tree.ReadIntegerDef("Root/Config/UseHex", -1), 1);
}

TEST_F(TreeTest, KeysAndValuesHaveSeparateNames) {
  TRegistryTree tree;
  tree.WriteInteger("/a/b", 1);
  // Keys and values have separate names: the integer /a/b and the key /a/b can exist side by side.
  EXPECT_FALSE(tree.KeyExists("/a/b")) << "writing a value must not create a key of its name";
  tree.CreateKey("/a/b");
  tree.WriteString("/a/b/c", "x");
  EXPECT_EQ(tree.ReadIntegerDef("/a/b", 0), 1);
  EXPECT_EQ(tree.GetValueType("/a/b"), vtInteger);
  EXPECT_EQ(tree.GetValueType("/a/b/c"), vtString);
  EXPECT_EQ(tree.GetValueType("/a/missing"), vtNone);
  EXPECT_TRUE(tree.DeleteValue("/a/b"));
  // The second delete finds nothing and returns false.
  EXPECT_FALSE(tree.DeleteValue("/a/b"));
  EXPECT_TRUE(tree.KeyExists("/a/b")) << "deleting a value must leave the key of its name";
  EXPECT_EQ(tree.ReadStringDef("/a/b/c", ""), "x");
  EXPECT_FALSE(tree.ValueExists("/a/b"));
}

TEST_F(TreeTest, EnumerationKeepsCreationOrder) {
  TRegistryTree tree;
  // Each name becomes both a value and a key; "Alpha" and "alpha" are two different names.
  for (const char* name : {"zeta", "Alpha", "mid", "alpha"}) {
    tree.WriteInteger(std::string("/k/") + name, 1);
    tree.CreateKey(std::string("/k/") + name);
  }
  tree.WriteString("/k/zeta", "now a string");  // replacing keeps the place
  tree.DeleteValue("/k/mid");
  tree.WriteInteger("/k/mid", 2);               // re-created: goes last
  tree.DeleteKey("/k/Alpha");
  tree.CreateKey("/k/Alpha");

  // zeta keeps first place after its replacement, and mid goes last because its value was deleted
  // and re-created. Among the keys only Alpha was re-created, so Alpha goes last there.
  EXPECT_EQ(tree.GetValueNames("/k"), (Strings{"zeta", "Alpha", "alpha", "mid"}));
  EXPECT_EQ(tree.GetKeyNames("/k"), (Strings{"zeta", "mid", "alpha", "Alpha"}));
  const auto infos = tree.GetValueInfos("/k");
  ASSERT_EQ(infos.size(), 4u);
  // infos[0] is zeta, which is now a string; infos[3] is the re-written mid, whose value is 2.
  EXPECT_EQ(infos[0].Type, vtString);
  EXPECT_EQ(infos[3].Type, vtInteger);
  // A missing key enumerates as empty and raises no error.
  EXPECT_TRUE(tree.GetKeyNames("/missing").empty());
  EXPECT_TRUE(tree.HasSubKeys("/k"));
  EXPECT_FALSE(tree.HasSubKeys("/k/mid"));
}

// Keys of a few entries are searched in order and larger ones through an index; growing past
// the switch and shrinking below it again, by deletions anywhere, must keep every name
// findable at its own value and the creation order intact.
TEST_F(TreeTest, LookupsStayRightAsKeysGrowAndShrink) {
  TRegistryTree tree;
  // The test's own model of what the tree must hold, in order; each name "nK" carries the value K.
  std::vector<std::string> model;  // the names in creation order
  auto check = [&](const std::string& when) {
    EXPECT_EQ(tree.GetValueNames("/k"), model) << when;
    EXPECT_EQ(tree.GetKeyNames("/k"), model) << when;
    for (const std::string& name : model) {
      // substr(1) drops the "n", so "n17" must read back as 17.
      EXPECT_EQ(tree.ReadIntegerDef("/k/" + name, -1), std::stoi(name.substr(1))) << when << " " << name;
      EXPECT_TRUE(tree.KeyExists("/k/" + name)) << when << " " << name;
    }
  };
  auto add = [&](int n) {
    const std::string name = "n" + std::to_string(n);
    tree.WriteInteger("/k/" + name, n);
    tree.CreateKey("/k/" + name);
    model.push_back(name);
  };
  // Removes the value and the key of the same name, then checks that neither can still be found.
  auto remove = [&](size_t at) {
    const std::string name = model[at];
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    EXPECT_TRUE(tree.DeleteValue("/k/" + name));
    tree.DeleteKey("/k/" + name);
    EXPECT_EQ(tree.ReadIntegerDef("/k/" + name, -1), -1) << "deleted " << name;
    EXPECT_FALSE(tree.KeyExists("/k/" + name)) << "deleted " << name;
  };
  // Thirty entries grow the key well beyond a few entries.
  for (int n = 0; n < 30; ++n) add(n);
  check("grown");
  // Deletions from the front, the middle and the end, down to none, with re-insertions.
  for (int round = 0; !model.empty(); ++round) {
    // The index walks the whole key. Round 0 removes index 0 of 30 and adds n100, so 30 remain.
    // Round 1 removes index 7 of 30, and round 4 removes index 28 mod 27 = 1. Only every fifth
    // round adds, so the key shrinks by four every five rounds until it is empty.
    remove(static_cast<size_t>(round * 7) % model.size());
    if (round % 5 == 0) add(100 + round);
    check("round " + std::to_string(round));
  }
}

TEST_F(TreeTest, DeleteKey) {
  TRegistryTree tree = SampleTree();
  const std::string before = Dump(tree);
  // Deleting a missing key changes nothing, as the dump comparison shows.
  tree.DeleteKey("/Root/Missing/Deeper");  // a missing key is no error
  tree.DeleteKey("/Nothing");
  EXPECT_EQ(Dump(tree), before);

  ASSERT_TRUE(tree.OpenKey("/Root/Config/Global", false));
  // This deletes an ancestor of the current key while that key is open.
  tree.DeleteKey("/Root/Config");
  EXPECT_FALSE(tree.KeyExists("/Root/Config/Global"));
  EXPECT_TRUE(tree.KeyExists("/Root/Template"));
  EXPECT_EQ(tree.GetKeyNames("/Root"), (Strings{"Template"}));
  // The current key stays where it was: relative reads do not find another key's values.
  EXPECT_EQ(tree.GetCurrentPath(), "/Root/Config/Global");
  // The current path is kept as text, and its key no longer exists, so the relative read returns
  // the default.
  EXPECT_EQ(tree.ReadIntegerDef("UseHex", -1), -1);
  // Writing through the stale current path creates /Root/Config/Global again.
  tree.WriteInteger("UseHex", 0);
  EXPECT_EQ(tree.ReadIntegerDef("/Root/Config/Global/UseHex", -1), 0);

  // Deleting the root leaves a tree with nothing in it.
  tree.DeleteKey("/");
  EXPECT_EQ(Dump(tree), "");
}

TEST_F(TreeTest, CopyKeyMergesASnapshot) {
  TRegistryTree tree;
  tree.WriteInteger("/src/a", 1);
  tree.WriteString("/src/sub/b", "b");
  tree.WriteInteger("/dst/a", 9);
  tree.WriteInteger("/dst/keep", 2);

  // A missing source copies nothing and returns false.
  EXPECT_FALSE(tree.CopyKey("/missing", "/dst"));
  ASSERT_TRUE(tree.CopyKey("/src", "/dst"));
  // The copy merges: a is overwritten with 1, keep stays, and sub is added after the existing
  // entries.
  EXPECT_EQ(Dump(tree, "/dst"), "/dst/a = 1\n/dst/keep = 2\n/dst/sub/\n/dst/sub/b = \"98 \"\n");

  // Copying into a key below itself copies the source as it was before the copy, so inner holds a
  // and sub but no inner of its own, and the copy does not recurse.
  ASSERT_TRUE(tree.CopyKey("/src", "/src/sub/inner"));  // into itself: the source as it was
  EXPECT_EQ(Dump(tree, "/src"),
            "/src/a = 1\n/src/sub/\n/src/sub/b = \"98 \"\n/src/sub/inner/\n/src/sub/inner/a = 1\n"
            "/src/sub/inner/sub/\n/src/sub/inner/sub/b = \"98 \"\n");

  // Copy construction duplicates every key and value, so a write to the copy leaves the original
  // unchanged.
  TRegistryTree copy = tree;  // a deep copy
  copy.WriteInteger("/src/a", 5);
  EXPECT_EQ(tree.ReadIntegerDef("/src/a", 0), 1);
}

// ---- Files -------------------------------------------------------------------------------

TEST_F(TreeTest, SaveAndLoadRoundTrip) {
  const TRegistryTree tree = SampleTree();
  tree.SaveKey("/", File());
  TRegistryTree loaded;
  EXPECT_TRUE(loaded.LoadKey("/", File()));
  // Every awkward string of SampleTree, including NULs, Latin-1 bytes and surrogates, must come
  // back byte for byte.
  EXPECT_EQ(Dump(loaded), Dump(tree));

  // Saving what was loaded gives the same bytes: nothing is reordered or re-encoded.
  loaded.SaveKey("/", File("again.cvc"));
  EXPECT_EQ(CvTest::ReadFileBytes(File("again.cvc")), CvTest::ReadFileBytes(File()));
}

TEST_F(TreeTest, SubtreeSavedFromOnePathLoadsUnderAnother) {
  const TRegistryTree tree = SampleTree();
  // The file holds only what lies below /Root/Config, without the name Config itself.
  tree.SaveKey("/Root/Config", File());

  TRegistryTree loaded;
  loaded.WriteInteger("/Root/Other", 4);
  loaded.WriteInteger("/Root/Global/UseHex", 0);  // overwritten by the file
  loaded.WriteInteger("/Root/Global/Kept", 8);    // kept: keys merge
  ASSERT_TRUE(loaded.OpenKey("/Root/Template", true));
  // Loading merges into /Root. Values that are in the file overwrite existing ones, and everything
  // else stays.
  ASSERT_TRUE(loaded.LoadKey("/Root", File()));
  EXPECT_EQ(loaded.GetCurrentPath(), "/Root/Template") << "loading must not move the current key";

  EXPECT_EQ(loaded.ReadIntegerDef("/Root/Global/UseHex", -1), 1);
  EXPECT_EQ(loaded.ReadIntegerDef("/Root/Global/Kept", -1), 8);
  EXPECT_EQ(loaded.ReadIntegerDef("/Root/Other", -1), 4);
  EXPECT_FALSE(loaded.KeyExists("/Root/Config")) << "the saved key's own name is not in the file";

  // Everything below /Root/Config arrives below /Root with the same names and order.
  TRegistryTree expected;
  // A second save of the same subtree is loaded under /X of another tree, while the first file is
  // loaded under the relative path Y/Z of a fresh tree.
  tree.SaveKey("/Root/Config", File("b.cvc"));
  ASSERT_TRUE(expected.LoadKey("/X", File("b.cvc")));
  TRegistryTree fresh;
  ASSERT_TRUE(fresh.LoadKey("Y/Z", File()));  // relative to the root
  std::string a = Dump(expected, "/X"), b = Dump(fresh, "/Y/Z");
  // Each "/X/" (3 characters) or "/Y/Z/" (5 characters) becomes "/", so both dumps read as if they
  // had been loaded at the root and can be compared.
  for (auto* s : {&a, &b})
    for (size_t at; (at = s->find(s == &a ? "/X/" : "/Y/Z/")) != std::string::npos;)
      s->replace(at, s == &a ? 3 : 5, "/");
  EXPECT_EQ(a, b);
  // This makes sure the compared text is not empty.
  EXPECT_NE(a.find("/Global/UseHex = 1"), std::string::npos);
}

TEST_F(TreeTest, SavedFileIsDiffFriendlyJson) {
  TRegistryTree tree;
  tree.WriteInteger("/Root/Config/Global/UseHex", 1);
  tree.WriteString("/Root/Config/Template", "a\"b\n");
  tree.WriteString("/Root/Config/Raw", std::string("\xff\x00", 2));
  tree.CreateKey("/Root/Config/Empty");
  tree.WriteInteger("/Root/Config/Global/Neg", -5);
  tree.SaveKey("/Root/Config", File());
  // Format and version come first, then values, then keys, each in creation order with a two-space
  // indent. Integers are JSON numbers, and UTF-8 strings are JSON strings. Bytes that are not
  // UTF-8 become an object whose "bytes" member holds Base64, so "\xff\x00" is written as "/wA=".
  // An empty key is written as {}.
  EXPECT_EQ(CvTest::ReadFileBytes(File()),
            "{\n"
            "  \"format\": \"Corvane configuration tree\",\n"
            "  \"version\": 1,\n"
            "  \"values\": {\n"
            "    \"Template\": \"a\\\"b\\n\",\n"
            "    \"Raw\": {\"bytes\": \"/wA=\"}\n"
            "  },\n"
            "  \"keys\": {\n"
            "    \"Global\": {\n"
            "      \"values\": {\n"
            "        \"UseHex\": 1,\n"
            "        \"Neg\": -5\n"
            "      }\n"
            "    },\n"
            "    \"Empty\": {}\n"
            "  }\n"
            "}\n");

  TRegistryTree empty;
  // Saving a key that does not exist writes only the header.
  empty.SaveKey("/Missing", File("empty.cvc"));
  EXPECT_EQ(CvTest::ReadFileBytes(File("empty.cvc")),
            "{\n  \"format\": \"Corvane configuration tree\",\n  \"version\": 1\n}\n");
}

TEST_F(TreeTest, LoadErrorsByClassLeaveTheTreeUnchanged) {
  // A valid header with its object left open, so that each case can append its own members and the
  // closing brace.
  const std::string head = R"({"format": "Corvane configuration tree", "version": 1, )";
  const struct {
    const char* name;
    std::string text;
    const char* type;
    const char* inMessage;
  } cases[] = {
      {"empty file", "", "EReadError", ""},
      {"not JSON", "hello", "EReadError", "line 1"},
      {"cut short", head + R"("values": {"a": 1)", "EReadError", ""},
      {"trailing comma", head + R"("values": {"a": 1,}})", "EReadError", ""},
      {"second document", head + "\"keys\": {}} {}", "EReadError", ""},
      {"invalid UTF-8 in a string", head + "\"values\": {\"a\": \"\xff\"}}", "EReadError", ""},
      // a syntax error outranks a fault of structure found before it
      {"structure then syntax", head + R"("values": [], "x": })", "EReadError", ""},
      {"newer version", R"({"format": "Corvane configuration tree", "version": 2})", "ECVTreeVersion", "version 2"},
      {"older version", R"({"version": 0, "format": "Corvane configuration tree"})", "ECVTreeVersion", "version 1"},
      {"other format", R"({"format": "Other", "version": 1, "stuff": [1]})", "ECVTreeVersion", "\"Other\" version 1"},
      {"other format, no version", R"({"format": "Other"})", "ECVTreeVersion", "(unknown)"},
      // a foreign version outranks any fault of structure
      {"version beats structure", R"({"keys": 5, "format": "Corvane configuration tree", "version": 9})",
       "ECVTreeVersion", "version 9"},
      {"top level array", "[1, 2]", "ECVTree", "array"},
      {"top level number", "42", "ECVTree", "number"},
      {"no format", R"({"version": 1})", "ECVTree", "\"format\""},
      {"format not a string", R"({"format": 1, "version": 1})", "ECVTree", "\"format\""},
      {"no version", R"({"format": "Corvane configuration tree"})", "ECVTree", "\"version\""},
      {"version not an integer", R"({"format": "Corvane configuration tree", "version": "1"})", "ECVTree",
       "\"version\""},
      {"version a fraction", R"({"format": "Corvane configuration tree", "version": 1.0})", "ECVTree", "1.0"},
      {"values not an object", head + R"("values": [1]})", "ECVTree", "array"},
      {"keys not an object", head + R"("keys": "k"})", "ECVTree", "\"keys\""},
      {"unknown member", head + R"("value": {}})", "ECVTree", "unknown member \"value\""},
      {"member twice", head + R"("keys": {}, "keys": {}})", "ECVTree", "twice"},
      {"value a boolean", head + R"("values": {"b": true}})", "ECVTree", "value \"b\" of key \"/\""},
      {"value null", head + R"("values": {"b": null}})", "ECVTree", "null"},
      {"value a fraction", head + R"("values": {"b": 1.5}})", "ECVTree", "1.5"},
      {"value out of range", head + R"("values": {"b": 2147483648}})", "ECVTree", "2147483648"},
      {"value below range", head + R"("values": {"b": -2147483649}})", "ECVTree", "-2147483649"},
      {"value twice", head + R"("values": {"b": 1, "b": 2}})", "ECVTree", "twice"},
      {"value name with slash", head + R"("values": {"a/b": 1}})", "ECVTree", "\"/\""},
      {"key not an object", head + R"("keys": {"K": 1}})", "ECVTree", "key \"/K\""},
      {"key twice", head + R"("keys": {"K": {}, "K": {}}})", "ECVTree", "twice"},
      {"empty key name", head + R"("keys": {"": {}}})", "ECVTree", "empty name"},
      {"key name with slash", head + R"("keys": {"a/b": {}}})", "ECVTree", "\"/\""},
      {"nested fault named", head + R"("keys": {"A": {"keys": {"B": {"values": {"v": []}}}}}})", "ECVTree",
       "key \"/A/B\""},
      {"bytes not Base64", head + R"("values": {"b": {"bytes": "!!!!"}}})", "ECVTree", "Base64"},
      {"bytes not canonical", head + R"("values": {"b": {"bytes": "/x=="}}})", "ECVTree", "Base64"},
      {"bytes missing", head + R"("values": {"b": {}}})", "ECVTree", "without \"bytes\""},
      {"bytes extra member", head + R"("values": {"b": {"bytes": "", "x": 1}}})", "ECVTree", "unknown member \"x\""},
      {"bytes not a string", head + R"("values": {"b": {"bytes": 1}}})", "ECVTree", "\"bytes\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CvTest::WriteFileBytes(File(), c.text);
    // Each case starts from the full sample with /Root as the current key, so any partial load
    // would show up in the dump or in the current path.
    TRegistryTree tree = SampleTree();
    ASSERT_TRUE(tree.OpenKey("/Root", false));
    const std::string before = Dump(tree);
    std::string message;
    EXPECT_EQ(ThrownType([&] { tree.LoadKey("/Root/Config", File()); }, &message), c.type);
    // A case with an empty inMessage always passes this check, since find("") returns 0.
    EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
    EXPECT_EQ(Dump(tree), before);
    EXPECT_EQ(tree.GetCurrentPath(), "/Root");
    // Every version error must also name version 1, the version that this code reads.
    if (std::string(c.type) == "ECVTreeVersion") {
      EXPECT_NE(message.find("version 1"), std::string::npos) << "our version must be named: " << message;
    }
  }
}

TEST_F(TreeTest, UnreadableFilesRaiseRegistryTreeErrors) {
  const std::string fifo = File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // must not block the open
  const struct {
    const char* name;
    std::string path;
    const char* inMessage;
  } cases[] = {
      {"missing", File("missing.cvc"), "No such file"},
      {"directory", TempDir(), "not a regular file"},
      {"fifo", fifo, "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRegistryTree tree;
    std::string message;
    // A file that cannot be opened as a regular file raises ERegistryTree, and the message names
    // both the path and the reason.
    EXPECT_EQ(ThrownType([&] { tree.LoadKey("/", c.path); }, &message), "ERegistryTree");
    EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
    EXPECT_NE(message.find(c.path), std::string::npos) << message;
  }
}

TEST_F(TreeTest, DepthAndSizeLimits) {
  // nested(d) builds d keys "k", each nested in the one before and each with the value v = 1.
  // nested(kMaxTreeDepth) is the deepest file that still loads.
  const auto nested = [](int depth) {
    std::string text = R"({"format": "Corvane configuration tree", "version": 1)";
    for (int i = 0; i < depth; ++i) text += R"(, "keys": {"k": {"values": {"v": 1})";
    for (int i = 0; i < depth; ++i) text += "}}";
    return text + "}";
  };
  CvTest::WriteFileBytes(File(), nested(kMaxTreeDepth));
  TRegistryTree tree;
  // The file is loaded under /a, so the deepest value lies at /a followed by kMaxTreeDepth levels
  // of "/k", then "/v".
  ASSERT_TRUE(tree.LoadKey("/a", File()));
  std::string deepest = "/a";
  for (int i = 0; i < kMaxTreeDepth; ++i) deepest += "/k";
  EXPECT_EQ(tree.ReadIntegerDef(deepest + "/v", 0), 1);

  const struct {
    const char* name;
    std::string text;
    const char* type;
  } cases[] = {
      {"one key too deep", nested(kMaxTreeDepth + 1), "ECVTree"},
      {"far too deep", nested(100000), "ECVTree"},
      {"deep arrays", std::string(1000000, '['), "EReadError"},  // not JSON: never closed
      {"deep arrays closed", "[" + std::string(1000000, '[') + std::string(1000001, ']'), "ECVTree"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CvTest::WriteFileBytes(File(), c.text);
    TRegistryTree other;
    EXPECT_EQ(ThrownType([&] { other.LoadKey("/", File()); }), c.type);
    // A refused load leaves the target tree empty.
    EXPECT_EQ(Dump(other), "");
  }

  // A tree too deep to be read back is not written either; the old file stays.
  TRegistryTree deep;
  deep.CreateKey(deepest + "/k");
  CvTest::WriteFileBytes(File(), "old");
  std::string message;
  EXPECT_EQ(ThrownType([&] { deep.SaveKey("/a", File()); }, &message), "ERegistryTree");
  EXPECT_NE(message.find("deeper"), std::string::npos) << message;
  EXPECT_EQ(CvTest::ReadFileBytes(File()), "old");
  EXPECT_NO_THROW(deep.SaveKey("/a/k", File()));

  // Size: a sparse file just over the limit is refused before it is read.
  const std::string big = File("big.cvc");
  CvTest::WriteFileBytes(big, "{");
  // truncate extends the file sparsely to one byte past kMaxTreeFileSize without writing data, so
  // the load must check the size before reading.
  ASSERT_EQ(truncate(big.c_str(), kMaxTreeFileSize + 1), 0);
  EXPECT_EQ(ThrownType([&] { tree.LoadKey("/", big); }, &message), "ECVTree");
  EXPECT_NE(message.find("64 MiB"), std::string::npos) << message;
}

TEST_F(TreeTest, NamesThatAreNotUtf8AreRefusedOnSave) {
  TRegistryTree tree;
  // The value name ends in the byte 0xff, which is not UTF-8, so it cannot be written as a JSON
  // name.
  tree.WriteInteger("/ok/bad\xff", 1);
  CvTest::WriteFileBytes(File(), "old");
  EXPECT_EQ(ThrownType([&] { tree.SaveKey("/", File()); }), "ERegistryTree");
  EXPECT_EQ(CvTest::ReadFileBytes(File()), "old");
}

// The replacement is written to a temporary file first: when that write fails (here at a
// file-size limit), the old file keeps its contents and the error names the reason.
TEST_F(TreeTest, FailedSaveLeavesTheOldFile) {
  TRegistryTree small;
  small.WriteInteger("/v", 1);
  small.SaveKey("/", File());
  const std::string old = CvTest::ReadFileBytes(File());

  TRegistryTree large;
  // 200 strings of 100 bytes each make a file far larger than the 4096-byte limit set below.
  for (int i = 0; i < 200; ++i) large.WriteString("/k" + std::to_string(i) + "/v", std::string(100, 'x'));

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of killing the
  // process, so the save can report the error.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string message;
  const std::string type = ThrownType([&] { large.SaveKey("/", File()); }, &message);
  // The limit and the handler are restored at once, before any check, so that the file reads that
  // follow are not limited.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(type, "EInOutError");
  EXPECT_NE(message.find(File()), std::string::npos) << message;
  EXPECT_NE(message.find("too large"), std::string::npos) << message;  // EFBIG's text
  EXPECT_EQ(CvTest::ReadFileBytes(File()), old);
  TRegistryTree reread;
  ASSERT_TRUE(reread.LoadKey("/", File()));
  EXPECT_EQ(reread.ReadIntegerDef("/v", 0), 1);

  // A path in a directory that does not exist also fails with EInOutError.
  EXPECT_EQ(ThrownType([&] { small.SaveKey("/", TempDir() + "/no/such/dir/x.cvc"); }), "EInOutError");
}

// ---- Window layouts ----------------------------------------------------------------------

class TreeFormTest : public TreeTest {
protected:
  void SetUp() override {
    // Widgets need an application object. The overrides give a 1024 x 768 work area and a fixed
    // title-bar button size, so position clamping is the same on every machine.
    CvTest::EnsureApplication();
    Utils::SetWorkAreaOverride(QRect(0, 0, 1024, 768));
    Utils::SetTitleBarButtonSizeOverride(QSize(18, 20));
  }
  void TearDown() override {
    // Empty values clear both overrides.
    Utils::SetWorkAreaOverride(QRect());
    Utils::SetTitleBarButtonSizeOverride(QSize());
  }
};

TEST_F(TreeFormTest, LayoutRoundTrip) {
  TRegistryTree tree;
  QWidget form;
  form.move(100, 120);
  form.resize(300, 200);
  form.show();
  // With an empty name, the layout values are written straight into the given key.
  SaveFormToRegistryTree(tree, "/Root/Config/CorvaneProj/Desktop", &form, "");
  EXPECT_EQ(tree.GetValueNames("/Root/Config/CorvaneProj/Desktop"),
            (Strings{"Left", "Top", "Width", "Height", "State", "Visible"}));
  EXPECT_EQ(tree.ReadIntegerDef("/Root/Config/CorvaneProj/Desktop/Left", -1), 100);
  EXPECT_EQ(tree.ReadIntegerDef("/Root/Config/CorvaneProj/Desktop/Height", -1), 200);
  EXPECT_EQ(tree.ReadIntegerDef("/Root/Config/CorvaneProj/Desktop/Visible", -1), 1);

  // Through a file, as a project stores it.
  tree.SaveKey("/Root/Config", File());
  TRegistryTree loaded;
  ASSERT_TRUE(loaded.LoadKey("/Root/Config", File()));

  QWidget other;
  other.move(5, 6);
  other.resize(50, 60);
  EXPECT_TRUE(RestoreFormFromRegistryTree(loaded, "/Root/Config/CorvaneProj/Desktop", &other, ""));
  EXPECT_EQ(other.pos(), QPoint(100, 120));
  EXPECT_EQ(other.size(), QSize(300, 200));
  EXPECT_FALSE(other.isVisible()) << "showing is left to the caller";

  // A name selects a subkey; a missing layout keeps the form as it is.
  form.hide();
  // A non-empty name stores the layout in a subkey of that name; the hidden form stores Visible as
  // 0.
  SaveFormToRegistryTree(tree, "/Win", &form, "Main");
  EXPECT_EQ(tree.ReadIntegerDef("/Win/Main/Visible", -1), 0);
  QWidget fresh;
  fresh.move(7, 8);
  // A missing layout returns false and leaves the form's position as it was.
  EXPECT_FALSE(RestoreFormFromRegistryTree(tree, "/Nothing", &fresh, ""));
  EXPECT_EQ(fresh.pos(), QPoint(7, 8));

  // Unlike the registry, the tree keeps the size of a fixed window too, and no caption.
  QWidget fixed;
  fixed.setFixedSize(120, 80);
  fixed.setWindowTitle(QStringLiteral("Fixed"));
  SaveFormToRegistryTree(tree, "/Fixed", &fixed, "");
  EXPECT_EQ(tree.GetValueNames("/Fixed"), (Strings{"Left", "Top", "Width", "Height", "State", "Visible"}));
  // A stored Caption is ignored on restore, and the window keeps its own title.
  tree.WriteString("/Fixed/Caption", "Stored");
  RestoreFormFromRegistryTree(tree, "/Fixed", &fixed, "");
  EXPECT_EQ(fixed.windowTitle(), QStringLiteral("Fixed"));
}

TEST_F(TreeFormTest, RestoreKeepsTheWindowReachable) {
  const struct {
    const char* name;
    int32_t left, top, width, height;
    QPoint pos;
    QSize size;
  } cases[] = {
      {"inside", 10, 20, 300, 200, {10, 20}, {300, 200}},
      // Laid out for a larger screen: the whole window comes onto this one, keeping its size.
      {"far right and below", 100000, 100000, 300, 200, {1024 - 300, 768 - 200}, {300, 200}},
      {"partly off the right edge", 900, 20, 300, 200, {1024 - 300, 20}, {300, 200}},
      {"wider than the area", 500, 20, 1900, 200, {0, 20}, {1024, 200}},
      {"far left and above", -5000, -5000, 300, 200, {0, 0}, {300, 200}},
      {"huge size", 0, 0, INT32_MAX, INT32_MAX, {0, 0}, {1024, 768}},
      // A size applies only when both dimensions are positive (an empty size: kept).
      {"zero width", 10, 20, 0, 200, {10, 20}, {}},
      {"negative height", 10, 20, 300, -1, {10, 20}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRegistryTree tree;
    tree.WriteInteger("/L/Left", c.left);
    tree.WriteInteger("/L/Top", c.top);
    tree.WriteInteger("/L/Width", c.width);
    tree.WriteInteger("/L/Height", c.height);
    QWidget form;
    // The default size of a new widget, expected again whenever the case's size is empty.
    const QSize before = form.size();
    RestoreFormFromRegistryTree(tree, "/L", &form, "");
    EXPECT_EQ(form.pos(), c.pos);
    EXPECT_EQ(form.size(), c.size.isEmpty() ? before : c.size);
  }

  TRegistryTree tree;
  // A stored State of 2 restores as maximized.
  tree.WriteInteger("/L/State", 2);
  QWidget form;
  RestoreFormFromRegistryTree(tree, "/L", &form, "");
  EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
}

}  // namespace
