// Unit Htmlhelpapi: one way for the whole program to open its help.
//
// Help folder. The help of a help file "<dir>/NAME.EXT" (the application's is
// "$H/CV32.CHM"; "CV32.hlp" names the same help) is the folder "<dir>/name" — the base name
// in lower case, the extension dropped. It holds:
//   contents.html  the table of contents and the default page. The help window's contents
//                  tree is built from its lists: every list item is one entry, nested lists
//                  are sub-entries, and an item's first link is the page it opens.
//   index.html     the keyword index as a page, for reading in a web browser.
//   context.map    help context numbers to pages: one "<number> <page>" a line.
//   keywords.idx   the keyword (ALink) index: one "<keyword><TAB><page>" a line; keywords
//                  compare without regard to case; the first line of a keyword counts.
//   *.html, *.css  the pages.
// In both files blank lines and lines starting with "#" are ignored, and a page is a path
// relative to the folder, optionally with a "#fragment"; it must lie inside the help
// directory "<dir>" (so sibling help folders may be referred to as "../other/page.html").
//
// Viewer. The viewer is the in-program help window (one per process, reused). It is bound
// by InitHtmlHelp when the help folder exists and a QApplication runs. Without it every
// request falls back to opening "index.html" of the help folder in the desktop's web
// browser, as does DesperateHelp.
//
// Keywords. Numeric help contexts 1..N (N = registered keywords, at most 255) stand for the
// keyword registered N-th; context -1 stands for the temporary item. Other numbers go to
// the context map.
//
// Loading the library installs the dialog seam's help handler, so that a message box's
// Help button calls HtmlHelpContext with the box's help context. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "util/cv32util_export.h"

class QWidget;

namespace Htmlhelpapi {

// Viewer commands (`command` of HtmlHelp).
inline constexpr uint32_t HH_DISPLAY_TOPIC = 0;  // the page after "::" in `file`, else contents.html
inline constexpr uint32_t HH_DISPLAY_TOC = 1;    // contents tree and contents.html
inline constexpr uint32_t HH_DISPLAY_INDEX = 2;  // keyword index tab
inline constexpr uint32_t HH_HELP_CONTEXT = 15;  // `data`: the context number
inline constexpr uint32_t HH_CLOSE_ALL = 18;     // hides the help window
inline constexpr uint32_t HH_ALINK_LOOKUP = 19;  // `data`: an HH_AKLINK*

// Keyword look-up request for HH_ALINK_LOOKUP. pszKeywords holds one or more keywords
// separated by ";"; the first one found in keywords.idx is shown. When none is found:
// with fIndexOnFail the index is shown, positioned at the first keyword; otherwise, with
// pszMsgText, that text is shown in an error box (caption pszMsgTitle), and the result is 0.
// pszUrl and pszWindow are not used.
struct HH_AKLINK {
  int32_t cbStruct = 32;
  int32_t fReserved = 0;
  const char* pszKeywords = nullptr;
  const char* pszUrl = nullptr;
  const char* pszMsgText = nullptr;
  const char* pszMsgTitle = nullptr;
  const char* pszWindow = nullptr;
  int32_t fIndexOnFail = 0;
};

// Binds the viewer to the help folder of the application's help file
// (Utils::GetApplicationHelpFile): true when that folder exists and a QApplication runs.
// Once bound it stays bound for that help file; after the help file has changed, the next
// call binds to the new folder or unbinds.
CV32UTIL_EXPORT bool InitHtmlHelp();

// Runs one viewer command on `file` ("<help file>" or "<help file>::<page>", the page
// optionally starting with "/"). `data` is the context number for HH_HELP_CONTEXT and an
// HH_AKLINK* for HH_ALINK_LOOKUP. The help window is owned by `owner` (stays on top of it,
// closes with it) only while GlobalState->KeepHelpOnTop is set; otherwise it is a window of
// its own. Returns the help window's address as a non-zero value when it shows what was
// asked for, and 0 when it does not (unknown context, keyword or page; missing folder).
// Without a bound viewer opens index.html of the folder in the web browser and returns 0.
CV32UTIL_EXPORT intptr_t HtmlHelp(QWidget* owner, const char* file, uint32_t command, uintptr_t data);

// Shows the page of a help context, looking keywords up as described above. A keyword
// that the help does not know produces the error box "Topic "<keyword>" not found." and
// the contents; the result is that of the last viewer command.
CV32UTIL_EXPORT intptr_t HtmlHelpContext(int32_t context);
// HH_DISPLAY_TOPIC, HH_DISPLAY_TOC and HH_DISPLAY_INDEX on the application's help file,
// owned by the main window.
CV32UTIL_EXPORT intptr_t HtmlHelpShowHelp();
CV32UTIL_EXPORT intptr_t HtmlHelpShowContents();
CV32UTIL_EXPORT intptr_t HtmlHelpShowIndex();
// HH_DISPLAY_TOPIC on "<application help file>::<topic>".
CV32UTIL_EXPORT intptr_t HtmlHelpShowTopic(const std::string& topic);
// Does nothing; returns 0.
CV32UTIL_EXPORT intptr_t HtmlHelpShowALink(const std::string& keyword);

// Appends a keyword (duplicates allowed) and returns its list index; its help context is
// that index + 1.
CV32UTIL_EXPORT int32_t HelpRegisterALink(const std::string& keyword);
// The index of the first registered keyword equal to `keyword` without regard to ASCII
// case, or -1.
CV32UTIL_EXPORT int32_t HelpLookupALink(const std::string& keyword);
// Sets the keyword that help context -1 stands for.
CV32UTIL_EXPORT void HelpSetTemporaryItem(const std::string& keyword);

// Opens index.html of the application's help folder in the web browser, whether or not
// the viewer is bound.
CV32UTIL_EXPORT void DesperateHelp();

// The way pages reach the desktop's web browser: called with a URL ("file:///...", or
// the address of an outside link in a page); returns whether the browser was asked. The
// default uses QDesktopServices::openUrl. Installing an empty function restores the
// default; returns the function it replaces.
using TOpenUrlFunction = std::function<bool(const std::string& url)>;
CV32UTIL_EXPORT TOpenUrlFunction SetOpenUrlFunction(TOpenUrlFunction function);

}  // namespace Htmlhelpapi
