// The record each of our packages exports about itself: its file version, flags, description
// and the units it contains. The package information window reads it from every module of the
// process that exports it; other modules show "No version information".
//
// A package defines it once, in one source file:
//
//   static const TCvPackageUnit kUnits[] = {{"Cvmcpic", kCvPackageUnit}, {"Cvmcpic_base", 0}};
//   CV_PACKAGE_INFO(4, 0, 0, 1, kCvRunOnly, "Evaluation board plug-in", kUnits);
//
// The record is plain data behind an exported function of that name (kCvPackageInfoSymbol),
// looked up with dlsym on the module's handle; each module has its own, so a function (not a
// data symbol of one name in every library) keeps the records apart.
#pragma once

#include <cstddef>
#include <cstdint>

// Unit flags.
inline constexpr uint32_t kCvMainUnit = 1;
inline constexpr uint32_t kCvPackageUnit = 2;
inline constexpr uint32_t kCvWeakUnit = 4;
// Package flags.
inline constexpr uint32_t kCvDesignOnly = 2;
inline constexpr uint32_t kCvRunOnly = 4;

struct TCvPackageUnit {
  const char* Name;
  uint32_t Flags;
};

struct TCvPackageInfo {
  uint32_t Size;            // sizeof(TCvPackageInfo) of the writer; readers check it
  uint16_t FileVersion[4];  // major, minor, release, build
  uint32_t Flags;           // kCvDesignOnly, kCvRunOnly
  const char* Description;  // may be null or empty: no description
  const TCvPackageUnit* Units;
  uint32_t UnitCount;
};

inline constexpr const char* kCvPackageInfoSymbol = "CvPackageInfo";
using TCvPackageInfoFunction = const TCvPackageInfo* (*)();

#define CV_PACKAGE_INFO(major, minor, release, build, flags, description, units)                   \
  extern "C" __attribute__((visibility("default"))) const TCvPackageInfo* CvPackageInfo();         \
  extern "C" __attribute__((visibility("default"))) const TCvPackageInfo* CvPackageInfo() {        \
    static const TCvPackageInfo record = {sizeof(TCvPackageInfo), {major, minor, release, build},  \
                                          flags, description, units,                               \
                                          static_cast<uint32_t>(sizeof(units) / sizeof(units[0]))}; \
    return &record;                                                                                 \
  }
