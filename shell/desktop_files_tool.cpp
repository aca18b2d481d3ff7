// cvdesktopfiles: writes the installed tree's desktop files, so that the install rules carry
// exactly the texts the per-user installation writes. Used by the install rules only.
//   cvdesktopfiles SHARE PROGRAM ICON
// writes SHARE/applications/<desktop entry> starting PROGRAM, SHARE/mime/packages/<MIME
// package>, SHARE/icons/hicolor/scalable/apps/<icon name>.svg, a copy of the SVG file ICON,
// and SHARE/dbus-1/services/<activation file>, which starts PROGRAM for automation calls.
// Prints each file written; exit code 1 when one cannot be written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/desktop_files.h"

namespace {

bool Write(const std::filesystem::path& file, const std::string& text) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "cvdesktopfiles: cannot write %s\n", file.c_str());
    return false;
  }
  std::printf("-- Installing: %s\n", file.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: cvdesktopfiles SHARE PROGRAM ICON\n", stderr);
    return 2;
  }
  const std::filesystem::path share = argv[1];
  std::ifstream iconFile(argv[3], std::ios::binary);
  const std::string icon{std::istreambuf_iterator<char>(iconFile), std::istreambuf_iterator<char>()};
  if (!iconFile || icon.empty()) {
    std::fprintf(stderr, "cvdesktopfiles: cannot read %s\n", argv[3]);
    return 1;
  }
  std::string service;
  if (!Install::ServiceFileText(argv[2], service)) {
    std::fprintf(stderr, "cvdesktopfiles: no activation file can start %s\n", argv[2]);
    return 1;
  }
  const bool written =
      Write(share / "applications" / Install::kDesktopFileName, Install::DesktopEntryText(argv[2], Install::kIconName)) &&
      Write(share / "mime/packages" / Install::kMimePackageName, Install::MimePackageText()) &&
      Write(share / "icons/hicolor/scalable/apps" / (std::string(Install::kIconName) + ".svg"), icon) &&
      Write(share / "dbus-1/services" / Install::kServiceFileName, service);
  return written ? 0 : 1;
}
