/*
 * Tests the help layer against a small help tree written into a temporary directory, and against
 * the help folder that ships with the program. The fixture sends every URL that would go to an
 * outside browser into FOpened through SetOpenUrlFunction. It finds the help window among the
 * top-level widgets by object name and inspects its browser, tabs, contents tree and index list.
 * UseTestHelp writes the pages, context map, keyword index, a sibling folder and a file outside
 * the help directory, points the help file at HELP/CV32.CHM and binds the viewer. TearDown closes
 * every help window and restores the process-wide opener, main form, help file and KeepHelpOnTop.
 * Registered keywords are never removed, so the order of some tests matters.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"
#include "util/Htmlhelpapi.h"
#include "util/Utils.h"

namespace {

namespace fs = std::filesystem;
using namespace Htmlhelpapi;

void WriteFile(const fs::path& path, const std::string& text) {
  // Creating the parent folders first lets one call write a file deep inside a help tree that does
  // not exist yet.
  fs::create_directories(path.parent_path());
  CvTest::WriteFileBytes(path.string(), text);
}

std::string Page(const std::string& title, const std::string& body) {
  // The title element becomes the page's documentTitle and part of the window title, which later
  // tests check.
  return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// The help folder that ships with the program: the copy in the build tree once the help
// has been built, else the source folder.
fs::path ShippedHelpFolder() {
  // The built copy counts only when its context.map exists. The fallback climbs three levels from
  // this source file (tests/util) to the source root's help folder.
  const fs::path built = fs::path(Glstate::ExecutablePath()).parent_path() / "HELP" / "cv32";
  if (fs::exists(built / "context.map")) return built;
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "help";
}

// Links of an HTML page as (text, href), read through Qt's HTML import as the window reads
// it; only those in list items when `listsOnly`.
std::vector<std::pair<std::string, std::string>> Links(const fs::path& page, bool listsOnly = false) {
  QTextDocument document;
  // Parsing through QTextDocument counts links the way the help browser sees them, not by matching
  // raw text.
  document.setHtml(QString::fromStdString(CvTest::ReadFileBytes(page.string())));
  std::vector<std::pair<std::string, std::string>> links;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // textList() is non-null only for blocks inside a list, which limits the result to list
    // entries such as those of index.html.
    if (listsOnly && block.textList() == nullptr) continue;
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isAnchor() && !it.fragment().charFormat().anchorHref().isEmpty())
        links.emplace_back(it.fragment().text().toStdString(), it.fragment().charFormat().anchorHref().toStdString());
  }
  return links;
}

// "<keyword>\t<page>" or "<number> <page>" lines of a help data file, without comments.
std::vector<std::pair<std::string, std::string>> DataLines(const fs::path& file, char separator) {
  std::vector<std::pair<std::string, std::string>> result;
  std::istringstream in(CvTest::ReadFileBytes(file.string()));
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and '#' comments are skipped. Each line is split at its first separator, and a
    // line without one is dropped. With ' ', "500 a.html" becomes ("500", "a.html").
    if (line.empty() || line[0] == '#') continue;
    const auto at = line.find(separator);
    if (at != std::string::npos) result.emplace_back(line.substr(0, at), line.substr(at + 1));
  }
  return result;
}

class Help : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Widgets need a QApplication, created once for the whole suite.
    CvTest::EnsureApplication();
  }

  void SetUp() override {
    // The setting is saved for TearDown and forced off, so the window has no owner unless a test
    // asks for one.
    FKeepHelpOnTop = Utils::GlobalState->KeepHelpOnTop;
    Utils::GlobalState->KeepHelpOnTop = false;
    // The replacement opener only records the URL and always reports success, so no outside
    // browser starts.
    FPreviousOpen = SetOpenUrlFunction([this](const std::string& url) {
      FOpened.push_back(url);
      return true;
    });
  }

  void TearDown() override {
    // Closing every window first keeps Window() from finding a leftover window in the next test.
    HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    SetOpenUrlFunction(FPreviousOpen);
    Utils::SetMainForm(nullptr);
    Utils::SetApplicationHelpFile({});
    Utils::GlobalState->KeepHelpOnTop = FKeepHelpOnTop;
  }

  // A small help of our own: pages a, b, c, a sibling help folder, and files outside the
  // help directory that must never be shown.
  void UseTestHelp() {
    const fs::path dir = fs::path(FTemp.Path()) / "HELP";
    const fs::path folder = dir / "cv32";
    WriteFile(folder / "contents.html",
              Page("Contents", "<ul><li><a href=\"a.html\">Alpha</a><ul><li><a href=\"b.html\">Beta</a></li></ul></li>"
                               "<li>Section<ul><li><a href=\"c.html#part\">Gamma</a></li></ul></li></ul>"));
    WriteFile(folder / "index.html", Page("Index", "<a href=\"a.html\">Alpha</a>"));
    WriteFile(folder / "a.html", Page("Page A", "<a href=\"b.html\">to b</a> <a href=\"https://example.invalid/x\">out</a>"
                                                " <a href=\"../../secret.html\">escape</a>"));
    WriteFile(folder / "b.html", Page("Page B", "b"));
    WriteFile(folder / "c.html", Page("Page C", "<p>c</p><a name=\"part\">part</a>"));
    // The map includes a non-numeric line, a page outside the help directory (7000), a missing
    // page (7001), and two numbers (500, 300) that share a.html.
    WriteFile(folder / "context.map",
              "# comment\n500 a.html\n1 b.html\n3 c.html\n300 a.html\n256 c.html\n"
              "not-a-number a.html\n7000 ../../secret.html\n7001 nothere.html\n");
    // The index has "Alpha" and "alpha" on different pages, a line with no tab, a missing page and
    // a page in a sibling folder.
    WriteFile(folder / "keywords.idx",
              "# comment\nAlpha\ta.html\nBeta Keyword\tb.html\nalpha\tc.html\nno tab here\nMissing\tnothere.html\n"
              "Sibling\t../other/page.html\n");
    WriteFile(dir / "other" / "page.html", Page("Other", "other"));
    WriteFile(fs::path(FTemp.Path()) / "secret.html", Page("Secret", "secret"));
    // CV32.CHM itself is never written; InitHtmlHelp binds to the lower-case cv32 folder next to
    // it.
    Utils::SetApplicationHelpFile((dir / "CV32.CHM").string());
    ASSERT_TRUE(InitHtmlHelp());
  }

  static QWidget* Window() {
    // Returns null once the window has been closed or destroyed.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "HelpWindow") return w;
    return nullptr;
  }
  static bool WindowVisible() { return Window() != nullptr && Window()->isVisible(); }
  static QTextBrowser* Browser() { return Window()->findChild<QTextBrowser*>("HelpBrowser"); }
  // The file name of the page on show, with its fragment.
  static std::string ShownPage() {
    if (Window() == nullptr) return {};
    const QUrl source = Browser()->source();
    std::string page = QFileInfo(source.toLocalFile()).fileName().toStdString();
    if (source.hasFragment()) page += "#" + source.fragment().toStdString();
    return page;
  }
  static int CurrentTab() { return Window()->findChild<QTabWidget*>("HelpTabs")->currentIndex(); }
  static void Press(QWidget* target, int key, const QString& text = {}) {
    // The key event goes straight to the widget, so it works whether or not the window has focus.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
  }

  CvTest::TTempDirectory FTemp;
  std::vector<std::string> FOpened;
  TOpenUrlFunction FPreviousOpen;
  bool FKeepHelpOnTop = false;
};

// Needs a process in which no keyword has been registered: it is the first test here, and
// ctest runs every test in a process of its own.
TEST_F(Help, WithoutKeywordsContextOneIsAContextNumber) {
  UseTestHelp();
  // With no keywords registered, context 1 is not a keyword, so the map's "1 b.html" applies.
  EXPECT_NE(HtmlHelpContext(1), 0);
  EXPECT_EQ(ShownPage(), "b.html");
}

TEST_F(Help, ContextsUpToTheKeywordCountLookUpKeywords) {
  UseTestHelp();
  // Registration returns a list index, and context index+1 names that keyword, so first+1 is
  // "Alpha" and first+2 is "BETA keyword".
  const int32_t first = HelpRegisterALink("Alpha");
  EXPECT_EQ(HelpRegisterALink("BETA keyword"), first + 1);
  // No answers are queued, so an empty request list shows that no message box was raised.
  CvTest::TScriptedDialogs dialogs;

  EXPECT_NE(HtmlHelpContext(first + 2), 0);
  EXPECT_EQ(ShownPage(), "b.html") << "the second keyword, found without regard to case";
  EXPECT_NE(HtmlHelpContext(first + 1), 0);
  // "Alpha" matches both "Alpha" and "alpha" ignoring case; the earlier line, a.html, wins over
  // c.html.
  EXPECT_EQ(ShownPage(), "a.html") << "the first line of a keyword counts";
  EXPECT_NE(HtmlHelpContext(500), 0);
  EXPECT_EQ(ShownPage(), "a.html");
  // A page that does not exist gives 0 without any error box.
  EXPECT_EQ(HtmlHelpContext(7001), 0) << "a context whose page is missing";
  EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(Help, UnknownKeywordShowsTheMessageAndTheContents) {
  UseTestHelp();
  const struct {
    const char* name;
    bool temporary;
    std::string keyword;
  } cases[] = {
      {"empty temporary item", true, ""},
      {"unknown temporary item", true, "Nowhere"},
      {"registered keyword the help lacks", false, "Nowhere else"},
      {"keyword whose page is missing", false, "Missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    // -1 is the context that looks up the temporary item; registered keywords use their index+1.
    int32_t context = -1;
    if (c.temporary)
      HelpSetTemporaryItem(c.keyword);
    else
      context = HelpRegisterALink(c.keyword) + 1;
    CvTest::TScriptedDialogs dialogs;
    // An answer is queued so that the modal error box returns.
    dialogs.Answer(Utils::mrOk);
    EXPECT_NE(HtmlHelpContext(context), 0);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    const auto& box = dialogs.Requests()[0];
    EXPECT_EQ(box.Text, "Topic \"" + c.keyword + "\" not found.");
    EXPECT_EQ(box.Type, Utils::mtError);
    EXPECT_EQ(box.Buttons, Utils::TMsgDlgButtons{Utils::mbOK});
    EXPECT_TRUE(WindowVisible());
    EXPECT_EQ(ShownPage(), "contents.html");
    // After the error, the contents page is shown on tab 0.
    EXPECT_EQ(CurrentTab(), 0);
  }
}

TEST_F(Help, TemporaryItemIsLookedUpByKeyword) {
  UseTestHelp();
  CvTest::TScriptedDialogs dialogs;
  HelpSetTemporaryItem("beta KEYWORD");
  // Context -1 looks up the temporary item set just before, ignoring case, so "beta KEYWORD" finds
  // b.html.
  EXPECT_NE(HtmlHelpContext(-1), 0);
  EXPECT_EQ(ShownPage(), "b.html");
  HelpSetTemporaryItem("Sibling");
  EXPECT_NE(HtmlHelpContext(-1), 0);
  EXPECT_EQ(ShownPage(), "page.html") << "a page of a sibling help folder";
}

TEST_F(Help, KeywordRequestOptions) {
  UseTestHelp();
  const std::string file = Utils::GetApplicationHelpFile();
  const struct {
    const char* name;
    const char* keywords;
    int32_t indexOnFail;
    const char* message;
    bool shown;
    std::string page;  // on show, or the tab: "index"
    std::string boxText;
  } cases[] = {
      {"first known of several", "nope;BETA keyword;alpha", 0, nullptr, true, "b.html", ""},
      {"index on failure", "nope", 1, nullptr, true, "index", ""},
      {"own message on failure", "nope", 0, "No such topic", false, "", "No such topic"},
      {"silent failure", "nope", 0, nullptr, false, "", ""},
      {"no keywords", nullptr, 0, nullptr, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    CvTest::TScriptedDialogs dialogs;
    // An answer is queued only when a box is expected; otherwise Texts() must stay empty.
    if (!c.boxText.empty()) dialogs.Answer(Utils::mrOk);
    HH_AKLINK link;
    // Keywords are separated by ';' and tried in order. In the first case "nope" fails and "BETA
    // keyword" matches before "alpha" is reached.
    link.pszKeywords = c.keywords;
    link.fIndexOnFail = c.indexOnFail;
    link.pszMsgText = c.message;
    link.pszMsgTitle = "Lookup";
    // The request struct travels through the integer data argument, as the command expects.
    EXPECT_EQ(HtmlHelp(nullptr, file.c_str(), HH_ALINK_LOOKUP, reinterpret_cast<uintptr_t>(&link)) != 0, c.shown);
    EXPECT_EQ(WindowVisible(), c.shown);
    if (c.page == "index") {
      EXPECT_EQ(CurrentTab(), 1);
    } else if (c.shown) {
      EXPECT_EQ(ShownPage(), c.page);
    }
    EXPECT_EQ(dialogs.Texts(), c.boxText.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.boxText});
  }
  // No request data and an unknown command both give 0.
  EXPECT_EQ(HtmlHelp(nullptr, file.c_str(), HH_ALINK_LOOKUP, 0), 0) << "no request";
  EXPECT_EQ(HtmlHelp(nullptr, file.c_str(), 99, 0), 0) << "unknown command";
}

TEST_F(Help, LookupOfRegisteredKeywordsIgnoresCase) {
  // Uses no help files: the keyword list is process-wide and independent of them.
  const int32_t first = HelpRegisterALink("Gamma Key");
  EXPECT_EQ(HelpRegisterALink("gamma key"), first + 1) << "duplicates are appended";
  // Lookup returns the first index whose keyword equals the text ignoring case. A prefix or a
  // trailing space does not match.
  EXPECT_EQ(HelpLookupALink("GAMMA KEY"), first);
  EXPECT_EQ(HelpLookupALink("gamma key"), first);
  EXPECT_EQ(HelpLookupALink("Gamma"), -1);
  EXPECT_EQ(HelpLookupALink("Gamma Key "), -1);
}

TEST_F(Help, WindowIsOwnedByTheMainWindowOnlyWithKeepHelpOnTop) {
  UseTestHelp();
  auto main = std::make_unique<QWidget>();
  Utils::SetMainForm(main.get());
  // True, false, true shows that the owner is set and cleared again each time the window is shown.
  for (bool keepOnTop : {true, false, true}) {
    SCOPED_TRACE(keepOnTop);
    Utils::GlobalState->KeepHelpOnTop = keepOnTop;
    EXPECT_NE(HtmlHelpShowContents(), 0);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->parentWidget(), keepOnTop ? main.get() : nullptr);
    // Even with a parent the help stays a separate top-level window.
    EXPECT_TRUE(Window()->isWindow());
    EXPECT_TRUE(Window()->isVisible());
  }
  // Owned, the window closes with its owner; asking again brings a new one.
  main.reset();
  // Owned by the main window, the help window is destroyed with it.
  EXPECT_EQ(Window(), nullptr);
  EXPECT_NE(HtmlHelpShowHelp(), 0);
  EXPECT_EQ(ShownPage(), "contents.html");
}

TEST_F(Help, HelpFileNamesItsLowerCaseFolder) {
  const fs::path dir = fs::path(FTemp.Path()) / "HELP";
  // Only cv32 is written. A file name is expected to bind to the folder named by its stem in lower
  // case, whatever the extension, so OTHER.CHM finds no folder and an empty name binds nothing.
  WriteFile(dir / "cv32" / "contents.html", Page("Contents", "c"));
  const struct {
    const char* name;
    std::string file;
    bool bound;
  } cases[] = {
      {"compiled help", "CV32.CHM", true},
      {"older help variant", "CV32.hlp", true},
      {"mixed case", "Cv32.Chm", true},
      {"other name", "OTHER.CHM", false},
      {"no file", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Utils::SetApplicationHelpFile(c.file.empty() ? std::string() : (dir / c.file).string());
    EXPECT_EQ(InitHtmlHelp(), c.bound);
  }
}

TEST_F(Help, WithoutTheFolderRequestsOpenTheIndexPageInTheBrowser) {
  Utils::SetApplicationHelpFile(FTemp.Path() + "/nohelp/CV32.CHM");
  EXPECT_FALSE(InitHtmlHelp());
  // The expected URL is built with QUrl::fromLocalFile, so it matches the file-URL form the help
  // layer passes to the opener.
  const std::string index = QUrl::fromLocalFile(QString::fromStdString(FTemp.Path() + "/nohelp/cv32/index.html"))
                                .toString()
                                .toStdString();
  EXPECT_EQ(HtmlHelpContext(110000), 0);
  EXPECT_EQ(HtmlHelpShowIndex(), 0);
  // Without a viewer, the context request and ShowIndex each open index.html once in the browser
  // and return 0.
  EXPECT_EQ(FOpened, std::vector<std::string>({index, index}));
  EXPECT_FALSE(WindowVisible());
  EXPECT_EQ(HtmlHelpShowALink("anything"), 0);
  EXPECT_EQ(FOpened.size(), 2u) << "ShowALink does nothing";
}

TEST_F(Help, DesperateHelpOpensTheIndexPageEvenWithTheViewer) {
  UseTestHelp();
  // Even with the viewer bound, this goes to the outside browser and shows no window.
  DesperateHelp();
  ASSERT_EQ(FOpened.size(), 1u);
  EXPECT_EQ(QUrl(QString::fromStdString(FOpened[0])).toLocalFile().toStdString(),
            FTemp.Path() + "/HELP/cv32/index.html");
  EXPECT_FALSE(WindowVisible());
}

TEST_F(Help, TopicsStayInsideTheHelpDirectory) {
  UseTestHelp();
  const struct {
    const char* name;
    std::string topic;
    std::string shown;  // empty: nothing is shown
  } cases[] = {
      {"page", "b.html", "b.html"},
      {"page with leading slash", "/a.html", "a.html"},
      {"page with fragment", "c.html#part", "c.html#part"},
      {"no page: the contents", "", "contents.html"},
      {"sibling help folder", "../other/page.html", "page.html"},
      {"missing page", "nothere.html", ""},
      {"outside the help directory", "../../secret.html", ""},
      {"the help directory itself", "..", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    const intptr_t result = HtmlHelpShowTopic(c.topic);
    EXPECT_EQ(result != 0, !c.shown.empty());
    EXPECT_EQ(WindowVisible(), !c.shown.empty());
    if (!c.shown.empty()) {
      EXPECT_EQ(ShownPage(), c.shown);
    }
  }
  // The map's 7000 entry points outside HELP and is refused like a direct topic.
  EXPECT_EQ(HtmlHelpContext(7000), 0) << "a context map entry leading outside";
  EXPECT_FALSE(WindowVisible());
}

TEST_F(Help, LinksStayInTheHelpAndOutsideAddressesGoToTheBrowser) {
  UseTestHelp();
  ASSERT_NE(HtmlHelpShowTopic("a.html"), 0);
  // Emitting anchorClicked stands in for a user click on a link.
  emit Browser()->anchorClicked(QUrl("b.html"));
  EXPECT_EQ(ShownPage(), "b.html");
  Browser()->backward();
  EXPECT_EQ(ShownPage(), "a.html");
  // A link leaving the help directory is ignored and the page stays.
  emit Browser()->anchorClicked(QUrl("../../secret.html"));
  EXPECT_EQ(ShownPage(), "a.html");
  // A web address goes to the opener and the help page stays.
  emit Browser()->anchorClicked(QUrl("https://example.invalid/x"));
  EXPECT_EQ(ShownPage(), "a.html");
  EXPECT_EQ(FOpened, std::vector<std::string>{"https://example.invalid/x"});
}

TEST_F(Help, ContentsTreeFollowsTheListsOfTheContentsPage) {
  UseTestHelp();
  ASSERT_NE(HtmlHelpShowContents(), 0);
  auto* tree = Window()->findChild<QTreeWidget*>("HelpContents");
  ASSERT_NE(tree, nullptr);
  // The nested lists become the tree. "Section" has no link but is still a node, holding Gamma as
  // its child.
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Alpha");
  ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Beta");
  EXPECT_EQ(tree->topLevelItem(1)->text(0), "Section");
  ASSERT_EQ(tree->topLevelItem(1)->childCount(), 1);

  QTreeWidgetItem* gamma = tree->topLevelItem(1)->child(0);
  tree->setCurrentItem(gamma);
  // Return on an entry shows its href, fragment included.
  Press(tree, Qt::Key_Return);
  EXPECT_EQ(ShownPage(), "c.html#part");
  // The window title is the page's title followed by a fixed suffix.
  EXPECT_EQ(Window()->windowTitle().toStdString(), "Page C - Corvane Help");

  // Reached another way (a link), the page's entry becomes the current one.
  emit Browser()->anchorClicked(QUrl("b.html"));
  // Navigating by link moves the tree's current item to the entry with that page.
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)->child(0));
}

TEST_F(Help, IndexFindsKeywordsAsTheyAreTyped) {
  UseTestHelp();
  ASSERT_NE(HtmlHelpShowIndex(), 0);
  EXPECT_EQ(CurrentTab(), 1);
  auto* list = Window()->findChild<QListWidget*>("HelpIndexList");
  auto* keyword = Window()->findChild<QLineEdit*>("HelpIndexKeyword");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(keyword, nullptr);
  QStringList entries;
  for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
  // The list comes from keywords.idx; "Alpha" and "alpha" appear as one entry.
  EXPECT_EQ(entries, QStringList({"Alpha", "Beta Keyword", "Missing", "Sibling"}))
      << "sorted, each keyword once, lines without a tab left out";

  Press(keyword, Qt::Key_B, "b");
  // Typing "b" then "E" selects the first entry starting with those letters, ignoring case.
  Press(keyword, Qt::Key_E, "E");
  ASSERT_NE(list->currentItem(), nullptr);
  EXPECT_EQ(list->currentItem()->text(), "Beta Keyword");
  Press(keyword, Qt::Key_Return);
  EXPECT_EQ(ShownPage(), "b.html");

  list->setCurrentRow(0);
  // The Display button shows the page of the selected row, here row 0, Alpha.
  Window()->findChild<QPushButton*>("HelpIndexDisplay")->click();
  EXPECT_EQ(ShownPage(), "a.html");
}

// A message box's Help button opens its context while the box stays open; the help window
// outlives the box.
TEST_F(Help, MessageBoxHelpButtonOpensItsContext) {
  UseTestHelp();
  bool helpShownWhileOpen = false;
  // A zero-delay timer fires once MessageDlg's modal loop is running, so the box exists when this
  // runs.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons())
      if (b->text().remove('&') == "Help") b->click();
    // Owned by the box while it runs, the window is not blocked by it and can be used.
    helpShownWhileOpen = WindowVisible() && box->isVisible() && ShownPage() == "a.html" &&
                         Window()->parentWidget() == box;
    box->button(QMessageBox::Ok)->click();
  });
  // Help context 500 maps to a.html in the test map.
  EXPECT_EQ(Utils::MessageDlg("Something failed", Utils::mtError, {Utils::mbOK, Utils::mbHelp}, 500), Utils::mrOk);
  EXPECT_TRUE(helpShownWhileOpen);
  EXPECT_TRUE(WindowVisible());
  // Once the box closes, the help window is no longer owned by it and stays visible.
  EXPECT_EQ(Window()->parentWidget(), nullptr);
  EXPECT_EQ(ShownPage(), "a.html");
}

// The help that ships: every context of the main program opens its page.
TEST_F(Help, EveryContextOfTheMainProgramOpensItsPage) {
  const fs::path dir = fs::path(FTemp.Path()) / "HELP";
  fs::create_directories(dir);
  // The shipped folder is copied into the same HELP/cv32 layout the binding expects.
  fs::copy(ShippedHelpFolder(), dir / "cv32", fs::copy_options::recursive);
  Utils::SetApplicationHelpFile((dir / "CV32.CHM").string());
  ASSERT_TRUE(InitHtmlHelp());
  const struct {
    int32_t context;
    const char* title;
  } cases[] = {
      {100040, "I don't understand the contents of a file"},
      {100050, "File has wrong version"},
      {100060, "File is damaged"},
      {100070, "Can't open file"},
      {100080, "Save changes?"},
      {100090, "Failed to open project"},
      {100100, "Error messages"},
      {100110, "Plug-in has wrong version"},
      {100120, "Can not load plug-in"},
      {110000, "The main window"},
      {110010, "Creating a new project"},
      {110020, "Choosing a template"},
      {110030, "The safety warning"},
      {110040, "Program options"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.context);
    HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    EXPECT_NE(HtmlHelpContext(c.context), 0);
    ASSERT_TRUE(WindowVisible());
    EXPECT_EQ(Browser()->documentTitle().toStdString(), c.title);
    // More than 200 characters of text guards against an empty or placeholder page.
    EXPECT_GT(Browser()->toPlainText().size(), 200) << "a page with content";
  }
  EXPECT_NE(HtmlHelpShowContents(), 0);
  // The shipped contents page is expected to give at least three top-level entries.
  EXPECT_GE(Window()->findChild<QTreeWidget*>("HelpContents")->topLevelItemCount(), 3);
}

// The help that ships: no link, map entry or keyword leads nowhere, and the index page for
// web browsers lists exactly the keyword index.
TEST_F(Help, ShippedHelpHasNoBrokenLinks) {
  const fs::path folder = ShippedHelpFolder();
  std::vector<std::pair<std::string, std::string>> references;  // (where, page)
  // Every reference is collected: map entries, keyword entries and the links of each HTML page.
  for (const auto& [number, page] : DataLines(folder / "context.map", ' ')) references.emplace_back("context " + number, page);
  for (const auto& [keyword, page] : DataLines(folder / "keywords.idx", '\t'))
    references.emplace_back("keyword " + keyword, page);
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".html") continue;
    for (const auto& [text, href] : Links(entry.path())) {
      // rfind(prefix, 0) == 0 is a starts-with test; web and mail links are not files and are
      // skipped.
      if (href.rfind("http", 0) == 0 || href.rfind("mailto:", 0) == 0) continue;
      references.emplace_back(entry.path().filename().string() + " link " + text,
                              href[0] == '#' ? entry.path().filename().string() + href : href);
    }
  }
  // Requiring more than 50 guards against reading an empty or wrong folder and passing trivially.
  ASSERT_GT(references.size(), 50u);
  for (const auto& [where, page] : references) {
    SCOPED_TRACE(where + " -> " + page);
    const std::string file = page.substr(0, page.find('#'));
    ASSERT_TRUE(fs::is_regular_file(folder / file));
    if (page.find('#') != std::string::npos) {
      // An anchor counts as present when the raw page text contains name="x" for it.
      const std::string anchor = "name=\"" + page.substr(page.find('#') + 1) + "\"";
      EXPECT_NE(CvTest::ReadFileBytes((folder / file).string()).find(anchor), std::string::npos);
    }
  }

  std::map<std::string, std::string> keywords, listed;
  // A later line for the same keyword overwrites an earlier one.
  for (const auto& [keyword, page] : DataLines(folder / "keywords.idx", '\t')) keywords[keyword] = page;
  for (const auto& [text, href] : Links(folder / "index.html", true)) listed[text] = href;
  // The list links of index.html must name exactly the keywords and pages of keywords.idx.
  EXPECT_EQ(listed, keywords);
}

// Fills the keyword list to its limit, so it comes last: later registrations in the same
// process could not be reached through a context any more.
TEST_F(Help, ContextAboveTheKeywordCountGoesToTheContextMap) {
  UseTestHelp();
  // Keywords up to list index 255 (context 256): contexts above 255 never stand for one.
  int32_t last = HelpRegisterALink("Beta Keyword");
  while (last < 255) last = HelpRegisterALink("Beta Keyword");
  // Context 255 is index 254, still a keyword, so it gives b.html.
  EXPECT_NE(HtmlHelpContext(255), 0);
  EXPECT_EQ(ShownPage(), "b.html") << "keyword 255";
  // 300 is above the limit and comes from the map's "300 a.html" line.
  EXPECT_NE(HtmlHelpContext(300), 0);
  EXPECT_EQ(ShownPage(), "a.html");
  EXPECT_NE(HtmlHelpContext(256), 0);
  EXPECT_EQ(ShownPage(), "c.html") << "context 256 from the map, though keyword 256 exists";
}

}  // namespace
