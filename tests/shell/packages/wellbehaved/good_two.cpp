// A well-behaved plug-in (the second of two).
#define CV_TEST_GUID "{11111111-2222-3333-4444-555555555502}"
#define CV_TEST_CLASS "TGoodTwoWindow"
#include "tests/shell/packages/common/test_package.h"
