// A plug-in reporting interface version 0x00010001; it still registers its window class after
// the main program refused it.
#define CV_TEST_GUID "{11111111-2222-3333-4444-555555555503}"
#define CV_TEST_CLASS "TOldVersionWindow"
#define CV_TEST_VERSION 0x00010001
#include "tests/shell/packages/common/test_package.h"
