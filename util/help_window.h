// The viewer behind unit Htmlhelpapi: a help folder as read from disk, and the in-program
// help window that shows it. Internal to the utility library; the rest of the program uses
// the operations of util/Htmlhelpapi.h. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QUrl;
class QTreeWidget;
class QTreeWidgetItem;

namespace Htmlhelpapi {

struct THelpKeyword {
  std::string Keyword;
  std::string Page;
};

// A page of a help folder resolved to a file on disk.
struct THelpPage {
  std::string File;      // absolute path of an existing file
  std::string Fragment;  // the part after "#", without it
};

// One help folder (format in util/Htmlhelpapi.h). Reads its context map and keyword index
// when constructed; a missing or unreadable file reads as empty. Never throws but for memory.
class THelpFolder {
public:
  THelpFolder() = default;
  explicit THelpFolder(std::string path);

  // "<dir>/NAME.EXT" (optionally followed by "::<page>", which is ignored) -> "<dir>/name";
  // empty for an empty name.
  static std::string ForHelpFile(const std::string& helpFile);

  const std::string& Path() const { return FPath; }
  bool Exists() const;
  // Keywords in file order, each keyword once (its first line).
  const std::vector<THelpKeyword>& Keywords() const { return FKeywords; }
  std::optional<std::string> PageOfContext(int32_t context) const;
  // The page of the first registered keyword equal to `keyword` without regard to case.
  std::optional<std::string> PageOfKeyword(const std::string& keyword) const;
  // The file of `page` (relative to the folder; a leading "/" is ignored; empty means
  // contents.html) when it exists and lies inside the help directory, the folder's parent.
  std::optional<THelpPage> Resolve(const std::string& page) const;

private:
  std::string FPath;
  std::map<int32_t, std::string> FContexts;
  std::vector<THelpKeyword> FKeywords;
};

// The help window: a contents tree and a keyword index beside a page browser, with Back,
// Forward and Home (the contents page). objectNames: HelpWindow, HelpBrowser, HelpTabs,
// HelpContents, HelpIndexKeyword, HelpIndexList, HelpIndexDisplay, HelpBackBtn,
// HelpForwardBtn, HelpHomeBtn. Closing it hides it; it never keeps the application running.
class THelpWindow : public QWidget {
public:
  explicit THelpWindow(QWidget* owner);

  // Makes `owner` the owner (the window then stays above it and closes with it), or makes
  // the window one of its own for null. Keeps position, size and visibility. While a modal
  // dialog runs (help asked for from its Help button), the dialog owns the window instead,
  // so that the page can be used while the question stays open; when the dialog closes,
  // `owner` takes over.
  void SetOwner(QWidget* owner);
  // Shows the contents and index of `folder`; rebuilt only when the folder changes.
  void SetFolder(const THelpFolder& folder);
  const THelpFolder& Folder() const { return FFolder; }

  // Shows a page of the folder; false (and nothing changes) when it cannot be resolved.
  bool ShowPage(const std::string& page);
  bool HasPage() const;
  void ShowContentsTab();
  // Shows the index tab with `keyword` typed into its search field.
  void ShowIndexTab(const std::string& keyword);
  // Brings the window up in front of the others.
  void Present();

private:
  void Reparent(QWidget* owner);
  void BuildContents();
  void BuildIndex();
  void FollowLink(const QUrl& url);
  void SelectIndexMatch(const QString& text);
  void ShowSelectedIndexEntry();
  void PageChanged(const QUrl& source);

  THelpFolder FFolder;
  QPointer<QWidget> FOwner;
  QPointer<QWidget> FModalOwner;
  QTextBrowser* FBrowser = nullptr;
  QTabWidget* FTabs = nullptr;
  QTreeWidget* FContents = nullptr;
  QLineEdit* FIndexKeyword = nullptr;
  QListWidget* FIndexList = nullptr;
};

// Opens a URL in the desktop's web browser through the seam of Htmlhelpapi.
bool OpenInBrowser(const std::string& url);

}  // namespace Htmlhelpapi
