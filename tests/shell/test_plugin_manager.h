// A module manager with the kernel's test plug-in (CV_TEST_PLUGIN) registered, for window
// tests of the main program that open projects of the plug-in's windows.
#pragma once

namespace Shell {
class TModuleMgr;
}

namespace CvTest {

// Made on the first call; lives as long as the process, as the program's does.
Shell::TModuleMgr* TestPluginModuleManager();

}  // namespace CvTest
