// A plug-in whose RegisterParent registers the plug-in and its class, then answers E_FAIL.
#define CV_TEST_GUID "{11111111-2222-3333-4444-555555555504}"
#define CV_TEST_CLASS "TInitFailWindow"
#define CV_TEST_RESULT E_FAIL
#include "tests/shell/packages/common/test_package.h"
