// The kernel package cv32krnl: the toolkit-free core (messages, ports, queues, GUIDs, plug-in
// interfaces) and its Qt part — plug-in windows, the window-class registry, the idle dispatch
// of messages, and the menu and project managers. Including this header gives all of it.
#pragma once

#include "host/kernel/core/Cvkernelcore.h"
#include "host/kernel/menu_manager.h"
#include "host/kernel/message_dispatch.h"
#include "host/kernel/plugin_window.h"
#include "host/kernel/project_manager.h"
#include "host/kernel/window_classes.h"
