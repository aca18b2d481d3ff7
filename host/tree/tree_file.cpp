// The tree's file format: writing a key as JSON text and reading such text back.
//
// The writer is our own rather than a JSON library's dump, so that the layout (one value per
// line, small values on one line) stays fixed and diffs stay small. The reader is a SAX
// handler that builds keys directly: it never holds a document tree (whose ordered objects
// would make large keys quadratic to read), and the library's SAX parser keeps its nesting
// on the heap, so no input can exhaust the stack.
#include <nlohmann/json.hpp>

#include <limits>
#include <string_view>
#include <utility>

#include "host/tree/Cv_tree.h"
#include "host/tree/registry_key.h"
#include "util/base64.h"
#include "util/conversions.h"
#include "util/durable_file.h"
#include "util/regular_file.h"

namespace Cv_tree {

namespace {

// ---- Text helpers ------------------------------------------------------------------------

void AppendQuoted(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0x0F];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// ---- Writer ------------------------------------------------------------------------------

std::string KeyPathText(const std::vector<std::string>& names) {
  if (names.empty()) return "/";
  std::string path;
  for (const auto& name : names) path += "/" + name;
  return path;
}

class TTreeWriter {
public:
  std::string Write(const TRegistryKey& key) {
    FOut = "{\n  \"format\": ";
    AppendQuoted(FOut, kTreeFileFormat);
    FOut += ",\n  \"version\": " + std::to_string(kTreeFileVersion);
    bool first = false;
    WriteMembers(key, 2, first);
    FOut += "\n}\n";
    return std::move(FOut);
  }

private:
  std::string FOut;
  std::vector<std::string> FPath;  // for error messages

  void Indent(int indent) { FOut.append(static_cast<size_t>(indent), ' '); }

  void Separate(bool& first, int indent) {
    FOut += first ? "\n" : ",\n";
    first = false;
    Indent(indent);
  }

  void Name(const std::string& name, bool isKey) {
    if (!Utils::IsValidUtf8(name)) {
      std::vector<std::string> where = FPath;
      if (isKey) where.push_back(name);
      throw ERegistryTree(isKey ? "The name of key \"" + KeyPathText(where) + "\" is not valid UTF-8"
                                : "The name of a value of key \"" + KeyPathText(where) + "\" is not valid UTF-8");
    }
    AppendQuoted(FOut, name);
    FOut += ": ";
  }

  void WriteKey(const TRegistryKey& key, int indent) {
    if (key.Empty()) {
      FOut += "{}";
      return;
    }
    FOut += '{';
    bool first = true;
    WriteMembers(key, indent + 2, first);
    FOut += '\n';
    Indent(indent);
    FOut += '}';
  }

  void WriteMembers(const TRegistryKey& key, int indent, bool& first) {
    if (!key.Values.Empty()) {
      Separate(first, indent);
      FOut += "\"values\": {";
      bool firstValue = true;
      for (const auto& [name, value] : key.Values.Items()) {
        Separate(firstValue, indent + 2);
        Name(name, false);
        if (const int32_t* number = std::get_if<int32_t>(&value)) {
          FOut += std::to_string(*number);
        } else {
          const std::string& text = std::get<std::string>(value);
          if (Utils::IsValidUtf8(text)) {
            AppendQuoted(FOut, text);
          } else {
            FOut += "{\"bytes\": \"" + Utils::Base64Encode(text) + "\"}";
          }
        }
      }
      FOut += '\n';
      Indent(indent);
      FOut += '}';
    }
    if (!key.Keys.Empty()) {
      Separate(first, indent);
      FOut += "\"keys\": {";
      bool firstKey = true;
      for (const auto& [name, child] : key.Keys.Items()) {
        Separate(firstKey, indent + 2);
        Name(name, true);
        FPath.push_back(name);
        WriteKey(*child, indent + 2);
        FPath.pop_back();
      }
      FOut += '\n';
      Indent(indent);
      FOut += '}';
    }
  }
};

// ---- Reader ------------------------------------------------------------------------------

using TJson = nlohmann::json;

// Builds the keys of a tree file below `root` while the parser reads it, and notes what is
// wrong with it. Nothing stops at the first fault in the tree's structure: the text must
// still be read to its end, because a syntax error further on makes the file "not JSON",
// and a foreign format or version outranks any fault of structure.
class TTreeReader final : public nlohmann::json_sax<TJson> {
public:
  explicit TTreeReader(TRegistryKey& root) : FRoot(root) {}

  // The outcome, checked in this order.
  bool HasSyntaxError = false;
  std::string SyntaxError;
  bool RootIsObject = false;
  bool HasFormat = false, FormatIsString = false;
  std::string Format;
  bool HasVersion = false, VersionIsInteger = false;
  std::string VersionText;  // the integer as written, for messages
  bool VersionIsOurs = false;
  std::string StructureError;  // the first fault of structure, empty when none

  bool null() override { return Scalar("null"); }
  bool boolean(bool) override { return Scalar("a boolean"); }
  bool number_integer(number_integer_t value) override {
    return Integer(value, [value] { return std::to_string(value); });
  }
  bool number_unsigned(number_unsigned_t value) override {
    return Integer(value <= static_cast<number_unsigned_t>(std::numeric_limits<int64_t>::max())
                       ? static_cast<int64_t>(value)
                       : std::numeric_limits<int64_t>::max(),
                   [value] { return std::to_string(value); });
  }
  bool number_float(number_float_t, const string_t& text) override;
  bool string(string_t& value) override;
  bool binary(binary_t&) override { return Scalar("binary data"); }
  bool start_object(std::size_t) override;
  bool key(string_t& name) override {
    if (!FFrames.empty()) FFrames.back().Member = std::move(name);
    return true;
  }
  bool end_object() override;
  bool start_array(std::size_t) override;
  bool end_array() override {
    if (!FFrames.empty()) FFrames.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    HasSyntaxError = true;
    SyntaxError = error.what();
    // "[json.exception.parse_error.101] parse error at line 1, ..." without the tag.
    if (const size_t tag = SyntaxError.find("] "); SyntaxError.rfind("[json.", 0) == 0 && tag != std::string::npos)
      SyntaxError.erase(0, tag + 2);
    return false;
  }

private:
  enum TFrameKind { fkTop, fkKey, fkValues, fkKeys, fkBytes, fkSkip };
  struct TFrame {
    explicit TFrame(TFrameKind kind, TRegistryKey* key = nullptr) : Kind(kind), Key(key) {}
    TFrameKind Kind;
    TRegistryKey* Key = nullptr;  // the key being filled (not for fkBytes, fkSkip)
    std::string Member;           // the name of the member being read
    bool SeenValues = false, SeenKeys = false, SeenFormat = false, SeenVersion = false;
    bool HasBytes = false;  // fkBytes: the "bytes" member was read
    std::string Bytes;      // fkBytes: the decoded bytes
  };

  TRegistryKey& FRoot;
  std::vector<TFrame> FFrames;
  std::vector<std::string> FPath;  // names of the keys being read, below the loaded key

  void Fail(std::string message) {
    if (StructureError.empty()) StructureError = std::move(message);
  }
  std::string KeyText() const { return "key \"" + KeyPathText(FPath) + "\""; }
  std::string ValueText(const std::string& name) const { return "value \"" + name + "\" of " + KeyText(); }
  std::string SubkeyText(const std::string& name) const {
    return "key \"" + (FPath.empty() ? "" : KeyPathText(FPath)) + "/" + name + "\"";
  }

  void PushSkip() { FFrames.emplace_back(fkSkip); }

  // A member of the top-level object or of a key object that is not a value: checks that it
  // is known and appears once; sets `seen` for the caller.
  bool KnownMember(TFrame& frame) {
    bool* seen = nullptr;
    if (frame.Member == "values") seen = &frame.SeenValues;
    if (frame.Member == "keys") seen = &frame.SeenKeys;
    if (frame.Kind == fkTop && frame.Member == "format") seen = &frame.SeenFormat;
    if (frame.Kind == fkTop && frame.Member == "version") seen = &frame.SeenVersion;
    if (seen == nullptr) {
      Fail("unknown member \"" + frame.Member + "\" in " + KeyText());
      return false;
    }
    if (*seen) {
      Fail("member \"" + frame.Member + "\" appears twice in " + KeyText());
      return false;
    }
    *seen = true;
    return true;
  }

  // A member of the top-level object or of a key object holds something of the wrong kind;
  // `what` describes it.
  void WrongMember(TFrame& frame, const char* what) {
    if (!KnownMember(frame)) return;
    const char* expected = "an object";
    if (frame.Member == "format") {
      HasFormat = true;
      expected = "a string";
    } else if (frame.Member == "version") {
      HasVersion = true;
      expected = "an integer";
    }
    Fail("\"" + frame.Member + "\" of " + KeyText() + " is " + what + ", not " + expected);
  }

  // A member of a {"bytes": ...} object holds something other than a string.
  void WrongBytes(const TFrame& frame, const char* what) {
    const std::string& value = FFrames[FFrames.size() - 2].Member;
    if (frame.Member != "bytes")
      Fail("unknown member \"" + frame.Member + "\" in " + ValueText(value));
    else
      Fail("\"bytes\" of " + ValueText(value) + " is " + what + ", not a string");
  }

  bool Scalar(const char* what) {
    if (FFrames.empty()) {
      Fail(std::string("the top level is ") + what + ", not an object");
      return true;
    }
    TFrame& frame = FFrames.back();
    switch (frame.Kind) {
      case fkTop:
      case fkKey: WrongMember(frame, what); break;
      case fkValues:
        if (ValueName(frame)) Fail(ValueText(frame.Member) + " is " + what + ", not an integer or a string");
        break;
      case fkKeys:
        if (KeyName(frame)) Fail(SubkeyText(frame.Member) + " is " + what + ", not an object");
        break;
      case fkBytes: WrongBytes(frame, what); break;
      case fkSkip: break;
    }
    return true;
  }

  // `text` gives the number as written, for messages; it is asked only when needed.
  template <class TText>
  bool Integer(int64_t value, const TText& text) {
    if (FFrames.empty()) return Scalar("a number");
    TFrame& frame = FFrames.back();
    if (frame.Kind == fkTop && frame.Member == "version") {
      if (KnownMember(frame)) {
        HasVersion = VersionIsInteger = true;
        VersionText = text();
        VersionIsOurs = value == kTreeFileVersion;
      }
      return true;
    }
    if (frame.Kind != fkValues) return Scalar("a number");
    if (!ValueName(frame)) return true;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
      Fail(ValueText(frame.Member) + " (" + text() + ") is outside the 32-bit integer range");
      return true;
    }
    frame.Key->Values.Append(frame.Member, TTreeValue(static_cast<int32_t>(value)));  // ValueName: not there yet
    return true;
  }

  // Checks the name of the value being read: no "/" and not yet read in this key.
  bool ValueName(const TFrame& frame) {
    if (frame.Member.find('/') != std::string::npos) {
      Fail("the name of " + ValueText(frame.Member) + " contains \"/\"");
      return false;
    }
    if (frame.Key->Values.Find(frame.Member) != nullptr) {
      Fail(ValueText(frame.Member) + " appears twice");
      return false;
    }
    return true;
  }

  // Checks the name of the subkey being read: not empty, no "/", not yet read in this key.
  bool KeyName(const TFrame& frame) {
    if (frame.Member.empty() || frame.Member.find('/') != std::string::npos) {
      Fail("subkey \"" + frame.Member + "\" of " + KeyText() + " has an empty name or one containing \"/\"");
      return false;
    }
    if (frame.Key->FindKey(frame.Member) != nullptr) {
      Fail(SubkeyText(frame.Member) + " appears twice");
      return false;
    }
    return true;
  }
};

bool TTreeReader::number_float(number_float_t, const string_t& text) {
  if (!FFrames.empty() && FFrames.back().Kind == fkValues) {
    TFrame& frame = FFrames.back();
    if (ValueName(frame)) Fail(ValueText(frame.Member) + " (" + text + ") is not an integer");
    return true;
  }
  if (!FFrames.empty() && FFrames.back().Kind == fkTop && FFrames.back().Member == "version") {
    if (KnownMember(FFrames.back())) {
      HasVersion = true;
      VersionText = text;
    }
    return true;
  }
  return Scalar("a number");
}

bool TTreeReader::string(string_t& value) {
  if (FFrames.empty()) return Scalar("a string");
  TFrame& frame = FFrames.back();
  switch (frame.Kind) {
    case fkTop:
      if (frame.Member == "format") {
        if (KnownMember(frame)) {
          HasFormat = FormatIsString = true;
          Format = std::move(value);
        }
        return true;
      }
      if (frame.Member == "version") {
        if (KnownMember(frame)) {
          HasVersion = true;
          VersionText = "\"" + value + "\"";
        }
        return true;
      }
      return Scalar("a string");
    case fkValues:
      if (ValueName(frame)) frame.Key->Values.Append(frame.Member, TTreeValue(std::move(value)));
      return true;
    case fkBytes:
      if (frame.Member != "bytes") return Scalar("a string");  // reports the unknown member
      if (frame.HasBytes) {
        Fail("\"bytes\" appears twice in " + ValueText(FFrames[FFrames.size() - 2].Member));
      } else if (!Utils::Base64DecodeCanonical(value, frame.Bytes)) {
        Fail("\"bytes\" of " + ValueText(FFrames[FFrames.size() - 2].Member) + " is not valid Base64");
      }
      frame.HasBytes = true;
      return true;
    default: return Scalar("a string");
  }
}

bool TTreeReader::start_object(std::size_t) {
  if (FFrames.empty()) {
    RootIsObject = true;
    FFrames.emplace_back(fkTop, &FRoot);
    return true;
  }
  TFrame& frame = FFrames.back();
  switch (frame.Kind) {
    case fkTop:
    case fkKey:
      if (frame.Member != "values" && frame.Member != "keys") {
        WrongMember(frame, "an object");  // a known scalar member or an unknown one
        break;
      }
      if (!KnownMember(frame)) break;
      {
        TRegistryKey* key = frame.Key;  // `frame` may move when FFrames grows
        FFrames.emplace_back(frame.Member == "values" ? fkValues : fkKeys, key);
      }
      return true;
    case fkValues:
      if (!ValueName(frame)) break;
      FFrames.emplace_back(fkBytes);
      return true;
    case fkKeys: {
      if (!KeyName(frame)) break;
      if (FPath.size() >= static_cast<size_t>(kMaxTreeDepth)) {
        Fail("keys are nested deeper than " + std::to_string(kMaxTreeDepth) + " levels");
        break;
      }
      TRegistryKey& child = *frame.Key->Keys.Append(frame.Member, std::make_unique<TRegistryKey>());  // KeyName: new
      FPath.push_back(frame.Member);
      FFrames.emplace_back(fkKey, &child);
      return true;
    }
    case fkBytes: WrongBytes(frame, "an object"); break;
    case fkSkip: break;
  }
  PushSkip();
  return true;
}

bool TTreeReader::end_object() {
  if (FFrames.empty()) return true;
  TFrame frame = std::move(FFrames.back());
  FFrames.pop_back();
  if (frame.Kind == fkKey) FPath.pop_back();
  if (frame.Kind == fkBytes && !FFrames.empty()) {
    TFrame& values = FFrames.back();
    if (!frame.HasBytes)
      Fail(ValueText(values.Member) + " is an object without \"bytes\"");
    else
      values.Key->SetValue(values.Member, TTreeValue(std::move(frame.Bytes)));
  }
  return true;
}

bool TTreeReader::start_array(std::size_t) {
  if (FFrames.empty()) {
    Fail("the top level is an array, not an object");
  } else {
    TFrame& frame = FFrames.back();
    switch (frame.Kind) {
      case fkTop:
      case fkKey: WrongMember(frame, "an array"); break;
      case fkValues:
        if (ValueName(frame)) Fail(ValueText(frame.Member) + " is an array, not an integer or a string");
        break;
      case fkKeys:
        if (KeyName(frame)) Fail(SubkeyText(frame.Member) + " is an array, not an object");
        break;
      case fkBytes: WrongBytes(frame, "an array"); break;
      case fkSkip: break;
    }
  }
  PushSkip();
  return true;
}

// Reads the whole file, refusing anything but a regular file of at most kMaxTreeFileSize
// bytes; a FIFO or device never blocks the open.
std::string ReadTreeFile(const std::string& file) {
  Utils::TFileReadResult result = Utils::ReadRegularFile(file, static_cast<size_t>(kMaxTreeFileSize));
  if (result.Fault == Utils::TFileReadResult::frTooLarge)
    throw ECVTree("the file is larger than " + std::to_string(kMaxTreeFileSize / (1024 * 1024)) + " MiB");
  if (!result.Ok()) throw ERegistryTree(result.Message(file, static_cast<size_t>(kMaxTreeFileSize)));
  return std::move(result.Text);
}

// Parses and checks the text of a tree file completely; throws as LoadKey documents.
std::unique_ptr<TRegistryKey> ParseTree(const std::string& text) {
  auto root = std::make_unique<TRegistryKey>();
  TTreeReader reader(*root);
  TJson::sax_parse(text.begin(), text.end(), &reader, TJson::input_format_t::json, true, false);
  if (reader.HasSyntaxError) throw EReadError("The text is not valid JSON: " + reader.SyntaxError);
  if (!reader.RootIsObject) throw ECVTree(reader.StructureError);

  const std::string ours =
      "this program reads format \"" + std::string(kTreeFileFormat) + "\" version " + std::to_string(kTreeFileVersion);
  if (!reader.HasFormat) throw ECVTree("the member \"format\" is missing");
  if (!reader.FormatIsString) throw ECVTree("the member \"format\" is not a string");
  if (reader.Format != kTreeFileFormat) {
    std::string quoted;
    AppendQuoted(quoted, reader.Format);
    throw ECVTreeVersion("the file has format " + quoted + " version " +
                         (reader.VersionText.empty() ? std::string("(unknown)") : reader.VersionText) + "; " + ours);
  }
  if (!reader.HasVersion) throw ECVTree("the member \"version\" is missing");
  if (!reader.VersionIsInteger) throw ECVTree("the member \"version\" (" + reader.VersionText + ") is not an integer");
  if (!reader.VersionIsOurs)
    throw ECVTreeVersion("the file has version " + reader.VersionText + "; " + ours);
  if (!reader.StructureError.empty()) throw ECVTree(reader.StructureError);
  return root;
}

}  // namespace

// ---- TRegistryTree: files ----------------------------------------------------------------

std::string TRegistryTree::FormatKey(const std::string& path) const {
  const TRegistryKey empty;
  const TRegistryKey* key = FRoot.get();
  for (const auto& name : KeyNames(path, FCurrent)) {
    key = key->FindKey(name);
    if (key == nullptr) break;
  }
  if (key == nullptr) key = &empty;
  // A deeper tree would be written but refused on reading: refuse it now.
  if (key->Depth() > static_cast<size_t>(kMaxTreeDepth))
    throw ERegistryTree("keys are nested deeper than " + std::to_string(kMaxTreeDepth) + " levels");
  return TTreeWriter().Write(*key);
}

void TRegistryTree::SaveKey(const std::string& path, const std::string& file) const {
  std::string text;
  try {
    text = FormatKey(path);
  } catch (const ERegistryTree& error) {
    throw ERegistryTree("Cannot save \"" + file + "\": " + error.Message());
  }
  const Utils::TFileReplaceResult result = Utils::ReplaceFileDurably(file, text);
  if (!result.Ok) throw EInOutError(result.Message(file));
}

bool TRegistryTree::LoadKey(const std::string& path, const std::string& file) {
  std::unique_ptr<TRegistryKey> loaded = ParseTree(ReadTreeFile(file));
  // Everything is checked: only now does the tree change.
  TRegistryKey* key = FRoot.get();
  for (const auto& name : KeyNames(path, FCurrent)) key = &key->AddKey(name);
  key->MergeFrom(std::move(loaded));
  return true;
}

}  // namespace Cv_tree
