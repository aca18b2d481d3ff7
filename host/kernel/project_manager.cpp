#include "host/kernel/project_manager.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "host/kernel/menu_manager.h"
#include "host/kernel/message_dispatch.h"
#include "host/kernel/plugin_window.h"
#include "host/kernel/window_classes.h"
#include "host/kernel/window_helpers.h"
#include "host/tree/Cv_tree.h"
#include "util/Utils.h"

TProjectManager* ProjectManager = nullptr;

namespace {

using Cv_tree::TRegistryTree;

constexpr const char* kWindowsKey = "/Windows";
constexpr const char* kWiringKey = "/Wiring";
constexpr const char* kWindowPrefix = "Window";
constexpr const char* kLinkPrefix = "Link";
// Ids above this are not taken from a project, so that new ids never overflow.
constexpr int32_t kMaxWindowId = 1000000000;

// Node kinds of the window tree, kept in Qt::UserRole.
enum TNodeKind { nkWindow, nkOutPort, nkInPort, nkLink };
constexpr int kKindRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kPortRole = Qt::UserRole + 2;

std::string Format(const char* pattern, const std::string& a, const std::string& b = {}) {
  std::string text = pattern;
  auto pos = text.find("%s");
  if (pos != std::string::npos) {
    text.replace(pos, 2, a);
    pos = text.find("%s", pos + a.size());
    if (pos != std::string::npos) text.replace(pos, 2, b);
  }
  return text;
}

// The id of a window key named exactly "Window<n>" (n in canonical decimal form), else -1.
int32_t ParseWindowId(const std::string& keyName) {
  const std::string prefix = kWindowPrefix;
  if (keyName.size() <= prefix.size() || keyName.compare(0, prefix.size(), prefix) != 0) return -1;
  const char* first = keyName.data() + prefix.size();
  const char* last = keyName.data() + keyName.size();
  int32_t id = -1;
  const auto [end, error] = std::from_chars(first, last, id);
  if (error != std::errc() || end != last || id <= 0 || id > kMaxWindowId) return -1;
  if (std::to_string(id) != std::string(first, last)) return -1;
  return id;
}

std::string WindowKeyName(int32_t id) { return kWindowPrefix + std::to_string(id); }

// Copies key `fromKey` of `from` with everything below it into key `toKey` of `to`.
void CopySubtree(const TRegistryTree& from, const std::string& fromKey, TRegistryTree& to, const std::string& toKey) {
  to.CreateKey(toKey);
  for (const Cv_tree::TValueInfo& value : from.GetValueInfos(fromKey)) {
    const std::string source = fromKey + "/" + value.Name;
    const std::string target = toKey + "/" + value.Name;
    if (value.Type == Cv_tree::vtInteger)
      to.WriteInteger(target, from.ReadIntegerDef(source, 0));
    else if (value.Type == Cv_tree::vtString)
      to.WriteString(target, from.ReadStringDef(source, {}));
  }
  for (const std::string& key : from.GetKeyNames(fromKey))
    CopySubtree(from, fromKey + "/" + key, to, toKey + "/" + key);
}

QString Title(TPluginWindow* window) {
  const QString title = window->windowTitle();
  return title.isEmpty() ? QString::fromStdString(window->ClassName()) : title;
}


void MarkModified() {
  if (Utils::GlobalState != nullptr) Utils::GlobalState->SetConfigModified(true);
}

void Name(QWidget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setAccessibleDescription(QString::fromLatin1(name));
}

QPushButton* Button(const char* caption, const char* name, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  Name(button, name);
  button->setAccessibleName(button->text().remove(QLatin1Char('&')));
  return button;
}

}  // namespace

// One window of the project: a live window, or a placeholder keeping the saved keys of a window
// that could not be created.
struct TProjectManager::TEntry {
  int32_t Id = 0;
  QPointer<TPluginWindow> Window;
  // The address, to recognise the window while it is being destroyed.
  TPluginWindow* Address = nullptr;
  bool Missing = false;
  std::string KeyName;
  std::string ClassName;
  TRegistryTree Saved;
};

TProjectManager::TProjectManager(QWidget* owner) : QWidget(owner, Qt::Window) {
  InstallMessageDispatch();
  if (ProjectManager == nullptr) ProjectManager = this;
  Name(this, "ProjectManager");
  setWindowTitle(QString::fromUtf8(ProjectManagerTexts::kCaption));

  FWindowTree = new QTreeWidget(this);
  Name(FWindowTree, "WindowTree");
  FWindowTree->setAccessibleName(QStringLiteral("Windows"));
  FWindowTree->setColumnCount(2);
  FWindowTree->setHeaderLabels({QStringLiteral("Window"), QStringLiteral("Class")});
  FWindowTree->header()->setStretchLastSection(true);

  auto* targetLabel = new QLabel(QStringLiteral("Selected out-port &feeds:"), this);
  FTargetList = new QListWidget(this);
  Name(FTargetList, "TargetList");
  FTargetList->setAccessibleName(QStringLiteral("Selected out-port feeds"));
  targetLabel->setBuddy(FTargetList);

  FConnectBtn = Button("&Connect", "ConnectBtn", this);
  FDisconnectBtn = Button("&Disconnect", "DisconnectBtn", this);
  FCloseWindowBtn = Button("Close &Window", "CloseWindowBtn", this);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FConnectBtn);
  buttons->addWidget(FDisconnectBtn);
  buttons->addStretch(1);
  buttons->addWidget(FCloseWindowBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FWindowTree, 2);
  layout->addWidget(targetLabel);
  layout->addWidget(FTargetList, 1);
  layout->addLayout(buttons);
  resize(420, 360);

  connect(FWindowTree, &QTreeWidget::currentItemChanged, this, [this] {
    if (!FFilling) FillTargets();
  });
  connect(FTargetList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { OnTargetChanged(item); });
  connect(FConnectBtn, &QPushButton::clicked, this, [this] { ConnectSelected(true); });
  connect(FDisconnectBtn, &QPushButton::clicked, this, [this] { ConnectSelected(false); });
  connect(FCloseWindowBtn, &QPushButton::clicked, this, [this] { CloseSelected(); });
  Refresh();
}

TProjectManager::~TProjectManager() {
  if (ProjectManager == this) ProjectManager = nullptr;
}

void TProjectManager::SetMainWindow(QWidget* mainWindow) { FMainWindow = mainWindow; }

QWidget* TProjectManager::MainWindow() const { return FMainWindow.data(); }

// ---- Look-ups -------------------------------------------------------------------------------

TProjectManager::TEntry* TProjectManager::FindEntry(const TPluginWindow* window) const {
  if (window == nullptr) return nullptr;
  for (const auto& entry : FEntries)
    if (!entry->Missing && entry->Address == window) return entry.get();
  return nullptr;
}

TProjectManager::TEntry* TProjectManager::FindEntry(int32_t id) const {
  for (const auto& entry : FEntries)
    if (entry->Id == id) return entry.get();
  return nullptr;
}

TMessagePort* TProjectManager::OutPort(TPluginWindow* window, int index) {
  // Checked against the count first, so that a damaged index never reaches MMgrNoSuchPort.
  if (window == nullptr || index < 0 || index >= window->GetOutportCount()) return nullptr;
  return window->GetOutports(index);
}

TMessageQueue* TProjectManager::InPort(TPluginWindow* window, int index) {
  if (window == nullptr || index < 0 || index >= window->GetInportCount()) return nullptr;
  return window->GetInports(index);
}

std::vector<TPluginWindow*> TProjectManager::Windows() const {
  std::vector<TPluginWindow*> windows;
  for (const auto& entry : FEntries)
    if (!entry->Missing && !entry->Window.isNull()) windows.push_back(entry->Window.data());
  return windows;
}

std::vector<std::string> TProjectManager::MissingClasses() const {
  std::vector<std::string> classes;
  for (const auto& entry : FEntries)
    if (entry->Missing) classes.push_back(entry->ClassName);
  return classes;
}

// ---- Wiring ---------------------------------------------------------------------------------

void TProjectManager::WireByKind(TPluginWindow* window) {
  std::vector<TMessagePort*> newOut, existingOut;
  std::vector<TMessageQueue*> newIn, existingIn;
  for (int i = 0; i < window->GetOutportCount(); ++i) newOut.push_back(window->GetOutports(i));
  for (int i = 0; i < window->GetInportCount(); ++i) newIn.push_back(window->GetInports(i));
  for (TPluginWindow* other : Windows()) {
    if (other == window || other->GetOptions().Contains(pwoNoDefaultWiring)) continue;
    for (int i = 0; i < other->GetOutportCount(); ++i) existingOut.push_back(other->GetOutports(i));
    for (int i = 0; i < other->GetInportCount(); ++i) existingIn.push_back(other->GetInports(i));
  }
  WirePortsByKind(newOut, newIn, existingOut, existingIn);
}

bool TProjectManager::IsConnected(TPluginWindow* from, int outIndex, TPluginWindow* to, int inIndex) const {
  if (FindEntry(from) == nullptr || FindEntry(to) == nullptr) return false;
  TMessagePort* port = OutPort(from, outIndex);
  TMessageQueue* queue = InPort(to, inIndex);
  return port != nullptr && queue != nullptr && port->IsConnected(queue);
}

bool TProjectManager::Connect(TPluginWindow* from, int outIndex, TPluginWindow* to, int inIndex) {
  if (FindEntry(from) == nullptr || FindEntry(to) == nullptr) return false;
  TMessagePort* port = OutPort(from, outIndex);
  TMessageQueue* queue = InPort(to, inIndex);
  if (port == nullptr || queue == nullptr || !port->Connect(queue)) return false;
  MarkModified();
  ScheduleRefresh();
  return true;
}

bool TProjectManager::Disconnect(TPluginWindow* from, int outIndex, TPluginWindow* to, int inIndex) {
  if (FindEntry(from) == nullptr || FindEntry(to) == nullptr) return false;
  TMessagePort* port = OutPort(from, outIndex);
  TMessageQueue* queue = InPort(to, inIndex);
  if (port == nullptr || queue == nullptr || !port->Disconnect(queue)) return false;
  MarkModified();
  ScheduleRefresh();
  return true;
}

// ---- Windows --------------------------------------------------------------------------------

void TProjectManager::ShowWindow(TPluginWindow* window) {
  // A dialog is application-modal already (SetOptions); it is shown like any other window.
  window->show();
}

TPluginWindow* TProjectManager::AddWindow(const std::string& className) {
  const TPluginWindowClass* windowClass = FindPluginClass(className);
  if (windowClass == nullptr) return nullptr;
  for (TPluginWindow* window : Windows()) {
    if (window->ClassName() == windowClass->ClassName() && window->GetOptions().Contains(pwoSingleInstance)) {
      BringToFront(window);
      return window;
    }
  }

  TPluginWindow* created = nullptr;
  std::string error;
  try {
    created = windowClass->CreateWindow(FMainWindow.data());
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  if (created == nullptr) {
    // A menu command has no caller to hand an exception to; the user is told instead.
    if (!error.empty())
      Utils::MessageDlg(Format(ProjectManagerTexts::kCreateFailed, className, error), Utils::mtError, {Utils::mbOK});
    return nullptr;
  }

  auto entry = std::make_unique<TEntry>();
  entry->Id = FNextId++;
  entry->Window = created;
  entry->Address = created;
  FEntries.push_back(std::move(entry));
  QPointer<TPluginWindow> window(created);

  window->MergeMenu(MenuManager->MainMenu());
  if (!window->GetOptions().Contains(pwoNoDefaultWiring)) WireByKind(window);
  MarkModified();
  ScheduleRefresh();
  window->Setup();
  if (window) window->Start();
  if (window && MenuManager->GetRunning()) window->ExecuteVerb(kVerbStartRun);
  if (window) BringToFront(window);
  return window.data();
}

bool TProjectManager::AdoptWindow(TPluginWindow* window) {
  if (window == nullptr || FindEntry(window) != nullptr) return false;
  auto entry = std::make_unique<TEntry>();
  entry->Id = FNextId++;
  entry->Window = window;
  entry->Address = window;
  FEntries.push_back(std::move(entry));
  if (!window->GetOptions().Contains(pwoNoDefaultWiring)) WireByKind(window);
  ScheduleRefresh();
  return true;
}

void TProjectManager::RemoveWindow(TPluginWindow* window) {
  const auto it = std::find_if(FEntries.begin(), FEntries.end(), [window](const std::unique_ptr<TEntry>& e) {
    return !e->Missing && e->Address == window;
  });
  if (it == FEntries.end()) return;
  FEntries.erase(it);
  ScheduleRefresh();
}

void TProjectManager::CloseWindow(TPluginWindow* window) {
  if (FindEntry(window) == nullptr) return;
  window->UnmergeMenu(MenuManager->MainMenu());
  // The destructor removes the window from the project and the menus.
  delete window;
  MarkModified();
}

void TProjectManager::CloseProject() {
  // Taken out first: each window's destructor calls RemoveWindow.
  std::vector<std::unique_ptr<TEntry>> entries = std::move(FEntries);
  FEntries.clear();
  FParkedLinks.clear();
  FNextId = 1;
  for (const auto& entry : entries) {
    if (entry->Window.isNull()) continue;
    entry->Window->UnmergeMenu(MenuManager->MainMenu());
  }
  for (const auto& entry : entries) delete entry->Window.data();
  ScheduleRefresh();
}

// ---- Storage --------------------------------------------------------------------------------

void TProjectManager::SaveProject(TRegistryTree& tree, const std::string& path) {
  const std::string windowsKey = path + kWindowsKey;
  const std::string wiringKey = path + kWiringKey;
  tree.DeleteKey(windowsKey);
  tree.DeleteKey(wiringKey);
  tree.CreateKey(windowsKey);
  tree.CreateKey(wiringKey);

  std::set<int32_t> storedIds;
  std::vector<TEntry*> storedWindows;
  for (const auto& entry : FEntries) {
    if (entry->Missing) {
      CopySubtree(entry->Saved, "/", tree, windowsKey + "/" + entry->KeyName);
      storedIds.insert(entry->Id);
      continue;
    }
    TPluginWindow* window = entry->Window.data();
    if (window == nullptr || window->ClassName().empty() || window->GetOptions().Contains(pwoNotStored)) continue;
    const std::string key = windowsKey + "/" + WindowKeyName(entry->Id);
    tree.CreateKey(key);
    tree.WriteString(key + "/Class", window->ClassName());
    tree.WriteString(key + "/Plugin", GUIDToString(window->PluginGUID()));
    tree.WriteString(key + "/Package", window->PackageName());
    tree.WriteString(key + "/Caption", window->windowTitle().toStdString());
    tree.WriteInteger(key + "/Options", static_cast<int32_t>(window->GetOptions().Mask()));
    Cv_tree::SaveFormToRegistryTree(tree, key, window, "Form");
    tree.CreateKey(key + "/State");
    window->SaveState(tree, key + "/State");
    storedIds.insert(entry->Id);
    storedWindows.push_back(entry.get());
  }

  int link = 0;
  auto writeLink = [&](int32_t from, int32_t out, int32_t to, int32_t in) {
    const std::string key = wiringKey + "/" + kLinkPrefix + std::to_string(link++);
    tree.WriteInteger(key + "/From", from);
    tree.WriteInteger(key + "/Out", out);
    tree.WriteInteger(key + "/To", to);
    tree.WriteInteger(key + "/In", in);
  };
  for (TEntry* source : storedWindows) {
    TPluginWindow* window = source->Window.data();
    for (int out = 0; out < window->GetOutportCount(); ++out) {
      TMessagePort* port = OutPort(window, out);
      if (port == nullptr) continue;
      for (TMessageQueue* queue : port->Connections()) {
        TEntry* target = FindEntry(queue->Owner());
        if (target == nullptr || storedIds.count(target->Id) == 0) continue;
        for (int in = 0; in < target->Window->GetInportCount(); ++in) {
          if (InPort(target->Window.data(), in) != queue) continue;
          writeLink(source->Id, out, target->Id, in);
          break;
        }
      }
    }
  }
  for (const TParkedLink& parked : FParkedLinks)
    if (storedIds.count(parked.From) != 0 && storedIds.count(parked.To) != 0)
      writeLink(parked.From, parked.Out, parked.To, parked.In);
}

void TProjectManager::RestoreProject(TRegistryTree& tree, const std::string& path) {
  CloseProject();
  const std::string windowsKey = path + kWindowsKey;
  const std::string wiringKey = path + kWiringKey;
  const std::vector<std::string> keyNames = tree.GetKeyNames(windowsKey);

  int32_t maxId = 0;
  std::vector<int32_t> ids;
  std::set<int32_t> seen;
  for (const std::string& name : keyNames) {
    const int32_t id = ParseWindowId(name);
    ids.push_back(id);
    if (id > 0) {
      seen.insert(id);
      maxId = std::max(maxId, id);
    }
  }
  FNextId = maxId + 1;

  struct TRestored {
    QPointer<TPluginWindow> Window;
    std::string Key;
    bool Visible = true;
  };
  std::vector<TRestored> restored;
  std::vector<std::string> problems;
  std::set<std::string> reportedClasses;

  for (std::size_t i = 0; i < keyNames.size(); ++i) {
    const std::string key = windowsKey + "/" + keyNames[i];
    const std::string className = tree.ReadStringDef(key + "/Class", {});
    const TPluginWindowClass* windowClass = className.empty() ? nullptr : FindPluginClass(className);
    TPluginWindow* window = nullptr;
    std::string error;
    if (windowClass != nullptr) {
      try {
        window = windowClass->CreateWindow(FMainWindow.data());
      } catch (const std::exception& e) {
        error = e.what();
      } catch (...) {
        error = "unknown error";
      }
      if (window == nullptr && error.empty()) error = "no window";
    }

    auto entry = std::make_unique<TEntry>();
    entry->Id = ids[i] > 0 ? ids[i] : FNextId++;
    if (window == nullptr) {
      entry->Missing = true;
      entry->KeyName = keyNames[i];
      entry->ClassName = className;
      CopySubtree(tree, key, entry->Saved, "/");
      if (reportedClasses.insert(className).second)
        problems.push_back(windowClass == nullptr ? Format(ProjectManagerTexts::kUnknownClass, className)
                                                  : Format(ProjectManagerTexts::kCreateFailed, className, error));
      FEntries.push_back(std::move(entry));
      continue;
    }
    entry->Window = window;
    entry->Address = window;
    FEntries.push_back(std::move(entry));

    if (tree.GetValueType(key + "/Caption") == Cv_tree::vtString)
      window->setWindowTitle(QString::fromStdString(tree.ReadStringDef(key + "/Caption", {})));
    if (tree.GetValueType(key + "/Options") == Cv_tree::vtInteger) {
      const auto mask = static_cast<uint32_t>(tree.ReadIntegerDef(key + "/Options", 0));
      window->SetOptions(TPluginWindowOptions::FromMask(mask));
    }
    TRestored item{window, key, true};
    if (tree.KeyExists(key + "/Form")) item.Visible = Cv_tree::RestoreFormFromRegistryTree(tree, key, window, "Form");
    window->MergeMenu(MenuManager->MainMenu());
    restored.push_back(std::move(item));
  }

  if (!tree.KeyExists(wiringKey)) {
    // Without stored wiring the windows are wired by kind, as if added one by one.
    for (TPluginWindow* window : Windows())
      if (!window->GetOptions().Contains(pwoNoDefaultWiring)) WireByKind(window);
  } else {
    for (const std::string& name : tree.GetKeyNames(wiringKey)) {
      const std::string key = wiringKey + "/" + name;
      const TParkedLink link{tree.ReadIntegerDef(key + "/From", -1), tree.ReadIntegerDef(key + "/Out", -1),
                             tree.ReadIntegerDef(key + "/To", -1), tree.ReadIntegerDef(key + "/In", -1)};
      const TEntry* from = FindEntry(link.From);
      const TEntry* to = FindEntry(link.To);
      if (from == nullptr || to == nullptr || link.Out < 0 || link.In < 0) continue;
      if (from->Missing || to->Missing) {
        FParkedLinks.push_back(link);
        continue;
      }
      TMessagePort* port = OutPort(from->Window.data(), link.Out);
      TMessageQueue* queue = InPort(to->Window.data(), link.In);
      if (port != nullptr && queue != nullptr) port->Connect(queue);
    }
  }

  for (const TRestored& item : restored) {
    if (item.Window.isNull()) continue;
    const std::string stateKey = item.Key + "/State";
    if (tree.KeyExists(stateKey))
      item.Window->RestoreState(tree, stateKey);
    else
      item.Window->CreateState(tree, stateKey);
  }
  for (const TRestored& item : restored)
    if (!item.Window.isNull() && item.Visible) ShowWindow(item.Window.data());
  for (const TRestored& item : restored)
    if (!item.Window.isNull()) item.Window->Setup();
  for (const TRestored& item : restored)
    if (!item.Window.isNull()) item.Window->Start();

  ScheduleRefresh();
  if (!problems.empty()) {
    std::string text;
    for (const std::string& line : problems) text += line + "\r\n";
    text += ProjectManagerTexts::kKeptNote;
    Utils::MessageDlg(text, Utils::mtWarning, {Utils::mbOK});
  }
}

// ---- The window's lists ---------------------------------------------------------------------

void TProjectManager::ScheduleRefresh() {
  if (FRefreshScheduled) return;
  FRefreshScheduled = true;
  QTimer::singleShot(0, this, [this] {
    FRefreshScheduled = false;
    Refresh();
  });
}

void TProjectManager::showEvent(QShowEvent* event) {
  Refresh();
  QWidget::showEvent(event);
}

void TProjectManager::Refresh() {
  FFilling = true;
  // The selection survives the rebuild by what it names.
  int selectedKind = -1, selectedId = 0, selectedPort = 0;
  if (QTreeWidgetItem* current = FWindowTree->currentItem()) {
    selectedKind = current->data(0, kKindRole).toInt();
    selectedId = current->data(0, kIdRole).toInt();
    selectedPort = current->data(0, kPortRole).toInt();
  }
  FWindowTree->clear();

  // Every out-port of the project, to name the source of an in-port's connections.
  std::map<const TMessagePort*, std::pair<TEntry*, int>> outPorts;
  for (const auto& entry : FEntries) {
    if (entry->Missing || entry->Window.isNull()) continue;
    for (int out = 0; out < entry->Window->GetOutportCount(); ++out)
      if (TMessagePort* port = OutPort(entry->Window.data(), out)) outPorts[port] = {entry.get(), out};
  }
  auto inPortIndex = [](TEntry* entry, const TMessageQueue* queue) {
    for (int in = 0; in < entry->Window->GetInportCount(); ++in)
      if (InPort(entry->Window.data(), in) == queue) return in;
    return -1;
  };
  auto makeItem = [](QTreeWidgetItem* parent, const QString& text, TNodeKind kind, int32_t id, int port) {
    auto* item = new QTreeWidgetItem(parent, {text});
    item->setData(0, kKindRole, static_cast<int>(kind));
    item->setData(0, kIdRole, id);
    item->setData(0, kPortRole, port);
    return item;
  };

  QTreeWidgetItem* reselect = nullptr;
  auto consider = [&](QTreeWidgetItem* item, TNodeKind kind, int32_t id, int port) {
    if (kind == selectedKind && id == selectedId && (kind == nkWindow || port == selectedPort)) reselect = item;
  };

  for (const auto& entry : FEntries) {
    auto* top = new QTreeWidgetItem(FWindowTree);
    top->setData(0, kKindRole, static_cast<int>(nkWindow));
    top->setData(0, kIdRole, entry->Id);
    top->setData(0, kPortRole, 0);
    consider(top, nkWindow, entry->Id, 0);
    if (entry->Missing || entry->Window.isNull()) {
      top->setText(0, QString::fromStdString(Format(ProjectManagerTexts::kMissingEntry, entry->ClassName)));
      top->setText(1, QString::fromStdString(entry->ClassName));
      continue;
    }
    TPluginWindow* window = entry->Window.data();
    top->setText(0, Title(window));
    top->setText(1, QString::fromStdString(window->ClassName()));
    for (int out = 0; out < window->GetOutportCount(); ++out) {
      TMessagePort* port = OutPort(window, out);
      if (port == nullptr) continue;
      auto* item = makeItem(top, QStringLiteral("Out %1 [%2]").arg(out).arg(QString::fromStdString(port->Kind())),
                            nkOutPort, entry->Id, out);
      consider(item, nkOutPort, entry->Id, out);
      for (TMessageQueue* queue : port->Connections()) {
        TEntry* target = FindEntry(queue->Owner());
        const int in = target != nullptr ? inPortIndex(target, queue) : -1;
        const QString text = target != nullptr && in >= 0
                                 ? QStringLiteral("\u2192 %1: In %2").arg(Title(target->Window.data())).arg(in)
                                 : QStringLiteral("\u2192 (outside the project)");
        makeItem(item, text, nkLink, entry->Id, out);
      }
    }
    for (int in = 0; in < window->GetInportCount(); ++in) {
      TMessageQueue* queue = InPort(window, in);
      if (queue == nullptr) continue;
      auto* item = makeItem(top, QStringLiteral("In %1 [%2]").arg(in).arg(QString::fromStdString(queue->Kind())),
                            nkInPort, entry->Id, in);
      consider(item, nkInPort, entry->Id, in);
      for (const TMessagePort* port : queue->Ports()) {
        const auto source = outPorts.find(port);
        const QString text = source != outPorts.end()
                                 ? QStringLiteral("\u2190 %1: Out %2")
                                       .arg(Title(source->second.first->Window.data()))
                                       .arg(source->second.second)
                                 : QStringLiteral("\u2190 (outside the project)");
        makeItem(item, text, nkLink, entry->Id, in);
      }
    }
  }
  FWindowTree->expandAll();
  if (reselect != nullptr) FWindowTree->setCurrentItem(reselect);
  FillTargets();
  FFilling = false;
}

void TProjectManager::SelectedOutPort(TPluginWindow*& window, int& index) const {
  window = nullptr;
  index = -1;
  QTreeWidgetItem* current = FWindowTree->currentItem();
  if (current == nullptr || current->data(0, kKindRole).toInt() != nkOutPort) return;
  const TEntry* entry = FindEntry(current->data(0, kIdRole).toInt());
  if (entry == nullptr || entry->Missing || entry->Window.isNull()) return;
  window = entry->Window.data();
  index = current->data(0, kPortRole).toInt();
}

void TProjectManager::SelectedTarget(TPluginWindow*& window, int& index) const {
  window = nullptr;
  index = -1;
  QListWidgetItem* current = FTargetList->currentItem();
  if (current == nullptr) return;
  const TEntry* entry = FindEntry(current->data(kIdRole).toInt());
  if (entry == nullptr || entry->Missing || entry->Window.isNull()) return;
  window = entry->Window.data();
  index = current->data(kPortRole).toInt();
}

void TProjectManager::FillTargets() {
  const bool wasFilling = FFilling;
  FFilling = true;
  const int row = FTargetList->currentRow();
  FTargetList->clear();
  TPluginWindow* source = nullptr;
  int out = -1;
  SelectedOutPort(source, out);
  TMessagePort* port = OutPort(source, out);
  FTargetList->setEnabled(port != nullptr);
  FConnectBtn->setEnabled(port != nullptr);
  FDisconnectBtn->setEnabled(port != nullptr);
  if (port != nullptr) {
    for (const auto& entry : FEntries) {
      if (entry->Missing || entry->Window.isNull()) continue;
      for (int in = 0; in < entry->Window->GetInportCount(); ++in) {
        TMessageQueue* queue = InPort(entry->Window.data(), in);
        if (queue == nullptr) continue;
        auto* item = new QListWidgetItem(QStringLiteral("%1: In %2 [%3]")
                                             .arg(Title(entry->Window.data()))
                                             .arg(in)
                                             .arg(QString::fromStdString(queue->Kind())),
                                         FTargetList);
        item->setData(kIdRole, entry->Id);
        item->setData(kPortRole, in);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(port->IsConnected(queue) ? Qt::Checked : Qt::Unchecked);
      }
    }
    if (row >= 0 && row < FTargetList->count()) FTargetList->setCurrentRow(row);
  }
  FFilling = wasFilling;
}

void TProjectManager::OnTargetChanged(QListWidgetItem* item) {
  if (FFilling || item == nullptr) return;
  TPluginWindow* source = nullptr;
  int out = -1;
  SelectedOutPort(source, out);
  const TEntry* target = FindEntry(item->data(kIdRole).toInt());
  if (source == nullptr || target == nullptr || target->Missing || target->Window.isNull()) return;
  const int in = item->data(kPortRole).toInt();
  if (item->checkState() == Qt::Checked)
    Connect(source, out, target->Window.data(), in);
  else
    Disconnect(source, out, target->Window.data(), in);
}

void TProjectManager::ConnectSelected(bool connect) {
  TPluginWindow* source = nullptr;
  TPluginWindow* target = nullptr;
  int out = -1, in = -1;
  SelectedOutPort(source, out);
  SelectedTarget(target, in);
  if (source == nullptr || target == nullptr) return;
  if (connect)
    Connect(source, out, target, in);
  else
    Disconnect(source, out, target, in);
  FillTargets();
}

void TProjectManager::CloseSelected() {
  QTreeWidgetItem* current = FWindowTree->currentItem();
  if (current == nullptr) return;
  const int32_t id = current->data(0, kIdRole).toInt();
  TEntry* entry = FindEntry(id);
  if (entry == nullptr) return;
  if (entry->Missing || entry->Window.isNull()) {
    // Closing a placeholder drops its saved keys on purpose.
    std::erase_if(FEntries, [id](const std::unique_ptr<TEntry>& e) { return e->Id == id; });
    MarkModified();
  } else {
    CloseWindow(entry->Window.data());
  }
  Refresh();
}
