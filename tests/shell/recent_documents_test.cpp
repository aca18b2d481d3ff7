// The desktop's recently used documents: our entry is added or updated, every other entry
// survives byte for byte, and a damaged file is never overwritten.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QXmlStreamReader>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "shell/recent_documents.h"
#include "tests/support/test_environment.h"

namespace {

// One bookmark as read back from the file. Each field holds the attribute text as found, or stays
// empty when the attribute or element is missing. App, AppCount and AppModified are filled only
// from an application element named cv32, so an entry that only other programs used keeps them
// empty.
struct TBookmark {
  std::string Href, Added, Modified, Mime, App, AppCount, AppModified;
};

// Parses the file as a desktop would, with namespaces; fails the test when it is not XML.
std::vector<TBookmark> ReadBookmarks(const std::string& path) {
  std::vector<TBookmark> result;
  QFile file(QString::fromStdString(path));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader r(&file);
  const QString bookmarkNs = "http://www.freedesktop.org/standards/desktop-bookmarks";
  const QString mimeNs = "http://www.freedesktop.org/standards/shared-mime-info";
  // Only start elements matter. Text, end tags and other tokens are skipped until the reader
  // reaches the end or an error.
  while (!r.atEnd()) {
    if (r.readNext() != QXmlStreamReader::StartElement) continue;
    const auto a = r.attributes();
    // The bookmark element itself is in no namespace, while the mime and bookmark prefixed
    // elements resolve to the namespaces declared on the root. Matching on the namespace URI, and
    // not on a prefix, reads the file as a namespace-aware desktop would.
    if (r.name() == QLatin1String("bookmark") && r.namespaceUri().isEmpty()) {
      result.push_back({a.value("href").toString().toStdString(), a.value("added").toString().toStdString(),
                        a.value("modified").toString().toStdString(), {}, {}, {}, {}});
    } else if (r.namespaceUri() == mimeNs && r.name() == QLatin1String("mime-type") && !result.empty()) {
      result.back().Mime = a.value("type").toString().toStdString();
    } else if (r.namespaceUri() == bookmarkNs && r.name() == QLatin1String("application") && !result.empty() &&
               a.value("name") == QLatin1String("cv32")) {
      result.back().App = "cv32";
      result.back().AppCount = a.value("count").toString().toStdString();
      result.back().AppModified = a.value("modified").toString().toStdString();
    }
  }
  // A cut-off document, an undeclared prefix or plain garbage leaves the reader in error, so an
  // unreadable result fails the test even when some bookmarks were read.
  EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
  return result;
}

// An entry as another program writes it. It has a percent-encoded space, an &apos; entity inside
// exec, a visited attribute that ReadBookmarks never reads, and a foreign application with count
// 3. Those details can only be checked in the raw bytes.
const char* const kOtherEntry =
    "  <bookmark href=\"file:///home/u/notes%20today.txt\" added=\"2020-01-01T00:00:00Z\" "
    "modified=\"2020-01-02T00:00:00Z\" visited=\"2020-01-02T00:00:00Z\">\n"
    "    <info>\n"
    "      <metadata owner=\"http://freedesktop.org\">\n"
    "        <mime:mime-type type=\"text/plain\"/>\n"
    "        <bookmark:applications>\n"
    "          <bookmark:application name=\"editor\" exec=\"&apos;editor %u&apos;\" "
    "modified=\"2020-01-02T00:00:00Z\" count=\"3\"/>\n"
    "        </bookmark:applications>\n"
    "      </metadata>\n"
    "    </info>\n"
    "  </bookmark>\n";

// Wraps bookmark text in an xbel root that declares the bookmark and mime prefixes used by
// kOtherEntry. Without those declarations the seeded file itself would not parse.
std::string XbelWith(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<xbel version=\"1.0\"\n"
         "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
         "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
         ">\n" +
         body + "</xbel>\n";
}

class RecentDocuments : public CvTest::TTempEnvironment {};

TEST_F(RecentDocuments, PathFollowsXdgDataHome) {
  // The expected path is XDG_DATA_HOME with "/recently-used.xbel" appended, so the test needs that
  // variable to be set in its environment.
  EXPECT_EQ(Shell::RecentDocumentsPath(), std::string(std::getenv("XDG_DATA_HOME")) + "/recently-used.xbel");
}

TEST_F(RecentDocuments, NewFileGetsOneEntryThatIsUpdatedLater) {
  // The list lives in a data subfolder that the test never creates or fills, so the first add
  // starts with no file at all.
  const std::string xbel = TempDir() + "/data/recently-used.xbel";
  ASSERT_TRUE(Shell::AddToRecentDocuments(xbel, "/p/my rig.cvc", "application/x-corvane-config",
                                          "2026-01-01T10:00:00Z").Ok);
  auto entries = ReadBookmarks(xbel);
  ASSERT_EQ(entries.size(), 1u);
  // The space in "my rig.cvc" becomes %20 in the file URI.
  EXPECT_EQ(entries[0].Href, "file:///p/my%20rig.cvc");
  EXPECT_EQ(entries[0].Added, "2026-01-01T10:00:00Z");
  EXPECT_EQ(entries[0].Mime, "application/x-corvane-config");
  EXPECT_EQ(entries[0].App, "cv32");
  EXPECT_EQ(entries[0].AppCount, "1");

  ASSERT_TRUE(Shell::AddToRecentDocuments(xbel, "/p/my rig.cvc", "application/x-corvane-config",
                                          "2026-01-02T10:00:00Z").Ok);
  entries = ReadBookmarks(xbel);
  ASSERT_EQ(entries.size(), 1u) << "the same document is one entry";
  // The second add finds the same href and updates that entry. Added keeps the first call's time,
  // Modified and the application's modified move to the second time, and the count goes from 1 to
  // 2.
  EXPECT_EQ(entries[0].Added, "2026-01-01T10:00:00Z");
  EXPECT_EQ(entries[0].Modified, "2026-01-02T10:00:00Z");
  EXPECT_EQ(entries[0].AppCount, "2");
  EXPECT_EQ(entries[0].AppModified, "2026-01-02T10:00:00Z");
}

TEST_F(RecentDocuments, OtherEntriesAreKept) {
  const std::string xbel = TempDir() + "/recently-used.xbel";
  // The list is seeded with only the other program's entry.
  CvTest::WriteFileBytes(xbel, XbelWith(kOtherEntry));
  ASSERT_TRUE(Shell::AddToRecentDocuments(xbel, "/p/a.cvc", "application/x-corvane-config",
                                          "2026-01-01T10:00:00Z").Ok);
  // The raw bytes are read so the test can check what ReadBookmarks ignores, such as the editor
  // application and its count.
  const std::string text = CvTest::ReadFileBytes(xbel);
  const auto entries = ReadBookmarks(xbel);
  ASSERT_EQ(entries.size(), 2u);
  // The existing entry stays first and its dates are untouched, and the new entry follows it.
  EXPECT_EQ(entries[0].Href, "file:///home/u/notes%20today.txt");
  EXPECT_EQ(entries[0].Mime, "text/plain");
  EXPECT_EQ(entries[0].Modified, "2020-01-02T00:00:00Z") << "another document's entry changed";
  EXPECT_NE(text.find("<bookmark:application name=\"editor\""), std::string::npos) << text;
  EXPECT_NE(text.find("count=\"3\""), std::string::npos);
  EXPECT_EQ(entries[1].Href, "file:///p/a.cvc");

  // Our application is added to an entry another program made for the same file.
  CvTest::WriteFileBytes(xbel, XbelWith(kOtherEntry));
  // "/home/u/notes today.txt" encodes to the same href as kOtherEntry, so it must be merged into
  // that entry and not added beside it. The cv32 count starts at 1 while the editor element stays
  // in the file.
  ASSERT_TRUE(Shell::AddToRecentDocuments(xbel, "/home/u/notes today.txt", "application/x-corvane-config",
                                          "2026-01-03T10:00:00Z").Ok);
  const auto again = ReadBookmarks(xbel);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].App, "cv32");
  EXPECT_EQ(again[0].AppCount, "1");
  EXPECT_NE(CvTest::ReadFileBytes(xbel).find("name=\"editor\""), std::string::npos);
}

TEST_F(RecentDocuments, DamagedFileIsLeftAlone) {
  const struct {
    const char* name;
    std::string contents;
  } cases[] = {
      {"cut off", XbelWith(kOtherEntry).substr(0, 300)},
      {"not XML", "garbage <<<"},
      {"another root", "<?xml version=\"1.0\"?>\n<bookmarks/>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xbel = TempDir() + "/recently-used.xbel";
    CvTest::WriteFileBytes(xbel, c.contents);
    const Shell::TRecentResult result =
        Shell::AddToRecentDocuments(xbel, "/p/a.cvc", "application/x-corvane-config", "2026-01-01T10:00:00Z");
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Error.empty());
    // A failed update must leave the file exactly as it was, byte for byte.
    EXPECT_EQ(CvTest::ReadFileBytes(xbel), c.contents);
  }
}

// A list that is no regular file (a pipe, a device) is neither read nor replaced: reading a
// pipe waits for a writer that never comes, and a device such as /dev/zero never ends.
TEST_F(RecentDocuments, SpecialFileIsLeftAloneWithoutWaiting) {
  const std::string xbel = TempDir() + "/recently-used.xbel";
  // A named pipe sits where the list is expected. Reading it blocks until some process opens it
  // for writing.
  ASSERT_EQ(::mkfifo(xbel.c_str(), 0600), 0) << std::strerror(errno);
  // done stops the watchdog once the update returns. hadToRelease records that the watchdog had to
  // unblock a reader.
  std::atomic<bool> done{false}, hadToRelease{false};
  // Releases a reader stuck on the pipe, so that a fault shows as a failure, not a hang.
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done) {
      if (std::chrono::steady_clock::now() >= deadline) {
        // Under POSIX, a non-blocking open for writing succeeds only while a reader holds the pipe
        // open. A success therefore means the update is stuck reading, and opening then closing
        // the write end gives that reader end-of-file.
        const int fd = ::open(xbel.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          hadToRelease = true;
          ::close(fd);
        }
      }
      // Polls every 10 ms, so the watchdog can only act after the 3-second deadline and stops soon
      // after done is set.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const Shell::TRecentResult result =
      Shell::AddToRecentDocuments(xbel, "/p/a.cvc", "application/x-corvane-config", "2026-01-01T10:00:00Z");
  // done is set only after the update returns, and the thread is joined before hadToRelease is
  // read.
  done = true;
  watchdog.join();
  EXPECT_FALSE(hadToRelease) << "the update waited on the pipe";
  EXPECT_FALSE(result.Ok);
  EXPECT_FALSE(result.Error.empty());
  struct stat info {};
  // lstat reports the directory entry itself, so S_ISFIFO shows the pipe is still there and was
  // not swapped for a regular file.
  ASSERT_EQ(::lstat(xbel.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe was replaced";
}

}  // namespace
