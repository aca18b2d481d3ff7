// The toolkit-free core of the kernel: messages, ports, queues and the idle dispatcher, GUIDs,
// the plug-in interfaces, TCVPluginModule and the window options. Including this header gives
// all of it; the project model has its own header (project_model.h).
#pragma once

#include "host/kernel/core/guid.h"
#include "host/kernel/core/interfaces.h"
#include "host/kernel/core/message.h"
#include "host/kernel/core/message_port.h"
#include "host/kernel/core/message_queue.h"
#include "host/kernel/core/plugin_module.h"
#include "host/kernel/core/window_options.h"
