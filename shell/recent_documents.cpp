/*
 * Records a document in the freedesktop recently-used bookmark file without disturbing what other
 * programs stored there. RecentDocumentsPath picks the file's location from the environment.
 * AddToRecentDocuments reads the old file within type and size limits and replaces a blank one
 * with an empty skeleton. It then copies every XML token through a reader and writer pair,
 * changing only the bookmark whose href is the document's URL, or appending a new bookmark just
 * before the root closes. The helpers write into the same open writer, so each must be called
 * while its parent element is open. Nothing reaches disk until the whole input has been parsed
 * without error, and then Utils::ReplaceFileDurably replaces the file.
 */
#include "shell/recent_documents.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QUrl>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstdlib>

#include "util/Utils.h"

namespace Shell {
namespace {

// These namespaces are declared on the skeleton's root, and on a new bookmark when the root lacks
// them; the "bookmark:" and "mime:" prefixes written below depend on those declarations.
constexpr const char* kBookmarkNamespace = "http://www.freedesktop.org/standards/desktop-bookmarks";
constexpr const char* kMimeNamespace = "http://www.freedesktop.org/standards/shared-mime-info";
// A recently-used file can be large, but not this large; a bigger one is left alone.
constexpr qint64 kMaxXbelSize = 16 * 1024 * 1024;

// Used when the file is missing or holds only whitespace. Its root declares both prefixes, so
// rootDeclaresNamespaces becomes true and the new bookmark needs no declarations of its own.
QString EmptyXbel() {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"\n      xmlns:bookmark=\"") +
         kBookmarkNamespace + "\"\n      xmlns:mime=\"" + kMimeNamespace + "\"\n>\n</xbel>\n";
}

// Writes an element's start tag with `attributes`, replacing the values named in `changes`
// (and adding those it lacks), in the original order.
void WriteStartWith(QXmlStreamWriter& w, const QString& name, const QXmlStreamAttributes& attributes,
                    const std::vector<std::pair<QString, QString>>& changes) {
  w.writeStartElement(name);
  // used[i] records that changes[i] replaced an existing attribute; the ones left unmarked are
  // appended after the originals. Example: attributes href, added, modified with changes
  // {modified, visited} give href, added, modified=now, then visited=now.
  std::vector<bool> used(changes.size(), false);
  for (const QXmlStreamAttribute& a : attributes) {
    QString value = a.value().toString();
    for (size_t i = 0; i < changes.size(); ++i) {
      // Matching uses the full qualified name. If two changes name the same attribute, the later
      // one's value is written.
      if (a.qualifiedName() == changes[i].first) {
        value = changes[i].second;
        used[i] = true;
      }
    }
    w.writeAttribute(a.qualifiedName().toString(), value);
  }
  for (size_t i = 0; i < changes.size(); ++i)
    if (!used[i]) w.writeAttribute(changes[i].first, changes[i].second);
}

// writeEmptyElement leaves the start tag open, so the attributes that follow belong to it. A newly
// listed application starts with count 1.
void WriteApplication(QXmlStreamWriter& w, const QString& now) {
  w.writeEmptyElement(QStringLiteral("bookmark:application"));
  w.writeAttribute(QStringLiteral("name"), kRecentApplicationName);
  w.writeAttribute(QStringLiteral("exec"), QStringLiteral("'cv32 %u'"));
  w.writeAttribute(QStringLiteral("modified"), now);
  w.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
}

// Writes info/metadata holding the mime type and, when withApplication is set, an applications
// list containing our application. Both callers pass true.
void WriteInfo(QXmlStreamWriter& w, const QString& mime, const QString& now, bool withApplication) {
  w.writeStartElement(QStringLiteral("info"));
  w.writeStartElement(QStringLiteral("metadata"));
  w.writeAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
  w.writeEmptyElement(QStringLiteral("mime:mime-type"));
  w.writeAttribute(QStringLiteral("type"), mime);
  if (withApplication) {
    w.writeStartElement(QStringLiteral("bookmark:applications"));
    WriteApplication(w, now);
    w.writeEndElement();
  }
  // The two end tags close metadata and then info; the applications list was already closed above.
  w.writeEndElement();
  w.writeEndElement();
}

}  // namespace

// XDG_DATA_HOME counts only when it is absolute. An empty or relative value falls back to HOME.
// Example: "/data" gives "/data/recently-used.xbel", while HOME "/home/u" gives
// "/home/u/.local/share/recently-used.xbel". With HOME unset the path starts at "/.local/share".
std::string RecentDocumentsPath() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') return std::string(dataHome) + "/" + kRecentDocumentsFile;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share/" + kRecentDocumentsFile;
}

TRecentResult AddToRecentDocuments(const std::string& xbelPath, const std::string& file, const std::string& mimeType,
                                   const std::string& nowUtc) {
  // Ok defaults to true, so reaching the end without an early return reports success.
  TRecentResult result;
  const QString path = QString::fromStdString(xbelPath);
  QString input;
  QFile existing(path);
  if (existing.exists()) {
    // Only a regular file is read: opening a pipe waits for a writer, and a device such as
    // /dev/zero has no end. The read stays bounded should the file grow meanwhile.
    if (!QFileInfo(path).isFile()) return {false, "the file is not a regular file"};
    // The size is checked before opening. The read below asks for one byte more than the limit, so
    // a file that grew after this check is still rejected.
    if (existing.size() > kMaxXbelSize) return {false, "the file is too large"};
    if (!existing.open(QIODevice::ReadOnly)) return {false, existing.errorString().toStdString()};
    const QByteArray bytes = existing.read(kMaxXbelSize + 1);
    if (existing.error() != QFileDevice::NoError) return {false, existing.errorString().toStdString()};
    if (bytes.size() > kMaxXbelSize) return {false, "the file is too large"};
    input = QString::fromUtf8(bytes);
  }
  // An empty file (a crash while it was being created) holds no entries to keep.
  if (input.trimmed().isEmpty()) input = EmptyXbel();

  // The href is the percent-encoded file URL. It is compared as plain text with the existing href
  // attributes, so an entry spelled with a different encoding is not matched and a second bookmark
  // is added.
  const QString href = QString::fromUtf8(QUrl::fromLocalFile(QString::fromStdString(file)).toEncoded());
  const QString now = QString::fromStdString(nowUtc);
  const QString mime = QString::fromStdString(mimeType);

  QXmlStreamReader reader(input);
  // Prefixes stay as they are written, so that the copy keeps the other programs' markup:
  // every element is written again under its qualified name (the writer's own copy of a
  // token would drop the prefix).
  reader.setNamespaceProcessing(false);
  // All output gathers in memory; an error at any later point returns before the file is touched.
  QByteArray output;
  QXmlStreamWriter w(&output);

  // depth counts open elements, so 1 is the root and 2 is a bookmark directly under it. found
  // means our entry was updated or appended. inOurs marks being inside the matched bookmark, and
  // the two saw* flags decide what has to be added before it closes.
  int depth = 0;
  bool rootSeen = false, rootDeclaresNamespaces = false, found = false;
  bool inOurs = false, sawApplications = false, sawOurApplication = false;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    // On a parse error the loop stops, and the partial output is dropped by the check after the
    // loop.
    if (reader.hasError()) break;
    if (token == QXmlStreamReader::StartElement) {
      const QString name = reader.qualifiedName().toString();
      const QXmlStreamAttributes attributes = reader.attributes();
      ++depth;
      if (depth == 1) {
        if (name != QLatin1String("xbel")) return {false, "the root element is not <xbel>"};
        rootSeen = true;
        // The new bookmark declares both prefixes itself unless the root already declares both.
        rootDeclaresNamespaces = attributes.hasAttribute(QStringLiteral("xmlns:bookmark")) &&
                                 attributes.hasAttribute(QStringLiteral("xmlns:mime"));
        WriteStartWith(w, name, attributes, {});
      } else if (depth == 2 && name == QLatin1String("bookmark") &&
                 attributes.value(QStringLiteral("href")) == href && !found) {
        found = inOurs = true;
        WriteStartWith(w, name, attributes, {{"modified", now}, {"visited", now}});
      } else if (inOurs && name == QLatin1String("mime:mime-type")) {
        WriteStartWith(w, name, attributes, {{"type", mime}});
      } else if (inOurs && name == QLatin1String("bookmark:applications")) {
        sawApplications = true;
        WriteStartWith(w, name, attributes, {});
      } else if (inOurs && name == QLatin1String("bookmark:application") &&
                 attributes.value(QStringLiteral("name")) == QLatin1String(kRecentApplicationName)) {
        sawOurApplication = true;
        // toInt yields 0 for a missing or non-numeric count, so such an entry becomes 1. "4"
        // becomes "5".
        const int count = attributes.value(QStringLiteral("count")).toInt();
        WriteStartWith(w, name, attributes, {{"modified", now}, {"count", QString::number(count + 1)}});
      } else {
        WriteStartWith(w, name, attributes, {});
      }
    } else if (token == QXmlStreamReader::EndElement) {
      const QString name = reader.qualifiedName().toString();
      // If our bookmark's applications list lacks our application, one is written as the list's
      // last child just before the list closes.
      if (inOurs && name == QLatin1String("bookmark:applications") && !sawOurApplication) {
        WriteApplication(w, now);
        sawOurApplication = true;
      }
      // depth is still that of the closing element here. A bookmark with no applications list gets
      // a complete info block appended before its end tag.
      if (inOurs && depth == 2) {
        if (!sawApplications) WriteInfo(w, mime, now, true);
        inOurs = false;
      }
      // When the root closes and no bookmark matched, the new bookmark becomes the root's last
      // child.
      if (depth == 1 && !found) {
        w.writeStartElement(QStringLiteral("bookmark"));
        w.writeAttribute(QStringLiteral("href"), href);
        w.writeAttribute(QStringLiteral("added"), now);
        w.writeAttribute(QStringLiteral("modified"), now);
        w.writeAttribute(QStringLiteral("visited"), now);
        if (!rootDeclaresNamespaces) {
          w.writeAttribute(QStringLiteral("xmlns:bookmark"), kBookmarkNamespace);
          w.writeAttribute(QStringLiteral("xmlns:mime"), kMimeNamespace);
        }
        WriteInfo(w, mime, now, true);
        w.writeEndElement();
        w.writeCharacters(QStringLiteral("\n"));
        found = true;
      }
      // The decrement comes after the checks above, which compare the depth of the element being
      // closed.
      --depth;
      w.writeEndElement();
    } else if (token == QXmlStreamReader::StartDocument) {
      // Writes the XML declaration, with a newline so the root starts on its own line. Comments,
      // text and other tokens are copied as they are.
      w.writeCurrentToken(reader);
      w.writeCharacters(QStringLiteral("\n"));
    } else {
      w.writeCurrentToken(reader);
    }
  }
  if (reader.hasError())
    return {false, "the file is not well-formed XML (line " + std::to_string(reader.lineNumber()) +
                       "): " + reader.errorString().toStdString()};
  // Catches input that parsed without error but never opened a root element.
  if (!rootSeen) return {false, "the file holds no <xbel> element"};

  // The parent folder is created for a first-time file; mkpath's result is not checked here.
  QDir().mkpath(QFileInfo(path).absolutePath());
  const Utils::TFileReplaceResult written =
      Utils::ReplaceFileDurably(xbelPath, std::string_view(output.constData(), static_cast<size_t>(output.size())));
  if (!written.Ok) return {false, written.Message(xbelPath)};
  return result;
}

TRecentResult AddToRecentDocuments(const std::string& file, const std::string& mimeType) {
  // The UTC time is rendered in ISO 8601 with milliseconds and a trailing "Z".
  const std::string now =
      QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
  return AddToRecentDocuments(RecentDocumentsPath(), file, mimeType, now);
}

}  // namespace Shell
