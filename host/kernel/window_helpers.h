// Small helpers shared by the kernel's window code (not part of the kernel's interface).
#pragma once

#include <string>

class TPluginWindow;

// The file name of a package path without folder and extension: "/opt/x/cvmcpic.bpl" ->
// "cvmcpic".
std::string PackageBaseName(const std::string& package);

// Shows the window (restoring it when minimised) and brings it to the front.
void BringToFront(TPluginWindow* window);
