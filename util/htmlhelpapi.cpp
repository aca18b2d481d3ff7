/*
 * Routes the program's help requests either to one shared help window or, when no help folder is
 * bound, to the help's index page in the web browser. All shared state sits in one TState:
 * registered keywords, a temporary keyword, the binding decision and the help file it was made
 * for, the window, and an optional URL opener. InitHtmlHelp decides the binding, and HtmlHelp
 * dispatches each command on the folder derived from the "<help file>::<topic>" text.
 * HtmlHelpContext maps small context numbers to registered keywords and every other number to the
 * folder's context map.
 */
#include "util/Htmlhelpapi.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "util/Utils.h"
#include "util/help_window.h"
#include "util/util_texts.h"

namespace Htmlhelpapi {

namespace {

// Contexts above this never stand for a keyword, however many are registered.
constexpr int32_t kMaxALinkContext = 255;

constexpr const char* kIndexPage = "index.html";

// For HtmlHelpContext, context n in 1..min(ALinks.size(), 255) selects ALinks[n - 1], and context
// -1 selects TemporaryItem.
struct TState {
  std::vector<std::string> ALinks;
  std::string TemporaryItem;
  bool Bound = false;
  std::string BoundHelpFile;  // the application help file the binding was decided for
  // A QPointer turns null when the window is destroyed, so WindowFor then builds a new one.
  QPointer<THelpWindow> Window;
  TOpenUrlFunction OpenUrl;
};

// A function-local static is built on first call, so any static initializer that reaches it finds
// it ready.
TState& State() {
  static TState state;
  return state;
}

// The help window is a QWidget, so a QGuiApplication or a plain QCoreApplication does not count.
bool HaveApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// The application is checked on every call as well as at binding time.
bool ViewerBound() { return State().Bound && HaveApplication(); }

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Replaces the first "%s" of the text: a format "A %s B" with keyword "x" gives "A x B".
std::string FormatTopicNotFound(const std::string& keyword) {
  const std::string_view format = UtilTexts::kTopicNotFound;
  const auto at = format.find("%s");
  return std::string(format.substr(0, at)) + keyword + std::string(format.substr(at + 2));
}

// Keeps empty pieces: "a;;b" gives {"a", "", "b"}, and "" gives {""}, so the result is never
// empty, which ALinkLookup's keywords.front() relies on.
std::vector<std::string> SplitKeywords(const std::string& keywords) {
  std::vector<std::string> result;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = keywords.find(';', start);
    result.push_back(keywords.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return result;
}

// What stands in for the older viewer: the index page of the help in the web browser.
void OpenIndexInBrowser(const std::string& helpFile) {
  const std::string folder = THelpFolder::ForHelpFile(helpFile);
  // ForHelpFile gives an empty folder for an empty name, and then nothing is opened.
  if (folder.empty()) return;
  const QString page = QString::fromStdString(folder) + QLatin1Char('/') + QLatin1String(kIndexPage);
  OpenInBrowser(QUrl::fromLocalFile(page).toString().toStdString());
}

// The help window for `folder`, owned as the user asked (GlobalState->KeepHelpOnTop).
THelpWindow* WindowFor(QWidget* owner, const THelpFolder& folder) {
  // A null owner makes the window one of its own rather than one that stays above the form.
  QWidget* wanted = Utils::GlobalState->KeepHelpOnTop ? owner : nullptr;
  QPointer<THelpWindow>& window = State().Window;
  if (window.isNull()) window = new THelpWindow(nullptr);
  window->SetOwner(wanted);
  window->SetFolder(folder);
  return window.data();
}

// The window's address serves as the nonzero handle returned for success.
intptr_t Shown(THelpWindow* window) {
  window->Present();
  return reinterpret_cast<intptr_t>(window);
}

intptr_t ShowPage(QWidget* owner, const THelpFolder& folder, const std::string& page) {
  // Checked before the window exists, so that a request for a missing page shows nothing.
  if (!folder.Resolve(page)) return 0;
  THelpWindow* window = WindowFor(owner, folder);
  window->ShowPage(page);
  return Shown(window);
}

// Tries the keywords in order; the first one whose page resolves wins. Otherwise it shows the
// index with the first keyword when fIndexOnFail is set, else the given message, and returns 0.
intptr_t ALinkLookup(QWidget* owner, const THelpFolder& folder, const HH_AKLINK* link) {
  if (link == nullptr) return 0;
  const std::vector<std::string> keywords = SplitKeywords(link->pszKeywords != nullptr ? link->pszKeywords : "");
  for (const std::string& keyword : keywords) {
    const auto page = folder.PageOfKeyword(keyword);
    if (page && folder.Resolve(*page)) return ShowPage(owner, folder, *page);
  }
  if (link->fIndexOnFail != 0) {
    THelpWindow* window = WindowFor(owner, folder);
    // An empty page is contents.html, so the browser is not left blank beside the index.
    if (!window->HasPage()) window->ShowPage({});
    window->ShowIndexTab(keywords.front());
    return Shown(window);
  }
  if (link->pszMsgText != nullptr)
    Utils::MessageDlgCaption(link->pszMsgTitle != nullptr ? link->pszMsgTitle : "", link->pszMsgText, Utils::mtError,
                             {Utils::mbOK});
  return 0;
}

// Installed when the library loads: a message box's Help button opens its help context.
[[maybe_unused]] const bool kDialogHelpInstalled = [] {
  // Gives the Help button's context number the same mapping as any other HtmlHelpContext call.
  Utils::SetDialogHelpHandler([](int32_t context) { HtmlHelpContext(context); });
  return true;
}();

}  // namespace

bool OpenInBrowser(const std::string& url) {
  // An installed opener takes precedence over the desktop services.
  if (State().OpenUrl) return State().OpenUrl(url);
  // The desktop services need a GUI application; a tool without one has no browser to ask.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

TOpenUrlFunction SetOpenUrlFunction(TOpenUrlFunction function) {
  return std::exchange(State().OpenUrl, std::move(function));
}

bool InitHtmlHelp() {
  TState& state = State();
  const std::string& helpFile = Utils::GetApplicationHelpFile();
  // Only a positive decision is kept for the same help file, so while unbound every call checks
  // the folder again and picks up one that appears later.
  if (state.Bound && state.BoundHelpFile == helpFile) return true;
  state.BoundHelpFile = helpFile;
  state.Bound = HaveApplication() && THelpFolder(THelpFolder::ForHelpFile(helpFile)).Exists();
  return state.Bound;
}

// HH_CLOSE_ALL works even when unbound; any other command while unbound opens the browser index
// and returns 0. Example: "/app/HELP/MAIN.CHM::intro.html" gives folder "/app/HELP/main" and topic
// "intro.html".
intptr_t HtmlHelp(QWidget* owner, const char* file, uint32_t command, uintptr_t data) {
  const std::string request = file != nullptr ? file : "";
  if (command == HH_CLOSE_ALL) {
    if (!State().Window.isNull()) State().Window->close();
    return 0;
  }
  if (!ViewerBound()) {
    OpenIndexInBrowser(request);
    return 0;
  }

  const auto separator = request.find("::");
  const std::string topic = separator == std::string::npos ? std::string() : request.substr(separator + 2);
  const THelpFolder folder(THelpFolder::ForHelpFile(request));
  if (!folder.Exists()) return 0;

  switch (command) {
    case HH_DISPLAY_TOPIC: return ShowPage(owner, folder, topic);
    case HH_DISPLAY_TOC: {
      const intptr_t result = ShowPage(owner, folder, {});
      // A nonzero result means ShowPage went through WindowFor, so the window exists here.
      if (result != 0) State().Window->ShowContentsTab();
      return result;
    }
    case HH_DISPLAY_INDEX: {
      THelpWindow* window = WindowFor(owner, folder);
      if (!window->HasPage()) window->ShowPage({});
      window->ShowIndexTab({});
      return Shown(window);
    }
    case HH_HELP_CONTEXT: {
      // The context travels as a signed number in an unsigned argument; C++20 makes the
      // round trip exact.
      const auto context = static_cast<int32_t>(static_cast<intptr_t>(data));
      const auto page = folder.PageOfContext(context);
      return page ? ShowPage(owner, folder, *page) : 0;
    }
    case HH_ALINK_LOOKUP: return ALinkLookup(owner, folder, reinterpret_cast<const HH_AKLINK*>(data));
    default: return 0;
  }
}

// Example: with three registered keywords, context 2 looks up ALinks[1], while 4 or 0 goes through
// the folder's context map. If the keyword lookup fails, the error message is shown and then the
// contents page.
intptr_t HtmlHelpContext(int32_t context) {
  QWidget* owner = Utils::GetMainForm();
  const std::string helpFile = Utils::GetApplicationHelpFile();
  const TState& state = State();
  // The cap keeps contexts above 255 always meaning context-map numbers, however many keywords are
  // registered.
  const auto alinkCount = static_cast<int32_t>(std::min<size_t>(state.ALinks.size(), kMaxALinkContext));
  if (context != -1 && (context < 1 || context > alinkCount))
    return HtmlHelp(owner, helpFile.c_str(), HH_HELP_CONTEXT, static_cast<uintptr_t>(static_cast<intptr_t>(context)));

  // A copy: showing help runs the event loop, which may register or replace keywords.
  const std::string keyword =
      context == -1 ? state.TemporaryItem : state.ALinks[static_cast<size_t>(context - 1)];
  HH_AKLINK link;
  link.pszKeywords = keyword.c_str();
  const intptr_t result = HtmlHelp(owner, helpFile.c_str(), HH_ALINK_LOOKUP, reinterpret_cast<uintptr_t>(&link));
  if (result != 0) return result;
  Utils::MessageDlg(FormatTopicNotFound(keyword), Utils::mtError, {Utils::mbOK});
  return HtmlHelp(owner, helpFile.c_str(), HH_DISPLAY_TOC, 0);
}

intptr_t HtmlHelpShowHelp() {
  return HtmlHelp(Utils::GetMainForm(), Utils::GetApplicationHelpFile().c_str(), HH_DISPLAY_TOPIC, 0);
}

intptr_t HtmlHelpShowContents() {
  return HtmlHelp(Utils::GetMainForm(), Utils::GetApplicationHelpFile().c_str(), HH_DISPLAY_TOC, 0);
}

intptr_t HtmlHelpShowIndex() {
  return HtmlHelp(Utils::GetMainForm(), Utils::GetApplicationHelpFile().c_str(), HH_DISPLAY_INDEX, 0);
}

intptr_t HtmlHelpShowTopic(const std::string& topic) {
  const std::string path = Utils::GetApplicationHelpFile() + "::" + topic;
  return HtmlHelp(Utils::GetMainForm(), path.c_str(), HH_DISPLAY_TOPIC, 0);
}

intptr_t HtmlHelpShowALink(const std::string&) { return 0; }

// Duplicates are appended as well; the returned number is the new entry's index in ALinks.
int32_t HelpRegisterALink(const std::string& keyword) {
  State().ALinks.push_back(keyword);
  return static_cast<int32_t>(State().ALinks.size() - 1);
}

// Returns the first entry equal without regard to ASCII case, or -1 when there is none.
int32_t HelpLookupALink(const std::string& keyword) {
  const std::string wanted = AsciiLower(keyword);
  const auto& links = State().ALinks;
  for (size_t i = 0; i < links.size(); ++i)
    if (AsciiLower(links[i]) == wanted) return static_cast<int32_t>(i);
  return -1;
}

void HelpSetTemporaryItem(const std::string& keyword) { State().TemporaryItem = keyword; }

// Opens the browser index whether or not a folder is bound.
void DesperateHelp() { OpenIndexInBrowser(Utils::GetApplicationHelpFile()); }

}  // namespace Htmlhelpapi
