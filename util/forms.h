// Window and list helpers of the utility package (part of unit Utils; include "util/Utils.h"):
// saving and restoring a window's layout, clipboard and drag-and-drop for list boxes, the
// masked glyph copy, the message box tied to a help topic, list-view tool tips, the file
// dialogs and the seam that shows modal forms. None of them throws unless it says so; a null
// widget is ignored. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/cv32util_export.h"
#include "util/dialogs.h"
#include "util/window_fit.h"

class QAbstractItemView;
class QDialog;
class QImage;
class QListWidget;
class QObject;
class QPixmap;
class QRect;
class QSettings;
class QSize;
class QWidget;

namespace Utils {

// ---- Window layout ------------------------------------------------------------------------
//
// A layout is stored under the caller's prefix as <prefix>Left, Top, Width, Height, State,
// Visible and Caption, written in that order. Left/Top are the position of the window's
// frame (QWidget::pos()), Width/Height the size of the window inside its frame
// (QWidget::size()), so that restoring a saved layout puts the window back exactly. A
// maximised window is saved with its normal placement, so that it returns there when the
// user restores it. State is 0 normal, 1 minimised, 2 maximised (full screen counts as
// maximised); Visible is 0 or 1; Caption is the window title. Width and Height are written
// and read only for a window with a sizeable border (see HasSizeableBorder).

// Writes the layout of `form` to the per-user registry key GlobalState->GetUserRegistryPath()
// + "\" + subKey: integers as REG_DWORD, the caption as REG_SZ.
CV32UTIL_EXPORT void SaveFormToRegistry(QWidget* form, const std::string& subKey, const std::string& prefix);
// Reads the layout back (each value defaults to the form's current one), pulls the position
// onto the work area with a margin of one title-bar button + 5 pixels, hides the form, then
// applies the state and caption. Returns the saved visibility (default: whether the form
// was visible); showing the form is left to the caller.
CV32UTIL_EXPORT bool RestoreFormFromRegistry(QWidget* form, const std::string& subKey, const std::string& prefix);
// The same with the keys of `section` of an INI file (inside any group the caller has
// opened on `ini`); the margin is two title-bar buttons. Writing the file to disk is left
// to QSettings (sync() or its destruction).
CV32UTIL_EXPORT void SaveFormToInifile(QSettings& ini, QWidget* form, const std::string& section,
                                       const std::string& prefix);
CV32UTIL_EXPORT bool RestoreFormFromInifile(QSettings& ini, QWidget* form, const std::string& section,
                                            const std::string& prefix);

// Where the values of one layout live: the registry, an INI section, the configuration tree.
// Reads answer `def` for a missing or unreadable value.
class CV32UTIL_EXPORT ILayoutStore {
public:
  virtual ~ILayoutStore();
  virtual int32_t ReadInteger(const std::string& name, int32_t def) = 0;
  virtual std::string ReadString(const std::string& name, const std::string& def) = 0;
  virtual void WriteInteger(const std::string& name, int32_t value) = 0;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
};

// What a store keeps of a layout and how a restored one is fitted, where the stores differ.
// The defaults are the registry's.
struct TLayoutRules {
  // Width and Height of every window, not only of one with a sizeable border.
  bool SizeOfEveryWindow = false;
  // The caption as <prefix>Caption (written last, applied last).
  bool Caption = true;
  // A restored position keeps this many title-bar buttons plus pixels on the work area.
  int MarginButtons = 1;
  int MarginPixels = 5;
  // A restored size applies only when both dimensions are positive, limited to the work area;
  // otherwise each non-negative dimension applies, limited to the largest window the desktop
  // allows. Either way only to a window with a sizeable border.
  bool WorkAreaSize = false;
  // Instead of the margin and size rules above: the whole window is brought onto the work
  // area (FitWindowToWorkArea, util/window_fit.h); a window that lies on it stays where it is.
  // The stored size applies only when both dimensions are positive.
  bool FitToWorkArea = false;
};

// The one implementation behind every layout function here and in the configuration tree:
// writes the layout of `form` (values named <prefix>Left, Top, Width, Height, State, Visible,
// Caption, as the rules say), and reads it back as RestoreFormFromRegistry describes.
CV32UTIL_EXPORT void SaveFormLayout(ILayoutStore& store, QWidget* form, const std::string& prefix,
                                    const TLayoutRules& rules);
// With FitToWorkArea and a `placed` list (the places of the windows restored before this one
// in the same restore), a window that fitting moved onto another's place is cascaded off it
// (PlaceWindowAmong, util/window_fit.h), and its place is added to the list. `moved`, when
// given, tells whether fitting put the window elsewhere than stored or at another size.
CV32UTIL_EXPORT bool RestoreFormLayout(ILayoutStore& store, QWidget* form, const std::string& prefix,
                                       const TLayoutRules& rules, std::vector<TWindowRect>* placed = nullptr,
                                       bool* moved = nullptr);

// True unless the window has a fixed border: its dynamic property "cvFixedBorder" is true,
// it carries Qt::MSWindowsFixedSizeDialogHint, or its minimum and maximum sizes are equal.
CV32UTIL_EXPORT bool HasSizeableBorder(const QWidget* form);
// The size of one title-bar button: the style's PM_TitleBarButtonSize wide and
// PM_TitleBarHeight high (at least 1 each), unless an override is set.
CV32UTIL_EXPORT QSize TitleBarButtonSize();
// Replaces the style's title-bar button size; an invalid size (QSize()) removes the override.
CV32UTIL_EXPORT void SetTitleBarButtonSizeOverride(QSize size);
// The work area a restored window is pulled onto: the available geometry of the screen the
// window is on (of the primary screen when `form` is null), unless an override is set. An
// empty rectangle (no screen at all) means no clamping. The right and bottom edges used for
// clamping are x + width and y + height.
CV32UTIL_EXPORT QRect DesktopWorkArea(const QWidget* form);
// Replaces the screen's work area; a null rectangle (QRect()) removes the override.
CV32UTIL_EXPORT void SetWorkAreaOverride(QRect area);
// What a saved layout records of a window: its frame position and inner size (for a
// maximised or full-screen window the normal ones, so that it returns there when the user
// restores it), and its state as 0 normal, 1 minimised, 2 maximised.
CV32UTIL_EXPORT QRect FormPlacement(const QWidget* form);
CV32UTIL_EXPORT int32_t FormStateNumber(const QWidget* form);

// ---- List boxes ---------------------------------------------------------------------------
//
// A list box is a QListWidget; it is multi-select when its selection mode is
// MultiSelection or ExtendedSelection.

// Drop handler for list boxes: does nothing unless both objects are QListWidgets. (x, y)
// is the drop point in the target's viewport coordinates. Within one list box the current
// item moves to the item at the point (to the end when there is none); between two, the
// source's selected items are copied in front of the item at the point (appended when
// there is none), each inserted at the same index, and deselected in the source.
CV32UTIL_EXPORT void LBDragDrop(QObject* target, QObject* source, int x, int y);
// Puts the items (only the selected ones when `selectedOnly`) on the clipboard, each
// followed by CR LF, using at most 65 000 bytes (UTF-8) for items; an item that does not
// fit is replaced by "Sorry, I've run out of space!" and copying stops. With `cut` the
// copied items are then deleted; items that did not fit stay in the box.
CV32UTIL_EXPORT void CopyFromListbox(QListWidget* box, bool selectedOnly, bool cut);
// Inserts the clipboard's lines (the first 65 500 bytes of its text, UTF-8) one by one at
// the current row (0 when there is none), so that they end up in reverse order. A line ends
// at CR, and an LF right after it is skipped; text after the last CR is not inserted. Does
// nothing when the clipboard holds no text.
CV32UTIL_EXPORT void PasteToListbox(QListWidget* box);

// Switches on item tool tips (Qt::ToolTipRole) for the view with a wake-up delay of 1 ms and
// a display time of 5000 ms: an event filter on the viewport asks for the tip 1 ms after the
// mouse comes to an item and shows it with that display time, whatever the application's
// tool-tip timing. Calling it again for the same view changes nothing.
CV32UTIL_EXPORT void EnableTooltipsForListView(QAbstractItemView* view);

// ---- Bitmaps ------------------------------------------------------------------------------

// Draws a glyph with transparency. `source` holds square cells side by side (cells = width /
// height, cell width = width / cells): the second cell is the mask, the first the image. The
// mask is ANDed onto dest's area (0, 0, cell width, height), then the image XORed onto it.
// With a single cell there is no mask and the image is copied as it is. dest keeps its size
// and format; nothing happens when either image is empty.
CV32UTIL_EXPORT void FixupBitmap(const QImage& source, QImage& dest);
CV32UTIL_EXPORT void FixupBitmap(const QPixmap& source, QPixmap& dest);

// ---- Dialogs ------------------------------------------------------------------------------

// Makes `helpTopic` the help system's temporary item (Htmlhelpapi::HelpSetTemporaryItem),
// then shows `text` in a message box through the dialog seam with help context -1, so that
// its Help button opens that topic. Returns the modal result of the button pressed.
CV32UTIL_EXPORT int MessageDlgEx(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                 const std::string& helpTopic);
// The same with the text formatted printf-style from `format` and the arguments after it.
CV32UTIL_EXPORT int MessageDlgEx(TMsgDlgType type, TMsgDlgButtons buttons, const std::string& helpTopic,
                                 const char* format, ...) __attribute__((format(printf, 4, 5)));

// The file dialogs, through the dialog seam, owned by the main window (GetMainForm()).
// `filter` is "description|pattern|description|pattern…" (its first 255 bytes; the list ends
// at the first empty field; several patterns are separated by ";"). `defaultExt` is added
// to a name typed without an extension. `fileName` (at most 300 bytes) is where the dialog
// starts; on success it receives the chosen name and the result is true. On cancel, or a
// chosen name longer than 300 bytes, it is left as it was and the result is false.
// Open: only an existing file can be chosen; `readOnly` receives the state of the dialog's
// "Open as read-only" check box (false when nothing was chosen).
CV32UTIL_EXPORT bool OpenFileDialog(QWidget* handle, const std::string& filter, const std::string& defaultExt,
                                    std::string& fileName, bool& readOnly);
// Save: choosing an existing file asks before replacing it; the dialog starts in
// `initialDir` unless `fileName` names a folder of its own.
CV32UTIL_EXPORT bool SaveFileDialog(QWidget* handle, const std::string& filter, const std::string& defaultExt,
                                    std::string& fileName, const std::string& initialDir);

// A file dialog filter "description|pattern|…" as Qt name filters "description (pattern …)",
// the list ending at the first empty field (what the file dialogs above show).
CV32UTIL_EXPORT std::vector<std::string> FileDialogNameFilters(const std::string& filter);

// Every modal form of the program and its plug-ins is shown through RunModalForm, so that a
// test can drive a form offscreen (clicks, key presses) instead of waiting on a real modal
// loop. Without a runner the form runs QDialog::exec; an installed runner gets the form and
// answers its result (QDialog::Accepted, QDialog::Rejected or a value given to done()). An
// empty runner restores exec. SetModalFormRunner answers the runner it replaces. The form
// belongs to the caller throughout; RunModalForm throws only what the runner throws.
using TModalFormRunner = std::function<int(QDialog& form)>;
CV32UTIL_EXPORT TModalFormRunner SetModalFormRunner(TModalFormRunner runner);
CV32UTIL_EXPORT int RunModalForm(QDialog& form);

// True: the file dialogs always use their extended form here.
CV32UTIL_EXPORT bool IsWin2K();

}  // namespace Utils
