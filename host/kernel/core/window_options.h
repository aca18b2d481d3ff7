// The option set of a plug-in window (TPluginWindow::SetOptions). Toolkit-free, so that the
// project model (project_model.h) can decide storage and wiring by it.
#pragma once

#include <cstdint>

#include "util/Sets.h"

// Options of a plug-in window (TPluginWindow::SetOptions). A window's constructor adds the ones
// its kind needs to GetOptions() and hands the result to SetOptions.
enum TPluginWindowOption {
  // 0: not stored with the project. SaveProject skips the window (and its connections); it
  // lives until it is closed or the project closes. For tools and dialogs whose settings are
  // not part of a project.
  pwoNotStored,
  // 1: one instance per project. Choosing the window's class again in the View menu brings the
  // existing window to the front instead of adding a second one. For windows that own a
  // resource, such as the board link holding the serial line.
  pwoSingleInstance,
  // 2: help by class. The window's help requests (F1, InvokeHelp with a help context) show the
  // page of its class's help keyword (GetPluginClassPath) instead of a numeric help context.
  pwoClassHelp,
  // 3: no default wiring. The window's ports are never connected by kind, neither when it is
  // added to a project nor when other windows are; the user wires it in the project manager.
  pwoNoDefaultWiring,
  // 4: no menu entries. The View and Window menus list no entry for the window; its plug-in
  // shows and hides it itself.
  pwoNoMenuEntry,
  // 5: a dialog. Shown application-modal, it frees itself when closed (and so leaves the
  // project), and the View and Window menus list no entry for it.
  pwoDialog,
};
using TPluginWindowOptions = Utils::TSet<TPluginWindowOption>;
// The mask of all defined options (ordinals 0 to 5); other bits are dropped by SetOptions.
inline constexpr uint32_t kPluginWindowOptionMask = 0x3F;
