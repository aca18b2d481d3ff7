// A well-behaved plug-in (the first of two).
#define CV_TEST_GUID "{11111111-2222-3333-4444-555555555501}"
#define CV_TEST_CLASS "TGoodOneWindow"
#include "tests/shell/packages/common/test_package.h"
