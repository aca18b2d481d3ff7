/*
 * Shows the program's help from a folder of HTML pages. THelpFolder reads two data files:
 * context.map, with a number and a page per line, and keywords.idx, with a keyword, a tab and a
 * page. It resolves page names to files in the folder. THelpWindow builds a contents tree from the
 * lists in contents.html and a sorted keyword index, then shows pages in a QTextBrowser. Every
 * link, tree entry and index entry goes through ShowPage and thus through Resolve. SetOwner
 * re-parents the window onto a running modal dialog so that the help stays usable, and back onto
 * its owner once the dialog hides.
 */
#include "util/help_window.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextList>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>
#include <utility>

#include "util/form_helpers.h"
#include "util/util_texts.h"

namespace Htmlhelpapi {

namespace {

namespace fs = std::filesystem;

using namespace UtilTexts;

constexpr const char* kContentsPage = "contents.html";
constexpr const char* kContextMapFile = "context.map";
constexpr const char* kKeywordFile = "keywords.idx";

// Answers "" for a string of whitespace only, so callers can test emptiness after trimming.
std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The meaningful lines of a help folder's data file, without blank lines and "#" comments.
// They are not trimmed: the keyword index separates its fields with a tab.
std::vector<std::string> DataLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    lines.push_back(line);
  }
  return lines;
}

// Named components carry their name as accessible description too, for outside GUI robots.
using Utils::Forms::Named;

// Runs `onHide` once when the watched dialog hides, then goes away with the dialog.
class TModalWatcher : public QObject {
public:
  TModalWatcher(QObject* dialog, std::function<void()> onHide) : QObject(dialog), FOnHide(std::move(onHide)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // std::exchange empties FOnHide before calling it, so a second Hide event finds nothing to
    // run.
    if (watched == parent() && event->type() == QEvent::Hide && FOnHide) std::exchange(FOnHide, {})();
    return false;
  }

private:
  std::function<void()> FOnHide;
};

}  // namespace

// ---- THelpFolder -------------------------------------------------------------------------

THelpFolder::THelpFolder(std::string path) : FPath(std::move(path)) {
  // A folder with no path reads no files; Exists and Resolve then answer false and nullopt.
  if (FPath.empty()) return;
  for (const std::string& line : DataLines(fs::path(FPath) / kContextMapFile)) {
    const std::string text = Trim(line);
    const auto gap = text.find_first_of(" \t");
    if (gap == std::string::npos) continue;
    int32_t context = 0;
    // The whole text before the first blank must parse as an int32; "12a page.html" or an
    // out-of-range number skips the line.
    const auto [end, error] = std::from_chars(text.data(), text.data() + gap, context);
    if (error != std::errc() || end != text.data() + gap) continue;
    const std::string page = Trim(text.substr(gap));
    // emplace leaves an existing key untouched, so a repeated number keeps its earlier page.
    if (!page.empty()) FContexts.emplace(context, page);  // the first line of a number counts
  }
  for (const std::string& line : DataLines(fs::path(FPath) / kKeywordFile)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string keyword = Trim(line.substr(0, tab));
    std::string page = Trim(line.substr(tab + 1));
    // Duplicates are found through the ASCII case-folding of PageOfKeyword: after "Print", a later
    // "print" line is dropped.
    if (keyword.empty() || page.empty() || PageOfKeyword(keyword)) continue;
    FKeywords.push_back({std::move(keyword), std::move(page)});
  }
}

std::string THelpFolder::ForHelpFile(const std::string& helpFile) {
  // Drops any "::" suffix and the extension, then lowers the stem: "Dir/Help.chm::/topic.htm"
  // gives "Dir/help". A name with no stem gives "".
  std::string file = helpFile.substr(0, helpFile.find("::"));
  const fs::path path(file);
  const std::string stem = path.stem().string();
  if (stem.empty()) return {};
  return (path.parent_path() / AsciiLower(stem)).string();
}

bool THelpFolder::Exists() const {
  std::error_code ec;
  // The error_code overload does not throw; a filesystem error counts as not a directory.
  return !FPath.empty() && fs::is_directory(FPath, ec);
}

std::optional<std::string> THelpFolder::PageOfContext(int32_t context) const {
  const auto it = FContexts.find(context);
  if (it == FContexts.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> THelpFolder::PageOfKeyword(const std::string& keyword) const {
  const std::string wanted = AsciiLower(keyword);
  for (const auto& k : FKeywords)
    if (AsciiLower(k.Keyword) == wanted) return k.Page;
  return std::nullopt;
}

std::optional<THelpPage> THelpFolder::Resolve(const std::string& page) const {
  if (FPath.empty()) return std::nullopt;
  std::string name = page;
  std::string fragment;
  // "setup.html#step2" becomes the name "setup.html" with the fragment "step2", which ShowPage
  // puts back onto the URL.
  if (const auto hash = name.find('#'); hash != std::string::npos) {
    fragment = name.substr(hash + 1);
    name.erase(hash);
  }
  while (!name.empty() && name.front() == '/') name.erase(0, 1);
  if (name.empty()) name = kContentsPage;

  std::error_code ec;
  const fs::path folder = fs::absolute(FPath, ec).lexically_normal();
  if (ec) return std::nullopt;
  const fs::path file = (folder / name).lexically_normal();
  // Pages stay inside the help directory, so a map entry or link cannot show an arbitrary file.
  const fs::path inside = file.lexically_relative(folder.parent_path());
  if (inside.empty() || *inside.begin() == "..") return std::nullopt;
  // A missing page, or one that is a directory, resolves to nothing, so ShowPage returns false.
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  return THelpPage{file.string(), fragment};
}

// ---- THelpWindow -------------------------------------------------------------------------

THelpWindow::THelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  Named(this, "HelpWindow");
  setWindowTitle(QString::fromLatin1(kHelpWindowTitle));
  // The help window never keeps the program running once the main window has closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(900, 640);

  auto* back = Named(new QPushButton(QString::fromLatin1(kHelpBack), this), "HelpBackBtn");
  auto* forward = Named(new QPushButton(QString::fromLatin1(kHelpForward), this), "HelpForwardBtn");
  auto* home = Named(new QPushButton(QString::fromLatin1(kHelpHome), this), "HelpHomeBtn");
  // Both buttons start disabled and follow the browser's backwardAvailable and forwardAvailable
  // signals, wired below.
  back->setEnabled(false);
  forward->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(back);
  buttons->addWidget(forward);
  buttons->addWidget(home);
  buttons->addStretch(1);

  FContents = Named(new QTreeWidget, "HelpContents");
  FContents->setHeaderHidden(true);
  FContents->setColumnCount(1);

  auto* indexPage = new QWidget;
  auto* prompt = new QLabel(QString::fromLatin1(kHelpIndexPrompt), indexPage);
  FIndexKeyword = Named(new QLineEdit(indexPage), "HelpIndexKeyword");
  prompt->setBuddy(FIndexKeyword);
  FIndexList = Named(new QListWidget(indexPage), "HelpIndexList");
  auto* display = Named(new QPushButton(QString::fromLatin1(kHelpDisplay), indexPage), "HelpIndexDisplay");
  auto* indexLayout = new QVBoxLayout(indexPage);
  indexLayout->addWidget(prompt);
  indexLayout->addWidget(FIndexKeyword);
  indexLayout->addWidget(FIndexList, 1);
  indexLayout->addWidget(display, 0, Qt::AlignRight);

  FTabs = Named(new QTabWidget, "HelpTabs");
  FTabs->addTab(FContents, QString::fromLatin1(kHelpContentsTab));
  FTabs->addTab(indexPage, QString::fromLatin1(kHelpIndexTab));

  FBrowser = Named(new QTextBrowser, "HelpBrowser");
  // Every link goes through FollowLink, so pages stay inside the help and outside
  // addresses reach the desktop's browser through the one seam.
  FBrowser->setOpenLinks(false);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(FTabs);
  splitter->addWidget(FBrowser);
  splitter->setStretchFactor(1, 1);
  // The initial split of 260 + 640 pixels fills the 900-pixel width set above; the browser takes
  // any extra width, having stretch factor 1.
  splitter->setSizes({260, 640});

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(splitter, 1);

  connect(back, &QPushButton::clicked, FBrowser, &QTextBrowser::backward);
  connect(forward, &QPushButton::clicked, FBrowser, &QTextBrowser::forward);
  connect(home, &QPushButton::clicked, this, [this] { ShowPage(kContentsPage); });
  connect(FBrowser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(FBrowser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
  connect(FBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { FollowLink(url); });
  connect(FBrowser, &QTextBrowser::sourceChanged, this, [this](const QUrl& source) { PageChanged(source); });
  // Activation (keyboard or double-click) and a single click both open the entry. The repeat is
  // harmless because ShowPage ignores a URL already shown.
  connect(FContents, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    const QString page = item->data(0, Qt::UserRole).toString();
    if (!page.isEmpty()) ShowPage(page.toStdString());
  });
  connect(FContents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    const QString page = item->data(0, Qt::UserRole).toString();
    if (!page.isEmpty()) ShowPage(page.toStdString());
  });
  // textEdited fires only on user typing, not on setText, which is why ShowIndexTab calls
  // SelectIndexMatch itself.
  connect(FIndexKeyword, &QLineEdit::textEdited, this, [this](const QString& text) { SelectIndexMatch(text); });
  connect(FIndexKeyword, &QLineEdit::returnPressed, this, [this] { ShowSelectedIndexEntry(); });
  connect(FIndexList, &QListWidget::itemActivated, this, [this] { ShowSelectedIndexEntry(); });
  connect(display, &QPushButton::clicked, this, [this] { ShowSelectedIndexEntry(); });
}

void THelpWindow::SetOwner(QWidget* owner) {
  // The requested owner is remembered even while a modal dialog takes its place, so the watcher
  // can return to it later.
  FOwner = owner;
  QWidget* modal = QApplication::activeModalWidget();
  // While a modal dialog runs, every window outside it is blocked, so the dialog lends
  // itself as owner until it hides. A dialog opened from the help window does not count.
  if (modal == nullptr || modal == this || isAncestorOf(modal)) {
    Reparent(owner);
    return;
  }
  // A dialog that already has a watcher gets no second one, so repeated calls during one modal
  // session install a single filter.
  if (FModalOwner != modal) {
    FModalOwner = modal;
    // The QPointer covers a help window destroyed before the dialog hides. The watcher reads
    // FOwner only at hide time, so an owner set meanwhile wins.
    auto* watcher = new TModalWatcher(modal, [window = QPointer<THelpWindow>(this)] {
      if (window.isNull()) return;
      window->FModalOwner = nullptr;
      window->Reparent(window->FOwner.data());
    });
    modal->installEventFilter(watcher);
  }
  Reparent(modal);
}

void THelpWindow::Reparent(QWidget* owner) {
  // Skipping an unchanged parent avoids the hide, show and geometry reset that setParent would
  // cause.
  if (parentWidget() == owner) return;
  const QRect geometry = this->geometry();
  const bool visible = isVisible();
  // Reparenting hides a widget and drops its window flags unless they are given again.
  setParent(owner, Qt::Window);
  setGeometry(geometry);
  if (visible) show();
}

void THelpWindow::SetFolder(const THelpFolder& folder) {
  // The path is compared before assignment. Reloading the same folder keeps the page, history,
  // tree and index as they are.
  const bool changed = folder.Path() != FFolder.Path();
  FFolder = folder;
  if (!changed) return;
  // Pages and history of the previous folder would point outside the new one, so both are dropped
  // before rebuilding.
  FBrowser->clear();
  FBrowser->clearHistory();
  BuildContents();
  BuildIndex();
}

bool THelpWindow::ShowPage(const std::string& page) {
  const auto resolved = FFolder.Resolve(page);
  if (!resolved) return false;
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(resolved->File));
  if (!resolved->Fragment.empty()) url.setFragment(QString::fromStdString(resolved->Fragment));
  // The same page again (a second click on its entry) must not add to the history.
  if (url == FBrowser->source()) return true;
  FBrowser->setSource(url);
  return true;
}

// An empty source means nothing is shown yet, as after construction or a folder change.
bool THelpWindow::HasPage() const { return !FBrowser->source().isEmpty(); }

// Tab 0 is the contents tree and tab 1 the index, in the order the constructor added them.
void THelpWindow::ShowContentsTab() { FTabs->setCurrentIndex(0); }

void THelpWindow::ShowIndexTab(const std::string& keyword) {
  FTabs->setCurrentIndex(1);
  FIndexKeyword->setText(QString::fromStdString(keyword));
  SelectIndexMatch(FIndexKeyword->text());
  FIndexKeyword->setFocus();
}

void THelpWindow::Present() {
  show();
  // show() alone leaves a minimised window minimised; raise and activateWindow then bring it to
  // the front.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

// The contents tree is the list structure of contents.html: one entry per list item,
// nested lists as children, the item's first link as its page. Reading it through Qt's
// own HTML import keeps the page and the tree from ever disagreeing.
void THelpWindow::BuildContents() {
  FContents->clear();
  const auto page = FFolder.Resolve(kContentsPage);
  if (!page) return;
  QFile file(QString::fromStdString(page->File));
  if (!file.open(QIODevice::ReadOnly)) return;
  QTextDocument document;
  document.setHtml(QString::fromUtf8(file.readAll()));

  std::vector<std::pair<int, QTreeWidgetItem*>> parents;  // (list indent, item)
  // The stack tracks the open list levels. For items with indents 1, 2, 2, 1, the second and third
  // become children of the first, and the fourth is top-level again.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextList* list = block.textList();
    if (list == nullptr) continue;
    const QString text = block.text().simplified();
    if (text.isEmpty()) continue;
    QString href;
    // Only the first anchor of the item is kept; an item without a link gets an empty page, and
    // clicking it does nothing.
    for (auto it = block.begin(); !it.atEnd() && href.isEmpty(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.isAnchor()) href = format.anchorHref();
    }
    const int level = list->format().indent();
    while (!parents.empty() && parents.back().first >= level) parents.pop_back();
    auto* item = parents.empty() ? new QTreeWidgetItem(FContents) : new QTreeWidgetItem(parents.back().second);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, href);
    parents.emplace_back(level, item);
  }
  FContents->expandAll();
}

void THelpWindow::BuildIndex() {
  FIndexList->clear();
  std::vector<THelpKeyword> keywords = FFolder.Keywords();
  // The stable sort keeps the file's order among keywords that compare equal ignoring case.
  std::stable_sort(keywords.begin(), keywords.end(), [](const THelpKeyword& a, const THelpKeyword& b) {
    return QString::fromStdString(a.Keyword).compare(QString::fromStdString(b.Keyword), Qt::CaseInsensitive) < 0;
  });
  for (const auto& k : keywords) {
    auto* item = new QListWidgetItem(QString::fromStdString(k.Keyword), FIndexList);
    item->setData(Qt::UserRole, QString::fromStdString(k.Page));
  }
}

void THelpWindow::FollowLink(const QUrl& url) {
  // Resolving against the page on show makes relative links such as "../intro.html" work from
  // pages in subfolders.
  const QUrl target = FBrowser->source().resolved(url);
  // Anything that is not a local file, such as an http or mailto link, goes to the desktop's
  // browser and never enters the help history.
  if (!target.isLocalFile()) {
    OpenInBrowser(target.toString().toStdString());
    return;
  }
  const QDir folder(QString::fromStdString(FFolder.Path()));
  // The link becomes a name relative to the help folder so that Resolve checks it again. For
  // folder "/h/app", "/h/app/sub/p.html#x" becomes "sub/p.html#x".
  std::string page = folder.relativeFilePath(target.toLocalFile()).toStdString();
  if (target.hasFragment()) page += "#" + target.fragment().toStdString();
  ShowPage(page);
}

void THelpWindow::SelectIndexMatch(const QString& text) {
  for (int i = 0; i < FIndexList->count(); ++i) {
    QListWidgetItem* item = FIndexList->item(i);
    // The first entry in sorted order that starts with the trimmed text wins. Empty text matches
    // the first entry; no match leaves the current item as it was.
    if (item->text().startsWith(text.trimmed(), Qt::CaseInsensitive)) {
      FIndexList->setCurrentItem(item);
      FIndexList->scrollToItem(item, QAbstractItemView::PositionAtTop);
      return;
    }
  }
}

void THelpWindow::ShowSelectedIndexEntry() {
  const QListWidgetItem* item = FIndexList->currentItem();
  // With no current item (an empty index, for example) Enter and Display do nothing.
  if (item != nullptr) ShowPage(item->data(Qt::UserRole).toString().toStdString());
}

// Keeps the title and the contents tree in step with the page on show, however it was
// reached (link, history, tree, index). `source` is the new page: while the signal runs,
// the browser still reports the previous one.
void THelpWindow::PageChanged(const QUrl& source) {
  const QString title = FBrowser->documentTitle().simplified();
  const QString base = QString::fromLatin1(kHelpWindowTitle);
  setWindowTitle(title.isEmpty() ? base : title + QStringLiteral(" - ") + base);

  const QFileInfo shown(source.toLocalFile());
  const QDir folder(QString::fromStdString(FFolder.Path()));
  // The blocker keeps the tree from signalling while its current item is moved to match the page.
  const QSignalBlocker blocker(FContents);
  for (QTreeWidgetItemIterator it(FContents); *it != nullptr; ++it) {
    // Fragments are ignored, so "setup.html#step2" still selects the entry for "setup.html".
    // QFileInfo compares the resolved paths; without a match the selection is cleared.
    const QString href = (*it)->data(0, Qt::UserRole).toString().section('#', 0, 0);
    if (!href.isEmpty() && QFileInfo(folder.filePath(href)) == shown) {
      FContents->setCurrentItem(*it);
      return;
    }
  }
  FContents->clearSelection();
}

}  // namespace Htmlhelpapi
