/*
 * Tests the installer that writes registry keys for the program and its file classes, a desktop
 * entry and a MIME package under the data home, and an automation service file, along with the
 * code that removes all of these. DumpKey turns a whole hive into ordered text lines, so a single
 * comparison checks every key and value an operation left behind. The InstallTest fixture points
 * PATH at an empty temporary bin folder, so database tools run only when a test writes scripts
 * there. Scripted dialogs answer the confirmation and completion messages. Failure cases expect
 * Install::EInstallError and check that existing data is left as it was.
 */
#include "shell/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"
#include "util/Utils.h"

namespace {

using Registry::HKEY;

// Machine key the installer fills: the expected HKLM dump and the URL subkey used by the
// support-link tests are both built from it.
const std::string kApp = "Software\\TRELSO AB\\Corvane\\4.0";
// Each link value holds a caption and an address joined by a comma; ParseSupportLink splits it at
// the first comma.
const std::string kBase = "TRELSO AB on the Web,https://www.trelso.se/";
const std::string kProduct = "Corvane Product Information,https://www.trelso.se/corvane/";
const std::string kEMail = "Corvane E-Mail Support,https://www.trelso.se/corvane/support/";
const std::string kNoOpen =
    "This is a history file for Corvane. You have to open it from within the History Window in Corvane.";

// One line per key ("HKLM\path") and per value ("HKLM\path|name=sz:text" or "=dword:n"),
// keys depth-first in creation order, so that a comparison also checks what was created
// and in which order within a hive.
void DumpKey(HKEY key, const std::string& prefix, std::vector<std::string>& out) {
  // Values are enumerated by rising index until the call stops succeeding. The buffer sizes are
  // reset on every pass because the call writes the stored length into dataSize.
  for (uint32_t i = 0;; ++i) {
    char name[512];
    uint32_t nameSize = sizeof name;
    uint8_t data[1024];
    uint32_t dataSize = sizeof data;
    uint32_t type = 0;
    if (Registry::RegEnumValue(key, i, name, nameSize, &type, data, &dataSize) != Registry::ERROR_SUCCESS) break;
    std::string line = prefix + "|" + name + "=";
    // Text is shown only when it ends in a zero byte, and that terminator is dropped, so a stored
    // empty string prints as "sz:" with nothing after it.
    if (type == Registry::REG_SZ && dataSize > 0 && data[dataSize - 1] == 0) {
      line += "sz:" + std::string(reinterpret_cast<const char*>(data), dataSize - 1);
    } else if (type == Registry::REG_DWORD && dataSize == 4) {
      // The bytes are assembled little-endian: {21,0,0,0} gives dword:21. The top byte is widened
      // to uint32_t before the shift by 24, and the cast to int32_t makes 0xFFFFFFFF print as -1.
      line += "dword:" + std::to_string(static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                              static_cast<uint32_t>(data[3]) << 24));
    } else {
      // Any other type or size is printed as its type number and length, so an unexpected value
      // still makes a comparison fail in a readable way.
      line += "type " + std::to_string(type) + ", " + std::to_string(dataSize) + " bytes";
    }
    out.push_back(line);
  }
  // Subkeys are listed after the key's values, and each subkey's own line comes before its
  // contents, which gives a depth-first pre-order listing.
  for (uint32_t i = 0;; ++i) {
    char name[512];
    uint32_t nameSize = sizeof name;
    if (Registry::RegEnumKeyEx(key, i, name, nameSize) != Registry::ERROR_SUCCESS) break;
    const std::string child = prefix + "\\" + name;
    out.push_back(child);
    HKEY sub = 0;
    // A subkey that cannot be opened keeps its own line but contributes none of its contents.
    if (Registry::RegOpenKeyEx(key, name, Registry::KEY_READ, sub) == Registry::ERROR_SUCCESS) {
      DumpKey(sub, child, out);
      Registry::RegCloseKey(sub);
    }
  }
}

// The root gets no line of its own, so an empty hive yields an empty vector. ExpectNothingWritten
// relies on this.
std::vector<std::string> DumpHive(HKEY root, const std::string& label) {
  std::vector<std::string> out;
  DumpKey(root, label, out);
  return out;
}

// Complete HKLM dump expected after installing. The parent keys appear because the dump starts at
// the hive root. Mask 21 is binary 10101, which selects link indexes 0, 2 and 4 in the
// support-link tests.
std::vector<std::string> ExpectedMachineKeys() {
  const std::string a = "HKLM\\" + kApp;
  return {
      "HKLM\\Software",
      "HKLM\\Software\\TRELSO AB",
      "HKLM\\Software\\TRELSO AB\\Corvane",
      a,
      a + "\\Dirs",
      a + "\\Dirs|Templates=sz:",
      a + "\\Dirs|InfoFiles=sz:",
      a + "\\Dirs|Help=sz:",
      a + "\\Dirs|Macros=sz:",
      a + "\\Dirs|Plugin=sz:",
      a + "\\Modules",
      a + "\\Modules|Splash=sz:$E/wsplash.bpl",
      a + "\\Modules\\Exclude",
      a + "\\URL",
      a + "\\URL|Base=sz:" + kBase,
      a + "\\URL|Product=sz:" + kProduct,
      a + "\\URL|EMail=sz:" + kEMail,
      a + "\\URL|OEMBase=sz:" + kBase,
      a + "\\URL|OEMProduct=sz:" + kProduct,
      a + "\\URL|OEMEMail=sz:" + kEMail,
      a + "\\URL|Mask=dword:21",
  };
}

// Each extension key names a class. Each class gets an icon from the program with index 2, 3 or 4.
// Only the configuration and template classes get an open command, which quotes both the program
// path and %1. The history class has NoOpen instead.
std::vector<std::string> ExpectedClassKeys(const std::string& program) {
  const std::string open = "sz:\"" + program + "\" \"%1\"";
  return {
      "HKCR\\.cvc",
      "HKCR\\.cvc|=sz:TrelsoCorvaneConfig",
      "HKCR\\.cvt",
      "HKCR\\.cvt|=sz:TrelsoCorvaneTemplate",
      "HKCR\\.hst",
      "HKCR\\.hst|=sz:TrelsoCorvaneHistoryList",
      "HKCR\\TrelsoCorvaneConfig",
      "HKCR\\TrelsoCorvaneConfig|=sz:Corvane Configuration",
      "HKCR\\TrelsoCorvaneConfig\\DefaultIcon",
      "HKCR\\TrelsoCorvaneConfig\\DefaultIcon|=sz:" + program + ",2",
      "HKCR\\TrelsoCorvaneConfig\\Shell",
      "HKCR\\TrelsoCorvaneConfig\\Shell\\Open",
      "HKCR\\TrelsoCorvaneConfig\\Shell\\Open\\Command",
      "HKCR\\TrelsoCorvaneConfig\\Shell\\Open\\Command|=" + open,
      "HKCR\\TrelsoCorvaneTemplate",
      "HKCR\\TrelsoCorvaneTemplate|=sz:Corvane Template",
      "HKCR\\TrelsoCorvaneTemplate\\DefaultIcon",
      "HKCR\\TrelsoCorvaneTemplate\\DefaultIcon|=sz:" + program + ",3",
      "HKCR\\TrelsoCorvaneTemplate\\Shell",
      "HKCR\\TrelsoCorvaneTemplate\\Shell\\Open",
      "HKCR\\TrelsoCorvaneTemplate\\Shell\\Open\\Command",
      "HKCR\\TrelsoCorvaneTemplate\\Shell\\Open\\Command|=" + open,
      "HKCR\\TrelsoCorvaneHistoryList",
      "HKCR\\TrelsoCorvaneHistoryList|=sz:Corvane History List",
      "HKCR\\TrelsoCorvaneHistoryList|NoOpen=sz:" + kNoOpen,
      "HKCR\\TrelsoCorvaneHistoryList\\DefaultIcon",
      "HKCR\\TrelsoCorvaneHistoryList\\DefaultIcon|=sz:" + program + ",4",
  };
}

// stat also succeeds for directories, which ExpectNothingWritten uses to check that folders were
// not created.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Sets an environment variable for one test and restores it afterwards.
class TEnvGuard {
public:
  // The previous value is read before it is overwritten, so the destructor can put it back.
  TEnvGuard(const char* name, const std::string& value) : FName(name) {
    if (const char* old = std::getenv(name)) {
      FHad = true;
      FOld = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  // A variable that did not exist before is removed rather than set to an empty value.
  ~TEnvGuard() {
    if (FHad)
      ::setenv(FName, FOld.c_str(), 1);
    else
      ::unsetenv(FName);
  }
  // Copying is disabled so that only one destructor restores the variable.
  TEnvGuard(const TEnvGuard&) = delete;
  TEnvGuard& operator=(const TEnvGuard&) = delete;

private:
  // Only the pointer is kept, so the name must outlive the guard; every caller here passes a
  // string literal.
  const char* FName;
  std::string FOld;
  bool FHad = false;
};

// The shebang is prepended and the file is made executable. The ASSERT returns early from this
// void helper when chmod fails.
void WriteScript(const std::string& path, const std::string& body) {
  CvTest::WriteFileBytes(path, "#!/bin/sh\n" + body);
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

class InstallTest : public CvTest::TTempEnvironment {
protected:
  void SetUp() override {
    FBin = TempDir() + "/bin";
    // The bin folder must not exist yet; mkdir fails otherwise and stops the test.
    ASSERT_EQ(::mkdir(FBin.c_str(), 0755), 0);
    // The database tools of this machine stay out of the way unless a test puts its own
    // into this folder; the real ones are exercised by their own test.
    FPath = std::make_unique<TEnvGuard>("PATH", FBin);
  }

  // Each call dumps the hive again, so every comparison sees its current state.
  std::vector<std::string> Hkcr() const { return DumpHive(Registry::HKEY_CLASSES_ROOT, "HKCR"); }
  std::vector<std::string> Hkcu() const { return DumpHive(Registry::HKEY_CURRENT_USER, "HKCU"); }
  std::vector<std::string> Hklm() const { return DumpHive(Registry::HKEY_LOCAL_MACHINE, "HKLM"); }
  // PathsFollowTheDataHome checks that Install::DataHome returns this folder in the test
  // environment.
  std::string DataDir() const { return TempDir() + "/data"; }

  // Whole hives are compared, so an extra, missing or reordered key fails. The desktop entry is
  // checked against the text built for the running executable.
  void ExpectInstalled() {
    EXPECT_EQ(Hklm(), ExpectedMachineKeys());
    EXPECT_EQ(Hkcr(), ExpectedClassKeys(Glstate::ExecutablePath()));
    EXPECT_EQ(CvTest::ReadFileBytes(DataDir() + "/applications/se.trelso.Corvane.desktop"),
              Install::DesktopEntryText(Glstate::ExecutablePath()));
    EXPECT_EQ(CvTest::ReadFileBytes(DataDir() + "/mime/packages/se.trelso.Corvane.xml"), Install::MimePackageText());
  }

  // Checks that all three hives are empty and that neither data folder was created.
  void ExpectNothingWritten() {
    EXPECT_TRUE(Hklm().empty());
    EXPECT_TRUE(Hkcr().empty());
    EXPECT_TRUE(Hkcu().empty());
    EXPECT_FALSE(FileExists(DataDir() + "/applications"));
    EXPECT_FALSE(FileExists(DataDir() + "/mime"));
  }

  std::string FBin;
  std::unique_ptr<TEnvGuard> FPath;
};

TEST_F(InstallTest, PathsFollowTheDataHome) {
  // Without overrides, all three paths sit under the fixture's data folder.
  EXPECT_EQ(Install::DataHome(), DataDir());
  EXPECT_EQ(Install::DesktopEntryPath(), DataDir() + "/applications/se.trelso.Corvane.desktop");
  EXPECT_EQ(Install::MimePackagePath(), DataDir() + "/mime/packages/se.trelso.Corvane.xml");
  {
    // A relative XDG_DATA_HOME is ignored in favour of HOME. The trailing slash in HOME does not
    // produce a double slash: "/home/someone/" gives "/home/someone/.local/share".
    TEnvGuard relative("XDG_DATA_HOME", "relative/data");
    TEnvGuard home("HOME", "/home/someone/");
    EXPECT_EQ(Install::DataHome(), "/home/someone/.local/share");
  }
}

TEST_F(InstallTest, SilentInstallWritesEveryKeyAndFileAndAsksNothing) {
  CvTest::TScriptedDialogs dialogs;  // no answers: any question or message fails the test
  ASSERT_TRUE(Install::InstallProgram(true));
  ExpectInstalled();
  EXPECT_TRUE(Hkcu().empty());

  // A second installation overwrites every value and adds nothing.
  ASSERT_TRUE(Install::InstallProgram(true));
  ExpectInstalled();
  EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(InstallTest, ConfirmedInstallAsksThenReportsCompletion) {
  CvTest::TScriptedDialogs dialogs;
  // Two answers are queued: one for the confirmation and one for the completion message.
  dialogs.Answer(Utils::mrOk).Answer(Utils::mrOk);
  ASSERT_TRUE(Install::InstallProgram(false));
  ExpectInstalled();
  ASSERT_EQ(dialogs.Requests().size(), 2u);
  const auto& ask = dialogs.Requests()[0];
  EXPECT_EQ(ask.Text, "This will install Corvane on your computer.");
  EXPECT_EQ(ask.Type, Utils::mtInformation);
  EXPECT_EQ(ask.Buttons, (Utils::TMsgDlgButtons{Utils::mbOK, Utils::mbCancel}));
  const auto& done = dialogs.Requests()[1];
  EXPECT_EQ(done.Text, "Installation complete.");
  EXPECT_EQ(done.Type, Utils::mtInformation);
  EXPECT_EQ(done.Buttons, (Utils::TMsgDlgButtons{Utils::mbOK}));
}

TEST_F(InstallTest, AnythingButOkWritesOrRemovesNothing) {
  // Every answer other than mrOk aborts the install, including mrNone. Each pass shows only the
  // first message.
  for (int answer : {Utils::mrCancel, Utils::mrNone, Utils::mrYes, Utils::mrNo}) {
    SCOPED_TRACE(answer);
    CvTest::TScriptedDialogs dialogs;
    dialogs.Answer(answer);
    EXPECT_FALSE(Install::InstallProgram(false));
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"This will install Corvane on your computer."});
    ExpectNothingWritten();
  }

  // A silent install plus one user value make sure the refused removals below have something they
  // must leave in place.
  ASSERT_TRUE(Install::InstallProgram(true));
  Utils::SetUserRegistryString("Desktop", "Kept", "yes");
  const auto user = Hkcu();
  for (int answer : {Utils::mrCancel, Utils::mrNone, Utils::mrYes}) {
    SCOPED_TRACE(answer);
    CvTest::TScriptedDialogs dialogs;
    dialogs.Answer(answer);
    // A refused removal returns false after the single question and changes no hive.
    EXPECT_FALSE(Install::UninstallProgram(false));
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"This will remove Corvane's Registry entries."});
    ExpectInstalled();
    EXPECT_EQ(Hkcu(), user);
  }
}

TEST_F(InstallTest, UninstallRemovesExactlyOurKeysTheUserTreeAndTheDesktopFiles) {
  // Neighbours in every hive that removal must leave alone.
  Utils::SetRegistryString(Registry::HKEY_CLASSES_ROOT, ".txt", "", "txtfile");
  Utils::SetRegistryString(Registry::HKEY_LOCAL_MACHINE, "Software\\TRELSO AB\\Corvane\\3.5", "Old", "kept");
  Utils::SetRegistryString(Registry::HKEY_CURRENT_USER, "Software\\Other", "Name", "kept");
  CvTest::WriteFileBytes(TempDir() + "/neighbour.desktop", "x");
  ASSERT_TRUE(Install::InstallProgram(true));
  CvTest::WriteFileBytes(DataDir() + "/applications/other.desktop", "[Desktop Entry]\n");
  Utils::SetUserRegistryInteger("Desktop", "AutoSaveLayout", 1);
  Utils::SetUserRegistryString("Layouts\\Main", "Left", "10");

  // The silent pass removes everything. The confirmed pass then runs on what is left and must
  // still succeed and give the same dumps.
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "confirmed");
    CvTest::TScriptedDialogs dialogs;
    if (!silent) dialogs.Answer(Utils::mrOk).Answer(Utils::mrOk);
    ASSERT_TRUE(Install::UninstallProgram(silent));
    EXPECT_EQ(Hkcr(), (std::vector<std::string>{"HKCR\\.txt", "HKCR\\.txt|=sz:txtfile"}));
    // The sibling version key and the empty parent keys stay; only the installed version key goes.
    EXPECT_EQ(Hklm(), (std::vector<std::string>{"HKLM\\Software", "HKLM\\Software\\TRELSO AB",
                                                "HKLM\\Software\\TRELSO AB\\Corvane",
                                                "HKLM\\Software\\TRELSO AB\\Corvane\\3.5",
                                                "HKLM\\Software\\TRELSO AB\\Corvane\\3.5|Old=sz:kept"}));
    // The user tree written through the user registry helpers is removed, but its two empty parent
    // keys remain.
    EXPECT_EQ(Hkcu(), (std::vector<std::string>{"HKCU\\Software", "HKCU\\Software\\Other",
                                                "HKCU\\Software\\Other|Name=sz:kept", "HKCU\\Software\\TRELSO AB",
                                                "HKCU\\Software\\TRELSO AB\\Corvane"}));
    EXPECT_FALSE(FileExists(Install::DesktopEntryPath()));
    EXPECT_FALSE(FileExists(Install::MimePackagePath()));
    EXPECT_EQ(CvTest::ReadFileBytes(DataDir() + "/applications/other.desktop"), "[Desktop Entry]\n");
    if (silent) {
      EXPECT_TRUE(dialogs.Requests().empty());
    } else {
      // The second pass finds nothing left to remove and still completes.
      EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"This will remove Corvane's Registry entries.",
                                                           "Installation complete."}));
      ASSERT_EQ(dialogs.Requests().size(), 2u);
      EXPECT_EQ(dialogs.Requests()[0].Buttons, (Utils::TMsgDlgButtons{Utils::mbOK, Utils::mbCancel}));
      EXPECT_EQ(dialogs.Requests()[1].Buttons, (Utils::TMsgDlgButtons{Utils::mbOK}));
    }
  }
}

// An app path of "\\" and an empty user path must be treated as nothing to remove. Removal still
// reports success, and both hives, neighbours included, stay unchanged.
TEST_F(InstallTest, EmptyRegistryPathsNeverWipeAHive) {
  Utils::SetRegistryString(Registry::HKEY_LOCAL_MACHINE, "Software\\Other", "Name", "kept");
  Utils::SetRegistryString(Registry::HKEY_CURRENT_USER, "Software\\Other", "Name", "kept");
  const auto machine = Hklm();
  const auto user = Hkcu();
  const std::string app = Utils::GlobalState->GetAppRegistryPath();
  const std::string usr = Utils::GlobalState->GetUserRegistryPath();
  Utils::GlobalState->SetAppRegistryPath("\\");
  Utils::GlobalState->SetUserRegistryPath("");
  const bool done = Install::UninstallProgram(true);
  // The paths are restored before the checks so later tests see the normal paths.
  Utils::GlobalState->SetAppRegistryPath(app);
  Utils::GlobalState->SetUserRegistryPath(usr);
  EXPECT_TRUE(done);
  EXPECT_EQ(Hklm(), machine);
  EXPECT_EQ(Hkcu(), user);
}

TEST_F(InstallTest, FailuresRaiseAndLeaveWhatIsThereIntact) {
  {
    SCOPED_TRACE("damaged registry store");
    // Replacing the registry store with text makes the install throw, and the store must remain
    // byte for byte unchanged.
    const std::string garbage = "this is not a database\n";
    CvTest::WriteFileBytes(RegistryFile(), garbage);
    EXPECT_THROW(Install::InstallProgram(true), Install::EInstallError);
    EXPECT_EQ(CvTest::ReadFileBytes(RegistryFile()), garbage);
    // The registry comes first, so no desktop file announces a half-made installation.
    EXPECT_FALSE(FileExists(Install::DesktopEntryPath()));
    // The store is removed so the next block starts with no registry store.
    ASSERT_EQ(::unlink(RegistryFile().c_str()), 0);
  }
  {
    SCOPED_TRACE("data home is a file");
    // A plain file where the data folder should be makes creating the desktop folders fail after
    // the keys are written.
    CvTest::WriteFileBytes(DataDir(), "a file, not a folder");
    EXPECT_THROW(Install::InstallProgram(true), Install::EInstallError);
    EXPECT_EQ(CvTest::ReadFileBytes(DataDir()), "a file, not a folder");
    // Keys already written stay.
    EXPECT_EQ(Hklm(), ExpectedMachineKeys());
    // Removal finds no desktop files there and still removes the keys.
    EXPECT_TRUE(Install::UninstallProgram(true));
    EXPECT_TRUE(Hkcr().empty());
  }
}

TEST_F(InstallTest, AutomationServerRegistrationWritesAndRemovesItsKeysAndActivationFile) {
  const std::string program = "/opt/corvane/cv32";
  // Installing first means the snapshot already holds the file classes, so unregistering must
  // return to exactly that state.
  Install::InstallProgram(true);
  const std::vector<std::string> fileClasses = Hkcr();
  Install::RegisterAutomationServer(program, "/opt/corvane/dbus-1/interfaces/se.trelso.Corvane._App.xml");
  // The service file sits under the data home's services folder, and its Exec line runs the
  // program with -AUTOMATION.
  EXPECT_EQ(Install::AutomationServiceFilePath(), DataDir() + "/dbus-1/services/se.trelso.Corvane.service");
  EXPECT_EQ(CvTest::ReadFileBytes(Install::AutomationServiceFilePath()),
            "[D-BUS Service]\nName=se.trelso.Corvane\nExec=/opt/corvane/cv32 -AUTOMATION\n");
  const std::vector<std::string> keys = Hkcr();
  // Lines are checked by membership because registration writes more lines than this test pins
  // down.
  const auto has = [&keys](const std::string& line) {
    return std::find(keys.begin(), keys.end(), line) != keys.end();
  };
  const std::string cls = "HKCR\\CLSID\\{AFA8D8A9-847A-11D2-BCEA-0060089830AD}";
  const std::string lib = "HKCR\\TypeLib\\{AFA8D8A6-847A-11D2-BCEA-0060089830AD}\\1.0";
  for (const std::string& line :
       {std::string("HKCR\\Corvane.App\\CLSID|=sz:{AFA8D8A9-847A-11D2-BCEA-0060089830AD}"),
        cls + "|=sz:Corvane Application", cls + "\\LocalServer32|=sz:\"/opt/corvane/cv32\" -AUTOMATION",
        cls + "\\ProgID|=sz:Corvane.App", lib + "|=sz:TRELSO Corvane 3.5 Type Library",
        lib + "\\0\\dbus|=sz:/opt/corvane/dbus-1/interfaces/se.trelso.Corvane._App.xml",
        std::string("HKCR\\Interface\\{AFA8D8A7-847A-11D2-BCEA-0060089830AD}|=sz:_App")})
    EXPECT_TRUE(has(line)) << line;

  // Removal takes exactly what registration wrote, and a second removal is fine.
  Install::UnregisterAutomationServer();
  EXPECT_EQ(Hkcr(), fileClasses);
  EXPECT_FALSE(FileExists(Install::AutomationServiceFilePath()));
  // A second unregistration finds nothing left and must not throw.
  EXPECT_NO_THROW(Install::UnregisterAutomationServer());
}

// Each path either gives the expected Exec text or, marked by a null exec, must be refused with
// EInstallError.
TEST(AutomationServiceFile, ExecQuotesThePathForTheBus) {
  const struct {
    const char* path;
    const char* exec;  // null: refused
  } cases[] = {
      {"/usr/lib/corvane/cv32", "/usr/lib/corvane/cv32"},
      {"/home/a b/cv32", "'/home/a b/cv32'"},
      {"/home/it's/cv32", "'/home/it'\\\\''s/cv32'"},
      {"/home/back\\slash/cv32", "'/home/back\\\\slash/cv32'"},
      {"/home/$x\"y/cv32", "'/home/$x\"y/cv32'"},
      {"/home/line\nbreak/cv32", nullptr},
  };
  for (const auto& c : cases) {
    if (c.exec == nullptr) {
      EXPECT_THROW(Install::AutomationServiceFileText(c.path), Install::EInstallError) << c.path;
      continue;
    }
    EXPECT_EQ(Install::AutomationServiceFileText(c.path),
              std::string("[D-BUS Service]\nName=se.trelso.Corvane\nExec=") + c.exec + " -AUTOMATION\n");
  }
}

TEST_F(InstallTest, DatabaseToolsRunAfterEachChangeWhenPresent) {
  const std::string log = TempDir() + "/tools.log";
  // Each script appends its name and arguments to a log. The desktop tool also exits 1, and the
  // install must still succeed, so a failing tool is not fatal.
  WriteScript(FBin + "/update-mime-database", "echo \"mime $*\" >> '" + log + "'\n");
  WriteScript(FBin + "/update-desktop-database", "echo \"desktop $*\" >> '" + log + "'\nexit 1\n");
  ASSERT_TRUE(Install::InstallProgram(true));
  // The MIME tool runs before the desktop tool, and each one receives its own folder as its
  // argument.
  EXPECT_EQ(CvTest::ReadFileBytes(log),
            "mime " + DataDir() + "/mime\ndesktop " + DataDir() + "/applications\n");
  ASSERT_TRUE(Install::UninstallProgram(true));
  // Removal runs both tools again, in the same order.
  EXPECT_EQ(CvTest::ReadFileBytes(log), "mime " + DataDir() + "/mime\ndesktop " + DataDir() + "/applications\n" +
                                            "mime " + DataDir() + "/mime\ndesktop " + DataDir() + "/applications\n");
}

TEST_F(InstallTest, RunDatabaseToolResults) {
  WriteScript(FBin + "/ok-tool", "exit 0\n");
  WriteScript(FBin + "/failing-tool", "exit 3\n");
  WriteScript(FBin + "/hanging-tool", "exec sleep 30\n");
  CvTest::WriteFileBytes(FBin + "/not-executable", "#!/bin/sh\n");
  // /usr/bin and /bin are added so the hanging script can find sleep. exec makes sleep replace the
  // shell, so ending the child ends the sleep too.
  TEnvGuard path("PATH", FBin + ":/usr/bin:/bin");
  const struct {
    const char* name;
    std::string tool;
    Install::TToolResult result;
  } cases[] = {
      {"succeeds", "ok-tool", Install::TToolResult::Succeeded},
      {"exit code", "failing-tool", Install::TToolResult::Failed},
      {"absent", "no-such-tool", Install::TToolResult::NotFound},
      {"not executable", "not-executable", Install::TToolResult::NotFound},
      {"absolute path", FBin + "/ok-tool", Install::TToolResult::Succeeded},
      {"empty name", "", Install::TToolResult::NotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Install::RunDatabaseTool(c.tool, {}), c.result);
  }
  const auto start = std::chrono::steady_clock::now();
  // The third argument limits the wait. The script would sleep 30 s, so finishing in under 10 s
  // shows that the limit ended it.
  EXPECT_EQ(Install::RunDatabaseTool("hanging-tool", {}, 200), Install::TToolResult::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(InstallTest, MimePackageIsAcceptedByTheRealMimeDatabase) {
  // Releasing the guard restores the real PATH, so the installer runs the system's MIME tool.
  FPath.reset();
  const std::string tool = "/usr/bin/update-mime-database";
  if (::access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "update-mime-database is not installed";
  ASSERT_TRUE(Install::InstallProgram(true));
  // The real tool rebuilds globs2 from the installed package; each of the three file types must
  // map to its extension.
  const std::string globs = CvTest::ReadFileBytes(DataDir() + "/mime/globs2");
  EXPECT_NE(globs.find("application/x-corvane-config:*.cvc"), std::string::npos) << globs;
  EXPECT_NE(globs.find("application/x-corvane-template:*.cvt"), std::string::npos) << globs;
  EXPECT_NE(globs.find("application/x-corvane-history:*.hst"), std::string::npos) << globs;
  ASSERT_TRUE(Install::UninstallProgram(true));
  // After removal and another run of the tool, no pattern of the package is left.
  EXPECT_EQ(CvTest::ReadFileBytes(DataDir() + "/mime/globs2").find("corvane"), std::string::npos);
}

// Each case checks the TryExec and Exec lines built for one path.
TEST(DesktopEntry, ExecAndTryExecQuoteThePath) {
  const struct {
    const char* name;
    std::string path, tryExec, exec;
  } cases[] = {
      {"plain", "/opt/corvane/cv32", "TryExec=/opt/corvane/cv32\n", "Exec=\"/opt/corvane/cv32\" %f\n"},
      {"space", "/opt/my tools/cv32", "TryExec=/opt/my tools/cv32\n", "Exec=\"/opt/my tools/cv32\" %f\n"},
      {"reserved", "/o/a\"b$c`d/cv32", "TryExec=/o/a\"b$c`d/cv32\n", "Exec=\"/o/a\\\\\"b\\\\$c\\\\`d/cv32\" %f\n"},
      {"backslash", "/o/a\\b/cv32", "TryExec=/o/a\\\\b/cv32\n", "Exec=\"/o/a\\\\\\\\b/cv32\" %f\n"},
      {"percent", "/o/100%/cv32", "TryExec=/o/100%/cv32\n", "Exec=\"/o/100%%/cv32\" %f\n"},
      {"newline", "/o/a\nb/cv32", "TryExec=/o/a\\nb/cv32\n", "Exec=\"/o/a\\nb/cv32\" %f\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = Install::DesktopEntryText(c.path);
    EXPECT_NE(text.find(c.tryExec), std::string::npos) << text;
    EXPECT_NE(text.find(c.exec), std::string::npos) << text;
    // rfind with start position 0 checks that the text begins with the group header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    // Configuration and template files open in the program; history lists do not.
    EXPECT_NE(text.find("\nMimeType=application/x-corvane-config;application/x-corvane-template;\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  }
}

// ---- support links ------------------------------------------------------------------------

TEST(SupportLinks, SplitAtTheFirstComma) {
  // A 300-character address is cut to its first 255 characters; the caption is not affected.
  const std::string longAddress(300, 'a');
  const struct {
    const char* name;
    std::string text, caption, address;
  } cases[] = {
      {"caption and address", "Home,https://x/", "Home", "https://x/"},
      {"first comma only", "A,b,c", "A", "b,c"},
      {"no comma", "Just a caption", "Just a caption", ""},
      {"empty", "", "", ""},
      {"empty caption", ",https://x/", "", "https://x/"},
      {"address cut at 255", "L," + longAddress, "L", longAddress.substr(0, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The index passed in is returned unchanged in the link.
    const Install::TSupportLink link = Install::ParseSupportLink(3, c.text);
    EXPECT_EQ(link.Index, 3);
    EXPECT_EQ(link.Name, c.caption);
    EXPECT_EQ(link.Address, c.address);
  }
}

class SupportLinksTest : public CvTest::TTempEnvironment {
protected:
  // Reduces links to their indexes so the selected set can be compared in one step.
  static std::vector<int> Indexes(const std::vector<Install::TSupportLink>& links) {
    std::vector<int> out;
    for (const auto& l : links) out.push_back(l.Index);
    return out;
  }
};

TEST_F(SupportLinksTest, InstalledLinksSelectBaseProductAndEMail) {
  ASSERT_TRUE(Install::InstallProgram(true));
  const auto links = Install::ReadSupportLinks();
  // Mask 21 selects indexes 0, 2 and 4. Link indexes alternate between the maker and OEM values: 0
  // Base, 1 OEMBase, 2 Product, 3 OEMProduct, 4 EMail, 5 OEMEMail.
  ASSERT_EQ(Indexes(links), (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(links[0].Name, "TRELSO AB on the Web");
  EXPECT_EQ(links[0].Address, "https://www.trelso.se/");
  EXPECT_EQ(links[1].Name, "Corvane Product Information");
  EXPECT_EQ(links[2].Name, "Corvane E-Mail Support");
  EXPECT_EQ(links[2].Address, "https://www.trelso.se/corvane/support/");

  // "OEMEmail" reads the value written as "OEMEMail".
  const Install::TSupportInfo info = Install::ReadSupportInfo();
  // The full info holds all six links whatever the mask is; Links[1] is OEMBase, written with the
  // base text.
  ASSERT_EQ(info.Links.size(), 6u);
  EXPECT_EQ(info.Mask, 21);
  EXPECT_EQ(info.Links[5].Name, "Corvane E-Mail Support");
  EXPECT_EQ(info.Links[1].Address, "https://www.trelso.se/");
}

TEST_F(SupportLinksTest, MaskSelectsIndexesBelowTheCountOnly) {
  const std::string url = kApp + "\\URL";
  const struct {
    const char* name;
    bool present;
    int32_t mask;
    std::vector<int> indexes;
  } cases[] = {
      {"absent: all five", false, 0, {0, 1, 2, 3, 4}},
      {"minus one", true, -1, {0, 1, 2, 3, 4}},
      {"zero", true, 0, {}},
      {"index five is never listed", true, 32, {}},
      {"odd bits", true, 10, {1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The key is deleted before each case so a Mask from the previous case does not remain.
    // OEMProduct is written so the key always exists.
    Registry::RegDeleteTree(Registry::HKEY_LOCAL_MACHINE, url);
    Utils::SetRegistryString(Registry::HKEY_LOCAL_MACHINE, url, "OEMProduct", "Partner,https://p/");
    if (c.present) Utils::SetRegistryInteger(Registry::HKEY_LOCAL_MACHINE, url, "Mask", c.mask);
    EXPECT_EQ(Indexes(Install::ReadSupportLinks()), c.indexes);
  }
  // Missing values still give their entry, with nothing to open.
  Registry::RegDeleteTree(Registry::HKEY_LOCAL_MACHINE, url);
  Utils::SetRegistryString(Registry::HKEY_LOCAL_MACHINE, url, "OEMProduct", "Partner,https://p/");
  const auto links = Install::ReadSupportLinks();
  // With only OEMProduct present, all five listed links appear. Index 3 carries its text, and the
  // others are empty.
  ASSERT_EQ(links.size(), 5u);
  EXPECT_EQ(links[3].Name, "Partner");
  EXPECT_EQ(links[3].Address, "https://p/");
  EXPECT_EQ(links[0].Name, "");
  EXPECT_EQ(links[0].Address, "");
}

TEST_F(SupportLinksTest, ValuesOfTheWrongTypeReadAsDefaults) {
  const std::string url = kApp + "\\URL";
  HKEY key = 0;
  ASSERT_EQ(Registry::RegCreateKeyEx(Registry::HKEY_LOCAL_MACHINE, url, Registry::KEY_WRITE, key),
            Registry::ERROR_SUCCESS);
  const uint8_t dword[4] = {1, 0, 0, 0};
  const char text[] = "21";
  const char expand[] = "Exp,https://e/";
  // Base as a DWORD, Product as REG_EXPAND_SZ, EMail as 5 binary bytes, OEMBase as REG_SZ, and
  // Mask as the text "21".
  Registry::RegSetValueEx(key, "Base", Registry::REG_DWORD, dword, 4);
  Registry::RegSetValueEx(key, "Product", Registry::REG_EXPAND_SZ, reinterpret_cast<const uint8_t*>(expand),
                          sizeof expand);
  Registry::RegSetValueEx(key, "EMail", Registry::REG_BINARY, reinterpret_cast<const uint8_t*>(expand), 5);
  Registry::RegSetValueEx(key, "OEMBase", Registry::REG_SZ, reinterpret_cast<const uint8_t*>(expand), sizeof expand);
  Registry::RegSetValueEx(key, "Mask", Registry::REG_SZ, reinterpret_cast<const uint8_t*>(text), sizeof text);
  Registry::RegCloseKey(key);

  const Install::TSupportInfo info = Install::ReadSupportInfo();
  // Mask stored as text reads as -1, which selects all five indexes. Base (0), Product (2) and
  // EMail (4) read as empty. OEMBase (1) is plain text and is parsed.
  EXPECT_EQ(info.Mask, -1);
  EXPECT_EQ(info.Links[0].Name, "");
  EXPECT_EQ(info.Links[2].Name, "");
  EXPECT_EQ(info.Links[4].Name, "");
  EXPECT_EQ(info.Links[1].Name, "Exp");
  EXPECT_EQ(Indexes(Install::ReadSupportLinks()), (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
