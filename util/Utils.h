// Unit Utils: the utility package's public interface. Every Corvane program and plug-in
// links libcv32utilcore (through libcv32util when it has windows) and so shares the one
// GlobalState. The toolkit-free half is util/utils_core.h; this header adds the window
// helpers, which need Qt.
#pragma once

#include "util/application.h"
#include "util/forms.h"
#include "util/utils_core.h"
