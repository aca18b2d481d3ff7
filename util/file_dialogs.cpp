// The message box tied to a help topic and the file dialogs, all through the dialog seam.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "util/Htmlhelpapi.h"
#include "util/conversions.h"
#include "util/forms.h"

namespace Utils {

namespace {

// The limits of the buffers the dialogs were first written for; kept so that names and
// filters behave the same wherever they were stored.
constexpr size_t kFilterBytes = 255;
constexpr size_t kFileNameBytes = 300;

// The first `limit` bytes of `text`, shortened further so that no UTF-8 sequence is cut.
std::string CutUtf8(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

TDialogRequest FileRequest(TDialogKind kind, const std::string& filter, const std::string& defaultExt,
                           const std::string& fileName) {
  TDialogRequest request;
  request.Kind = kind;
  request.Filter = CutUtf8(filter, kFilterBytes);
  request.NameFilters = FileDialogNameFilters(request.Filter);
  request.DefaultExt = defaultExt.starts_with('.') ? defaultExt.substr(1) : defaultExt;
  request.FileName = CutUtf8(fileName, kFileNameBytes);
  return request;
}

bool Accepted(const TDialogResult& result) {
  return result.ModalResult == mrOk && !result.FileName.empty() && result.FileName.size() <= kFileNameBytes;
}

}  // namespace

int MessageDlgEx(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, const std::string& helpTopic) {
  Htmlhelpapi::HelpSetTemporaryItem(helpTopic);
  // Help context -1 stands for the temporary item, so the box's Help button opens the topic.
  return MessageDlg(text, type, buttons, -1);
}

int MessageDlgEx(TMsgDlgType type, TMsgDlgButtons buttons, const std::string& helpTopic, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  return MessageDlgEx(text, type, buttons, helpTopic);
}

bool OpenFileDialog(QWidget*, const std::string& filter, const std::string& defaultExt, std::string& fileName,
                    bool& readOnly) {
  TDialogRequest request = FileRequest(TDialogKind::OpenFile, filter, defaultExt, fileName);
  request.ShowReadOnly = true;
  request.FileMustExist = true;
  const TDialogResult result = ExecuteDialog(request);
  readOnly = false;
  if (!Accepted(result)) return false;
  fileName = result.FileName;
  readOnly = result.ReadOnly;
  return true;
}

bool SaveFileDialog(QWidget*, const std::string& filter, const std::string& defaultExt, std::string& fileName,
                    const std::string& initialDir) {
  TDialogRequest request = FileRequest(TDialogKind::SaveFile, filter, defaultExt, fileName);
  request.InitialDir = initialDir;
  request.OverwritePrompt = true;
  const TDialogResult result = ExecuteDialog(request);
  if (!Accepted(result)) return false;
  fileName = result.FileName;
  return true;
}

// "desc|pattern|desc|pattern" as Qt name filters "desc (pattern pattern)". As in the
// NUL-separated list this format comes from, the first empty field ends the list, and a
// description without a pattern is dropped.
std::vector<std::string> FileDialogNameFilters(const std::string& filter) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= filter.size()) {
    const size_t bar = filter.find('|', start);
    const size_t end = bar == std::string::npos ? filter.size() : bar;
    fields.push_back(filter.substr(start, end - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<std::string> result;
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    std::string pattern = fields[i + 1];
    if (fields[i].empty() || pattern.empty()) break;
    for (char& c : pattern)
      if (c == ';') c = ' ';
    result.push_back(fields[i] + " (" + Trimmed(pattern) + ")");
  }
  return result;
}

bool IsWin2K() { return true; }

}  // namespace Utils
