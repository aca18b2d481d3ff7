#include "shell/desktop_files.h"

#include <cstring>

#include "shell/shell_texts.h"

namespace Install {
namespace {

// Escapes a desktop-entry string value: backslash and the control characters the format
// names must not appear raw in a value.
std::string EscapeDesktopString(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Quotes one argument of an Exec key: inside double quotes `"`, backquote, `$` and `\`
// take a backslash, and `%` is doubled so that it is not read as a field code.
std::string QuoteExecArgument(const std::string& argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string DesktopEntryText(const std::string& programPath, const std::string& iconName) {
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.5\n";
  text += std::string("Name=") + Shell::kDesktopName + "\n";
  text += std::string("GenericName=") + Shell::kDesktopGenericName + "\n";
  text += std::string("Comment=") + Shell::kDesktopComment + "\n";
  text += "TryExec=" + EscapeDesktopString(programPath) + "\n";
  text += "Exec=" + EscapeDesktopString(QuoteExecArgument(programPath)) + " %f\n";
  if (!iconName.empty()) text += "Icon=" + EscapeDesktopString(iconName) + "\n";
  text += "Terminal=false\n";
  text += std::string("MimeType=") + kConfigMimeType + ";" + kTemplateMimeType + ";\n";
  text += "Categories=Development;Electronics;\n";
  return text;
}

std::string MimePackageText() {
  struct TType {
    const char* Type;
    const char* Comment;
    const char* Glob;
  };
  const TType types[] = {
      {kConfigMimeType, Shell::kConfigTypeName, "*.cvc"},
      {kTemplateMimeType, Shell::kTemplateTypeName, "*.cvt"},
      {kHistoryMimeType, Shell::kHistoryTypeName, "*.hst"},
  };
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const TType& t : types) {
    text += std::string("  <mime-type type=\"") + t.Type + "\">\n";
    text += std::string("    <comment>") + t.Comment + "</comment>\n";
    text += std::string("    <glob pattern=\"") + t.Glob + "\"/>\n";
    text += "  </mime-type>\n";
  }
  text += "</mime-info>\n";
  return text;
}

namespace {

bool PlainShellWord(const std::string& word) {
  if (word.empty()) return false;
  for (const char c : word) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::strchr("/._-+,:@%=", c) != nullptr;
    if (!plain) return false;
  }
  return true;
}

// Single quotes keep everything but a single quote, which is closed, escaped and reopened.
std::string ShellQuoted(const std::string& word) {
  if (PlainShellWord(word)) return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

bool ServiceFileText(const std::string& programPath, std::string& text) {
  for (const char c : programPath)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  // The bus reads the file as a desktop entry first, where a backslash starts an escape:
  // each one of the shell-quoted path is doubled, or the bus would ignore the whole file.
  std::string exec;
  for (const char c : ShellQuoted(programPath)) exec += c == '\\' ? std::string("\\\\") : std::string(1, c);
  text = "[D-BUS Service]\nName=se.trelso.Corvane\nExec=" + exec + " -AUTOMATION\n";
  return true;
}

}  // namespace Install
