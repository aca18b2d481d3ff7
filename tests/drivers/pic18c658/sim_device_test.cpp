// The device name "sim[:options]": which names are the in-process board, and what each option
// string sets or why it is refused, in the C locale and in one that writes 0,5 for a half.
#include "drivers/pic18c658/sim_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/test_environment.h"

using BoardSim::TTrafficEntry;
using Pic18Driver::TSimOptions;

namespace {

// What a device name gives: whether it is the in-process board, and then its options or the
// error text when they are refused.
struct TParsed {
  bool IsSim = false;
  bool Ok = false;
  TSimOptions Options;
  std::string Error;
};

// Names that are not the in-process board stop here with Ok false; for the rest, everything after
// the first colon goes to ParseSimOptions.
TParsed Parse(const std::string& device) {
  TParsed p;
  p.IsSim = Pic18Driver::IsSimDevice(device);
  if (!p.IsSim) return p;
  const size_t colon = device.find(':');
  // Without a colon the parser is not called, so a plain "sim" is accepted with
  // default-constructed options.
  p.Ok = colon == std::string::npos || Pic18Driver::ParseSimOptions(device.substr(colon + 1), p.Options, p.Error);
  return p;
}

class SimDeviceTest : public CvTest::TTempEnvironment {};

TEST_F(SimDeviceTest, OptionStringsAndWhatTheySet) {
  // Builds the entry a spec such as 123:8:10 should give: hex id 0x123, length 8 and a period of
  // 10 ms, with a trailing x on the id marking it extended.
  const auto entry = [](uint32_t id, bool extended, uint8_t dlc, int64_t ms) {
    return TTrafficEntry{id, extended, dlc, std::chrono::milliseconds(ms)};
  };
  // traffic= takes the rest of the string as its spec, commas included, so other options may come
  // before it but not after; that is why "traffic=123:8:10,timing" is refused and the error names
  // "timing".
  const struct {
    const char* name;
    std::string device;
    bool isSim, ok;
    std::string errorNames;  // a piece of the error text, for refused options
    // Null where only acceptance and traffic are checked.
    void (*check)(const TSimOptions&);
    std::vector<TTrafficEntry> traffic;
  } cases[] = {
      {"plain: a silent partner, 38400 bit/s", "sim", true, true, "",
       [](const TSimOptions& o) {
         // These are the defaults: demonstration nodes present, line timing off and a line rate of
         // 38400 bit/s.
         EXPECT_FALSE(o.Alone);
         EXPECT_EQ(o.Nodes, BoardSim::ENodeSet::Demo);
         EXPECT_FALSE(o.Server.LineTiming);
         EXPECT_EQ(o.Server.LineRate, 38400u);
       },
       {}},
      {"empty option list", "sim:", true, true, "", nullptr, {}},
      {"alone: no demonstration nodes either", "sim:alone", true, true, "",
       [](const TSimOptions& o) {
         // Alone also removes the nodes, which is why naming nodes together with alone is refused
         // further down.
         EXPECT_TRUE(o.Alone);
         EXPECT_EQ(o.Nodes, BoardSim::ENodeSet::None);
       },
       {}},
      {"no demonstration nodes, with traffic after", "sim:nodes=none,traffic=123:8:10", true, true, "",
       [](const TSimOptions& o) { EXPECT_EQ(o.Nodes, BoardSim::ENodeSet::None); }, {entry(0x123, false, 8, 10)}},
      {"demonstration nodes named", "sim:nodes=demo", true, true, "",
       [](const TSimOptions& o) { EXPECT_EQ(o.Nodes, BoardSim::ENodeSet::Demo); }, {}},
      {"every line option, empty items skipped", "sim:timing,,baud=115200,seed=7,maxbaud=57600,mute,ratecheck,",
       true, true, "",
       [](const TSimOptions& o) {
         // Empty items between commas or after the last one are skipped without an error.
         EXPECT_TRUE(o.Server.LineTiming);
         EXPECT_EQ(o.Server.LineRate, 115200u);
         EXPECT_EQ(o.Server.Seed, 7u);
         EXPECT_EQ(o.Server.MaxLineRate, 57600u);
         EXPECT_TRUE(o.Server.Mute);
         EXPECT_TRUE(o.RateCheck);
       },
       {}},
      {"rates in C notation", "sim:noise=0.25,drop=1e-3", true, true, "",
       [](const TSimOptions& o) {
         // 1e-3 shows that exponent form is read as well as plain decimals.
         EXPECT_DOUBLE_EQ(o.Server.NoiseRate, 0.25);
         EXPECT_DOUBLE_EQ(o.Server.DropRate, 0.001);
       },
       {}},
      {"one traffic entry", "sim:traffic=123:8:10", true, true, "", nullptr, {entry(0x123, false, 8, 10)}},
      {"traffic after options, its commas its own, extended id", "sim:timing,traffic=18FF0001x:8:100,7FF:0:1", true,
       true, "", [](const TSimOptions& o) { EXPECT_TRUE(o.Server.LineTiming); },
       {entry(0x18FF0001, true, 8, 100), entry(0x7FF, false, 0, 1)}},
      {"empty traffic: a silent node", "sim:traffic=", true, true, "", nullptr, {}},

      {"unknown option", "sim:bogus", true, false, "bogus", nullptr, {}},
      {"unknown node set", "sim:nodes=all", true, false, "nodes=all", nullptr, {}},
      {"alone with nodes", "sim:nodes=demo,alone", true, false, "exclude", nullptr, {}},
      {"names are case-sensitive", "sim:Timing", true, false, "Timing", nullptr, {}},
      {"flag with a value", "sim:timing=1", true, false, "timing=1", nullptr, {}},
      {"baud of zero", "sim:baud=0", true, false, "baud=0", nullptr, {}},
      {"baud without digits", "sim:baud=", true, false, "baud=", nullptr, {}},
      {"baud with trailing text", "sim:baud=9600x", true, false, "baud=9600x", nullptr, {}},
      {"negative seed", "sim:seed=-1", true, false, "seed=-1", nullptr, {}},
      {"seed beyond 32 bits", "sim:seed=4294967296", true, false, "seed=4294967296", nullptr, {}},
      {"rate above 1", "sim:noise=1.5", true, false, "noise=1.5", nullptr, {}},
      {"negative rate", "sim:drop=-0.1", true, false, "drop=-0.1", nullptr, {}},
      {"rate not a number", "sim:noise=nan", true, false, "noise=nan", nullptr, {}},
      {"standard id above 7FF", "sim:traffic=800:8:10", true, false, "7FF", nullptr, {}},
      {"extended id above 1FFFFFFF", "sim:traffic=20000000x:8:10", true, false, "1FFFFFFF", nullptr, {}},
      {"length above 8", "sim:traffic=123:9:10", true, false, "0 to 8", nullptr, {}},
      {"period of zero", "sim:traffic=123:8:0", true, false, "period", nullptr, {}},
      {"period above an hour", "sim:traffic=123:8:3600001", true, false, "period", nullptr, {}},
      {"traffic not last: the rest is its SPEC", "sim:traffic=123:8:10,timing", true, false, "\"timing\"", nullptr,
       {}},
      {"bad option before traffic", "sim:bogus,traffic=123:8:10", true, false, "bogus", nullptr, {}},

      {"another name", "simulator", false, false, "", nullptr, {}},
      {"a terminal", "/dev/ttyUSB0", false, false, "", nullptr, {}},
  };

  // Running the cases under both locales checks that rates such as noise=0.25 parse the same
  // whatever decimal separator the process locale uses.
  CvTest::InCAndCommaLocales(TempDir(), [&cases] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const TParsed p = Parse(c.device);
      EXPECT_EQ(p.IsSim, c.isSim);
      // Other device names only need to be told apart from the simulator.
      if (!c.isSim) continue;
      EXPECT_EQ(p.Ok, c.ok) << p.Error;
      if (!c.ok) {
        // The error text must contain the refused item or the rule it broke, such as "7FF" for a
        // standard id out of range.
        EXPECT_NE(p.Error.find(c.errorNames), std::string::npos) << p.Error;
        continue;
      }
      if (c.check != nullptr) c.check(p.Options);
      // Traffic is compared for every accepted case, so a case that lists none must parse to an
      // empty list.
      EXPECT_EQ(p.Options.Traffic, c.traffic);
    }
  });
}

}  // namespace
