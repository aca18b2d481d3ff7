// Unit Cvmcpic_base: module settings and their registry round trip, the board message layout,
// the register image mapping, ExtractBuffer and the base window's ports.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstring>
#include <vector>

#include "host/tree/Cv_tree.h"
#include "plugins/mcpic/Cvmcpic.h"
#include "plugins/mcpic/Cvmcpic_base.h"
#include "tests/support/qt_application.h"
#include "tests/support/test_environment.h"
#include "util/Utils.h"

using namespace Cvmcpic_base;

namespace {

using CvTest::EnsureApplication;

// Module() dereferences the global mcpicModule, which exists only between the suite's Initialize
// and Finalize, so every test here shares one module and sets each field it later checks.
class TModuleTest : public CvTest::TTempEnvironment {
protected:
  static void SetUpTestSuite() { Cvmcpic::Initialize(); }
  static void TearDownTestSuite() { Cvmcpic::Finalize(); }
  TmcpicModule& Module() { return *mcpicModule; }
};

TEST_F(TModuleTest, RestoreDefaultsSetsBoardSettingsButKeepsCanInitExit) {
  // Both CanInitExit values are tried to show that RestoreDefaults resets clock (25000000), baud
  // rate exponent (10), port (0) and AvoidInitialization (false) but hands CanInitExit back
  // unchanged.
  for (const bool canInitExit : {false, true}) {
    SCOPED_TRACE(canInitExit ? "CanInitExit true" : "CanInitExit false");
    Module().SetClockFrequency(1);
    Module().SetSerialBaudRateExp(3);
    Module().SetPort(5);
    Module().SetAvoidInitialization(true);
    Module().SetCanInitExit(canInitExit);
    EXPECT_TRUE(Module().RestoreDefaults());
    EXPECT_EQ(Module().GetClockFrequency(), 25000000u);
    EXPECT_EQ(Module().GetSerialBaudRateExp(), 10u);
    EXPECT_EQ(Module().GetPort(), 0u);
    EXPECT_FALSE(Module().GetAvoidInitialization());
    EXPECT_EQ(Module().GetCanInitExit(), canInitExit);
  }
}

// An empty tree resets only clock and port to their defaults; the baud rate exponent 7 and
// AvoidInitialization true set just before survive the restore.
TEST_F(TModuleTest, RestoreStateWithEmptyRegistryGivesDefaultsAndLeavesBaudRate) {
  Module().SetClockFrequency(1234);
  Module().SetPort(4);
  Module().SetSerialBaudRateExp(7);
  Module().SetAvoidInitialization(true);
  Cv_tree::TRegistryTree tree;
  EXPECT_TRUE(Module().RestoreState(tree, "/Root/Config/Plugin/x"));
  EXPECT_EQ(Module().GetClockFrequency(), 25000000u);
  EXPECT_EQ(Module().GetPort(), 0u);
  EXPECT_EQ(Module().GetSerialBaudRateExp(), 7u);
  EXPECT_TRUE(Module().GetAvoidInitialization());
}

// SaveAppState writes only clock and port to the application registry under the plug-in's GUID
// key, so a later restore finds them there while the baud rate stays whatever was set last.
TEST_F(TModuleTest, SaveAppStateRoundTripsClockAndPortOnly) {
  Module().SetClockFrequency(16000000);
  Module().SetPort(2);
  Module().SetSerialBaudRateExp(8);
  EXPECT_TRUE(Module().SaveAppState());
  // Stored where other programs of the installation look for them.
  EXPECT_EQ(Utils::GetAppRegistryInteger("Plugin\\{96E2AC87-F99E-4D92-958F-64343734E004}", "ClockFreq", -1), 16000000);
  EXPECT_EQ(Utils::GetAppRegistryInteger("Plugin\\{96E2AC87-F99E-4D92-958F-64343734E004}", "PortAddress", -1), 2);

  Module().RestoreDefaults();
  Module().SetSerialBaudRateExp(3);
  Cv_tree::TRegistryTree tree;
  // The tree is empty and the path is empty, so the 16000000 and 2 read back can only come from
  // the application registry written by SaveAppState.
  Module().RestoreState(tree, {});
  EXPECT_EQ(Module().GetClockFrequency(), 16000000u);
  EXPECT_EQ(Module().GetPort(), 2u);
  EXPECT_EQ(Module().GetSerialBaudRateExp(), 3u) << "the baud rate is not an application setting";
}

// GetPlugin hands out the module as an ICVPlugin with a reference that the final Release gives
// back; RestoreDefaults through the interface acts on the same module object.
TEST_F(TModuleTest, PluginInterfaceForwardsToTheModule) {
  ICVPlugin* plugin = nullptr;
  Cvmcpic::GetPlugin(&plugin);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->GetPluginGUID(), kMCPicPluginGuid);
  EXPECT_EQ(plugin->GetInterfaceVersion(), 0x10000u);
  Module().SetPort(3);
  Module().SetCanInitExit(true);
  EXPECT_TRUE(plugin->RestoreDefaults());  // through the ICVPlugin slot
  EXPECT_EQ(Module().GetPort(), 0u);
  EXPECT_TRUE(Module().GetCanInitExit());
  plugin->Release();
}

// ---- Message layout -------------------------------------------------------------------------

// The bytes of the payload (MsgType, then the union) of a message.
std::vector<uint8_t> Payload(const TMCPicDataMsg& msg) {
  // Casting to the TMCPicDataFields base skips the message header, so the bytes start at MsgType
  // and span exactly the field block.
  const auto* fields = static_cast<const TMCPicDataFields*>(&msg);
  const auto* bytes = reinterpret_cast<const uint8_t*>(fields);
  return std::vector<uint8_t>(bytes, bytes + sizeof(TMCPicDataFields));
}

TEST(TMCPicDataMsg, NewMessageIsAllZero) {
  const int64_t live = TKFMessage::LiveCount();
  // Fill the heap block first so that a constructor that skips zeroing shows.
  void* dirty = ::operator new(sizeof(TMCPicDataMsg));
  // The block is filled with 0xA5 and freed before Create, so if the allocator reuses it, any byte
  // the constructor leaves unzeroed shows as 0xA5.
  std::memset(dirty, 0xA5, sizeof(TMCPicDataMsg));
  ::operator delete(dirty);
  TMCPicDataMsg* msg = TMCPicDataMsg::Create();
  for (uint8_t b : Payload(*msg)) ASSERT_EQ(b, 0);
  EXPECT_EQ(msg->RefCount(), 1);
  msg->Release();
  // An equal live count shows that Release at reference count 1 freed the message.
  EXPECT_EQ(TKFMessage::LiveCount(), live);
}

// Each union layout is written through its named fields and read back through Data or the raw
// payload to pin the byte offsets they share.
TEST(TMCPicDataMsg, LayoutsOverlapAtTheirOffsets) {
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpInitComPort);
  msg->Port = 2;
  msg->BaudRateExp = 10;
  EXPECT_EQ(msg->MsgType, mcpInitComPort);
  // Payload byte 0 is MsgType, and mcpInitComPort is stored there as 12.
  EXPECT_EQ(Payload(*msg)[0], 12);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(msg->Data[i], 0) << "Data[" << i << "]";
  // BaudRateExp 10 occupies Data[3..6] and Port 2 occupies Data[7..10], each least significant
  // byte first.
  const uint8_t serial[] = {10, 0, 0, 0, 2, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(msg->Data[3 + i], serial[i]) << "Data[" << 3 + i << "]";
  // Every other byte of Data stays zero, so the serial layout writes nothing beyond Data[10].
  for (int i = 11; i < kRegisterImageSize; ++i) ASSERT_EQ(msg->Data[i], 0) << "Data[" << i << "]";
  msg->Release();

  msg = TMCPicDataMsg::Create(mcpReadBuffer);
  msg->Address = 0x11223344;
  msg->Buffer[15] = 0x5A;
  EXPECT_EQ(msg->Data[15], 0x5A);
  const uint8_t address[] = {0x44, 0x33, 0x22, 0x11};
  // Address 0x11223344 lies least significant byte first in Data[19..22]; the zero check on
  // Data[16..18] and Data[23] shows its neighbours stay untouched.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(msg->Data[19 + i], address[i]) << "Data[" << 19 + i << "]";
  EXPECT_EQ(msg->Data[16] | msg->Data[17] | msg->Data[18] | msg->Data[23], 0);
  msg->Release();

  msg = TMCPicDataMsg::Create(mcpWriteAllRegisters);
  msg->Mask.Include(0);
  msg->Mask.Include(127);
  // The mask has bits 0 to 127, so including 128 leaves every byte unchanged.
  msg->Mask.Include(128);  // outside: ignored
  for (int i = 0; i < kRegisterImageSize; ++i) ASSERT_EQ(msg->Data[i], 0) << "the mask lies after Data";
  EXPECT_TRUE(msg->Mask.Contains(0));
  EXPECT_TRUE(msg->Mask.Contains(127));
  EXPECT_FALSE(msg->Mask.Contains(1));
  EXPECT_FALSE(msg->Mask.Contains(128));
  // The mask starts at payload byte 129: bit 0 gives 0x01 there, and bit 127 is bit 7 of mask byte
  // 15, which is payload byte 144 with value 0x80.
  EXPECT_EQ(Payload(*msg)[129], 0x01);
  EXPECT_EQ(Payload(*msg)[144], 0x80);
  msg->Release();
}

// As<T> gives the same pointer back for the message's own class and nullptr for an unrelated
// message class, even through a const base pointer.
TEST(TMCPicDataMsg, IsRecognisedThroughTheKernelBase) {
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpBusOn);
  const TKFMessage* base = msg;
  EXPECT_EQ(base->As<TMCPicDataMsg>(), msg);
  EXPECT_EQ(base->As<TKFCanMessage>(), nullptr);
  EXPECT_EQ(base->ClassName(), "TMCPicDataMsg");
  msg->Release();
}

// ---- Register image -------------------------------------------------------------------------

TEST(RegisterImage, IndexAndAddressMapBothWays) {
  // Indices 0 to 118 map to the same address; from index 119 on the address is index plus 44, so
  // 119 gives 163 and 127 gives 171.
  const struct {
    int32_t index;
    int32_t address;
  } pairs[] = {{0, 0}, {110, 110}, {116, 116}, {118, 118}, {119, 163}, {120, 164}, {121, 165}, {127, 171}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.index);
    EXPECT_EQ(ImageIndexToAddress(p.index), p.address);
    EXPECT_EQ(AddressToImageIndex(p.address), p.index);
  }
  for (int32_t index : {-1, 128, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(ImageIndexToAddress(index), std::nullopt);
  }
  // Addresses 119 to 162 fall in the gap of the mapping, and 172 lies past its end, so no index
  // answers them.
  for (int32_t address : {-1, 119, 140, 162, 172, 255}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(AddressToImageIndex(address), std::nullopt);
  }
}

TEST(RegisterImage, ExtractBufferCopiesInsideAndRefusesOutside) {
  TRegisterImage image;
  // With image[i] equal to i, a correct copy puts offset+i into dest[i], e.g. offset 32 gives 32
  // to 47.
  for (int i = 0; i < kRegisterImageSize; ++i) image[i] = static_cast<uint8_t>(i);
  const struct {
    const char* name;
    int32_t offset;
    bool ok;
  } cases[] = {{"first block", 0, true},   {"buffer 0", 32, true},   {"last whole block", 112, true},
               {"past the end", 113, false}, {"negative", -1, false}, {"far out", 1 << 30, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<uint8_t, kRegisterBufferSize> dest;
    // A refused call must leave dest fully untouched, which the 0xEE fill makes visible byte by
    // byte.
    dest.fill(0xEE);
    EXPECT_EQ(ExtractBuffer(c.offset, image, dest), c.ok);
    for (int i = 0; i < kRegisterBufferSize; ++i)
      EXPECT_EQ(dest[i], c.ok ? static_cast<uint8_t>(c.offset + i) : 0xEE) << "byte " << i;
  }
}

// ---- Base window ----------------------------------------------------------------------------

TEST(TMCPicBaseWindow, PortsBeyondZeroAreReportedAndAbsent) {
  EnsureApplication();
  // The kernel installs its own reporter (a message box) with the first window; ours goes on top.
  InstallMessageDispatch();
  std::vector<int32_t> reported;
  // The recording reporter collects each bad index in call order; the previous one is kept and
  // reinstated once the window is gone.
  auto previous = SetNoSuchPortReporter([&](int32_t index, const std::string&) { reported.push_back(index); });
  {
    TMCPicBaseWindow window(nullptr);
    EXPECT_EQ(window.GetInportCount(), 1);
    EXPECT_EQ(window.GetOutportCount(), 1);
    ASSERT_NE(window.GetInports(0), nullptr);
    ASSERT_NE(window.GetOutports(0), nullptr);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(window.GetInports(0)->Owner(), &window);
    EXPECT_EQ(window.GetInports(0)->Flags(), 0);
    // Index 0 reports nothing, while the calls with 1, 1 and -1 are each reported once, in that
    // order.
    EXPECT_EQ(window.GetInports(1), nullptr);
    EXPECT_EQ(window.GetOutports(1), nullptr);
    EXPECT_EQ(window.GetInports(-1), nullptr);
    EXPECT_EQ(reported, (std::vector<int32_t>{1, 1, -1}));
  }
  SetNoSuchPortReporter(previous);
}

// Posting adds the in-port's own reference to the message; the handler run by
// DispatchPendingQueues gives that reference back, and the test releases the last one.
TEST(TMCPicBaseWindow, InPortHandsMessagesToMsgHandlerWhichReleasesThem) {
  EnsureApplication();
  const int64_t live = TKFMessage::LiveCount();
  {
    TMCPicBaseWindow sender(nullptr), receiver(nullptr);
    ASSERT_TRUE(sender.GetOutports(0)->Connect(receiver.GetInports(0)));
    TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpReadAllRegisters);
    sender.GetOutports(0)->PostMessage(msg);
    // PostMessage only queues the message, so the handler has not run yet and both references are
    // still held.
    EXPECT_EQ(msg->RefCount(), 2);
    DispatchPendingQueues();
    EXPECT_EQ(msg->RefCount(), 1) << "the handler releases its reference exactly once";
    msg->Release();
  }
  EXPECT_EQ(TKFMessage::LiveCount(), live);
}

// Two windows read and write the same module settings, so values set through a show up through b
// and through mcpicModule itself.
TEST(TMCPicBaseWindow, AccessorsShareTheModuleSettings) {
  EnsureApplication();
  // This test has no suite fixture, so it creates the module itself and frees it with the Finalize
  // at the end.
  Cvmcpic::Initialize();
  {
    TMCPicBaseWindow a(nullptr), b(nullptr);
    a.SetClockFrequency(20000000);
    a.SetSerialBaudRateExp(9);
    a.SetPort(1);
    a.SetAvoidInitialization(true);
    a.SetCanInitExit(true);
    EXPECT_EQ(b.GetClockFrequency(), 20000000u);
    EXPECT_EQ(b.GetSerialBaudRateExp(), 9u);
    EXPECT_EQ(b.GetPort(), 1u);
    EXPECT_TRUE(b.GetAvoidInitialization());
    EXPECT_TRUE(b.GetCanInitExit());
    EXPECT_EQ(mcpicModule->GetPort(), 1u);
  }
  Cvmcpic::Finalize();
}

}  // namespace
