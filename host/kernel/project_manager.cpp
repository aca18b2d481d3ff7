/*
 * Implements the project manager window. It owns a TProjectModel holding the project's windows,
 * connections and stored entries, plus a TWindows adapter through which the model creates, wires,
 * saves and restores TPluginWindow objects. Connect, disconnect, add and close go through the
 * manager. Each change updates the model, marks the configuration modified and schedules a
 * deferred Refresh, which rebuilds the window tree and the target list. The FFilling flag keeps
 * signals raised during a rebuild from being taken as user edits.
 */
#include "host/kernel/project_manager.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

#include "host/kernel/core/project_model.h"
#include "host/kernel/menu_manager.h"
#include "host/kernel/message_dispatch.h"
#include "host/kernel/plugin_window.h"
#include "host/kernel/window_classes.h"
#include "host/kernel/window_helpers.h"
#include "host/tree/Cv_tree.h"
#include "util/Utils.h"
#include "util/form_helpers.h"

// Set by the first manager constructed and cleared only by that manager's destructor.
TProjectManager* ProjectManager = nullptr;

namespace {

using Cv_tree::TRegistryTree;
using Utils::Forms::Captioned;
using Utils::Forms::Named;
using Utils::Forms::Q;

// Node kinds of the window tree, kept in Qt::UserRole.
enum TNodeKind { nkWindow, nkOutPort, nkInPort, nkLink };
// Every tree item keeps its node kind, the model's entry id and a port index, so a selection names
// an entry rather than a window pointer.
constexpr int kKindRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kPortRole = Qt::UserRole + 2;

// An untitled window is shown by its class name.
QString Title(TPluginWindow* window) {
  const QString title = window->windowTitle();
  return title.isEmpty() ? QString::fromStdString(window->ClassName()) : title;
}

// Does nothing when there is no GlobalState.
void MarkModified() {
  if (Utils::GlobalState != nullptr) Utils::GlobalState->SetConfigModified(true);
}

}  // namespace

// What the model needs of the windows, over TPluginWindow and the window-class registry.
class TProjectManager::TWindows final : public IProjectWindows {
public:
  // The manager owns this adapter through FWindows, so the reference outlives it.
  explicit TWindows(TProjectManager& manager) : FManager(manager) {}

  bool HasClass(const std::string& className) override { return FindPluginClass(className) != nullptr; }
  // New windows get the main window as their Qt parent; that is null when SetMainWindow was not
  // called or the main window is gone. Each created window is tracked so that its destruction
  // leaves the model.
  TPluginWindow* CreateWindow(const std::string& className) override {
    const TPluginWindowClass* windowClass = FindPluginClass(className);
    TPluginWindow* window = windowClass != nullptr ? windowClass->CreateWindow(FManager.FMainWindow.data()) : nullptr;
    if (window != nullptr) FManager.Track(window);
    return window;
  }
  int InportCount(TPluginWindow* window) override { return window->GetInportCount(); }
  TMessageQueue* Inport(TPluginWindow* window, int index) override { return window->GetInports(index); }
  int OutportCount(TPluginWindow* window) override { return window->GetOutportCount(); }
  TMessagePort* Outport(TPluginWindow* window, int index) override { return window->GetOutports(index); }
  TPluginWindowOptions Options(TPluginWindow* window) override { return window->GetOptions(); }
  void SetOptions(TPluginWindow* window, TPluginWindowOptions options) override { window->SetOptions(options); }
  TClassRecord ClassRecord(TPluginWindow* window) override {
    return {window->ClassName(), window->PluginGUID(), window->PackageName()};
  }
  std::string Caption(TPluginWindow* window) override { return window->windowTitle().toStdString(); }
  void SetCaption(TPluginWindow* window, const std::string& caption) override {
    window->setWindowTitle(QString::fromStdString(caption));
  }
  void SaveLayout(TPluginWindow* window, TRegistryTree& tree, const std::string& key) override {
    Cv_tree::SaveFormToRegistryTree(tree, key, window, {});
  }
  // Starts a restore of a project's windows: each window restored after this is cascaded off
  // the places of those restored before it.
  void BeginRestore() { FPlaced.clear(); }
  // FPlaced grows with each restored window, so later windows are cascaded off earlier ones; Moved
  // reports whether the restore moved this one.
  TRestoredLayout RestoreLayout(TPluginWindow* window, TRegistryTree& tree, const std::string& key) override {
    TRestoredLayout layout;
    layout.Visible = Cv_tree::RestoreFormFromRegistryTree(tree, key, window, {}, &FPlaced, &layout.Moved);
    return layout;
  }
  void SaveState(TPluginWindow* window, TRegistryTree& tree, const std::string& key) override {
    window->SaveState(tree, key);
  }
  void RestoreState(TPluginWindow* window, TRegistryTree& tree, const std::string& key) override {
    window->RestoreState(tree, key);
  }
  void CreateState(TPluginWindow* window, TRegistryTree& tree, const std::string& key) override {
    window->CreateState(tree, key);
  }
  void MergeMenu(TPluginWindow* window) override { window->MergeMenu(MenuManager->MainMenu()); }
  // A dialog is application-modal already (SetOptions); it is shown like any other window.
  void Show(TPluginWindow* window) override { window->show(); }
  void Setup(TPluginWindow* window) override { window->Setup(); }
  void Start(TPluginWindow* window) override { window->Start(); }

private:
  TProjectManager& FManager;
  // Rectangles of the windows restored since the last BeginRestore.
  std::vector<Utils::TWindowRect> FPlaced;
};

// FModel is built from *FWindows, so FWindows must be declared, and thus initialised, before
// FModel.
TProjectManager::TProjectManager(QWidget* owner)
    : QWidget(owner, Qt::Window),
      FWindows(std::make_unique<TWindows>(*this)),
      FModel(std::make_unique<TProjectModel>(*FWindows)) {
  InstallMessageDispatch();
  // Later managers still work; their windows leave them through Track.
  if (ProjectManager == nullptr) ProjectManager = this;
  Named(this, "ProjectManager");
  setWindowTitle(Q(ProjectManagerTexts::kCaption));

  FWindowTree = Named(new QTreeWidget(this), "WindowTree");
  FWindowTree->setAccessibleName(Q(ProjectManagerTexts::kWindowTreeName));
  FWindowTree->setColumnCount(2);
  FWindowTree->setHeaderLabels({Q(ProjectManagerTexts::kWindowColumn), Q(ProjectManagerTexts::kClassColumn)});
  FWindowTree->header()->setStretchLastSection(true);

  auto* targetLabel = new QLabel(Q(ProjectManagerTexts::kTargetLabel), this);
  FTargetList = Named(new QListWidget(this), "TargetList");
  FTargetList->setAccessibleName(Q(ProjectManagerTexts::kTargetListName));
  targetLabel->setBuddy(FTargetList);

  FConnectBtn = Captioned(new QPushButton(Q(ProjectManagerTexts::kConnectBtn), this), "ConnectBtn");
  FDisconnectBtn = Captioned(new QPushButton(Q(ProjectManagerTexts::kDisconnectBtn), this), "DisconnectBtn");
  FCloseWindowBtn = Captioned(new QPushButton(Q(ProjectManagerTexts::kCloseWindowBtn), this), "CloseWindowBtn");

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

  // The current item changes while Refresh rebuilds the tree; FFilling suppresses that, since
  // Refresh fills the targets itself at the end.
  connect(FWindowTree, &QTreeWidget::currentItemChanged, this, [this] {
    if (!FFilling) FillTargets();
  });
  // setCheckState during FillTargets also emits itemChanged; OnTargetChanged drops those through
  // FFilling.
  connect(FTargetList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { OnTargetChanged(item); });
  connect(FConnectBtn, &QPushButton::clicked, this, [this] { ConnectSelected(true); });
  connect(FDisconnectBtn, &QPushButton::clicked, this, [this] { ConnectSelected(false); });
  connect(FCloseWindowBtn, &QPushButton::clicked, this, [this] { CloseSelected(); });
  // Fills the lists once at construction, before any window exists.
  Refresh();
}

// Another manager may already hold the global; only a manager that is the global clears it.
TProjectManager::~TProjectManager() {
  if (ProjectManager == this) ProjectManager = nullptr;
}

// Kept as the parent for windows created from a class.
void TProjectManager::SetMainWindow(QWidget* mainWindow) { FMainWindow = mainWindow; }

QWidget* TProjectManager::MainWindow() const { return FMainWindow.data(); }

// QObject::destroyed fires after the TPluginWindow destructor has run. RemoveWindow then refreshes
// only if the model still held the window.
void TProjectManager::Track(TPluginWindow* window) {
  // The kernel calls RemoveWindow from the window's destructor for the single ProjectManager;
  // this covers any other manager too. Only the address is used once the window is gone.
  connect(window, &QObject::destroyed, this, [this, window] { RemoveWindow(window); });
}

std::vector<TPluginWindow*> TProjectManager::Windows() const { return FModel->Windows(); }

std::vector<std::string> TProjectManager::MissingClasses() const { return FModel->MissingClasses(); }

// ---- Wiring ---------------------------------------------------------------------------------

bool TProjectManager::IsConnected(TPluginWindow* from, int outIndex, TPluginWindow* to, int inIndex) const {
  return FModel->IsConnected(from, outIndex, to, inIndex);
}

// A link the model refuses leaves the modified flag and the lists untouched.
bool TProjectManager::Connect(TPluginWindow* from, int outIndex, TPluginWindow* to, int inIndex) {
  if (!FModel->Connect(from, outIndex, to, inIndex)) return false;
  MarkModified();
  ScheduleRefresh();
  return true;
}

bool TProjectManager::Disconnect(TPluginWindow* from, int outIndex, TPluginWindow* to, int inIndex) {
  if (!FModel->Disconnect(from, outIndex, to, inIndex)) return false;
  MarkModified();
  ScheduleRefresh();
  return true;
}

// ---- Windows --------------------------------------------------------------------------------

TPluginWindow* TProjectManager::AddWindow(const std::string& className) {
  // An unknown class answers null without telling the user.
  const TPluginWindowClass* windowClass = FindPluginClass(className);
  if (windowClass == nullptr) return nullptr;
  // A single-instance class gets its existing window brought forward instead of a second one.
  if (TPluginWindow* single = FModel->SingleInstance(windowClass->ClassName())) {
    BringToFront(single);
    return single;
  }

  // A failure with an empty Error message is silent.
  const TProjectModel::TCreated created = FModel->CreateWindow(className);
  if (created.Window == nullptr) {
    // A menu command has no caller to hand an exception to; the user is told instead.
    if (!created.Error.empty())
      Utils::MessageDlg(KernelTexts::Format(ProjectManagerTexts::kCreateFailed, className, created.Error),
                        Utils::mtError, {Utils::mbOK});
    return nullptr;
  }

  // Setup, Start and ExecuteVerb may close the window; the QPointer turns null then, so every
  // later step is checked and the caller gets null.
  QPointer<TPluginWindow> window(created.Window);
  // Menus are merged before the window joins the model and before Setup runs.
  window->MergeMenu(MenuManager->MainMenu());
  FModel->Add(window);
  MarkModified();
  ScheduleRefresh();
  window->Setup();
  if (window) window->Start();
  // A window added during a run gets kVerbStartRun so that it takes part at once.
  if (window && MenuManager->GetRunning()) window->ExecuteVerb(kVerbStartRun);
  if (window) BringToFront(window);
  return window.data();
}

// A window created elsewhere joins the project; if the model refuses it, it is not tracked, and
// adopting does not mark the project modified.
bool TProjectManager::AdoptWindow(TPluginWindow* window) {
  if (!FModel->Add(window)) return false;
  Track(window);
  ScheduleRefresh();
  return true;
}

// Reached from the window's destructor and from the destroyed signal; only the call that really
// removes the window schedules a refresh.
void TProjectManager::RemoveWindow(TPluginWindow* window) {
  if (FModel->Remove(window)) ScheduleRefresh();
}

// Windows of other projects are ignored; the menus are unmerged while the window still exists.
void TProjectManager::CloseWindow(TPluginWindow* window) {
  if (!FModel->Contains(window)) return;
  window->UnmergeMenu(MenuManager->MainMenu());
  // The destructor removes the window from the project and the menus.
  delete window;
  MarkModified();
}

void TProjectManager::CloseProject() {
  // Taken out first: each window's destructor calls RemoveWindow. Guarded, since closing one
  // window may close another.
  std::vector<QPointer<TPluginWindow>> windows;
  // Clear empties the model first, so the RemoveWindow calls made from the destructors find
  // nothing to remove.
  for (TPluginWindow* window : FModel->Clear()) windows.emplace_back(window);
  for (const auto& window : windows)
    if (window) window->UnmergeMenu(MenuManager->MainMenu());
  // A window already deleted by another's destructor leaves a null QPointer, and deleting null
  // does nothing.
  for (const auto& window : windows) delete window.data();
  ScheduleRefresh();
}

// ---- Storage --------------------------------------------------------------------------------

void TProjectManager::SaveProject(TRegistryTree& tree, const std::string& path) { FModel->Save(tree, path); }

// The current project is closed before the restore, and BeginRestore then starts the cascade
// afresh. A non-empty report is shown as a warning once all windows are restored.
void TProjectManager::RestoreProject(TRegistryTree& tree, const std::string& path) {
  CloseProject();
  FWindows->BeginRestore();
  const std::string report = FModel->Restore(tree, path);
  ScheduleRefresh();
  if (!report.empty()) Utils::MessageDlg(report, Utils::mtWarning, {Utils::mbOK});
}

// ---- The window's lists ---------------------------------------------------------------------

void TProjectManager::ScheduleRefresh() {
  // Many changes within one event pass lead to a single Refresh; with this as the context object,
  // the timer never runs after the manager is destroyed.
  if (FRefreshScheduled) return;
  FRefreshScheduled = true;
  QTimer::singleShot(0, this, [this] {
    FRefreshScheduled = false;
    Refresh();
  });
}

// Rebuilds on showing, so a hidden manager's lists are current when it appears.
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
  std::map<const TMessagePort*, std::pair<TPluginWindow*, int>> outPorts;
  // Maps each project out-port to its window and index; an in-port link whose port is not in this
  // map comes from outside the project.
  for (TPluginWindow* window : FModel->Windows())
    for (int out = 0; out < window->GetOutportCount(); ++out)
      if (TMessagePort* port = FModel->OutPort(window, out)) outPorts[port] = {window, out};
  // Stores the same three roles as the top-level items, so selection and lookups treat every node
  // alike.
  auto makeItem = [](QTreeWidgetItem* parent, const QString& text, TNodeKind kind, int32_t id, int port) {
    auto* item = new QTreeWidgetItem(parent, {text});
    item->setData(0, kKindRole, static_cast<int>(kind));
    item->setData(0, kIdRole, id);
    item->setData(0, kPortRole, port);
    return item;
  };

  QTreeWidgetItem* reselect = nullptr;
  // Window nodes match on id alone, port nodes also on port index; link nodes are never
  // considered, so a selected link is not restored.
  auto consider = [&](QTreeWidgetItem* item, TNodeKind kind, int32_t id, int port) {
    if (kind == selectedKind && id == selectedId && (kind == nkWindow || port == selectedPort)) reselect = item;
  };

  for (const TProjectModel::TEntryInfo& entry : FModel->Entries()) {
    auto* top = new QTreeWidgetItem(FWindowTree);
    top->setData(0, kKindRole, static_cast<int>(nkWindow));
    top->setData(0, kIdRole, entry.Id);
    top->setData(0, kPortRole, 0);
    consider(top, nkWindow, entry.Id, 0);
    TPluginWindow* window = entry.Window;
    // An entry without a window is a placeholder for a class that could not be created; it shows
    // the class name and has no port nodes.
    if (window == nullptr) {
      top->setText(0, Q(KernelTexts::Format(ProjectManagerTexts::kMissingEntry, entry.ClassName)));
      top->setText(1, Q(entry.ClassName));
      continue;
    }
    top->setText(0, Title(window));
    top->setText(1, Q(window->ClassName()));
    for (int out = 0; out < window->GetOutportCount(); ++out) {
      TMessagePort* port = FModel->OutPort(window, out);
      if (port == nullptr) continue;
      auto* item = makeItem(top, Q(ProjectManagerTexts::kOutPortNode).arg(out).arg(Q(port->Kind())), nkOutPort,
                            entry.Id, out);
      consider(item, nkOutPort, entry.Id, out);
      for (TMessageQueue* queue : port->Connections()) {
        // A queue owned by a window outside the project counts as no target; InPortIndex then
        // yields a negative index and the outside text is used.
        TPluginWindow* target = FModel->Contains(queue->Owner()) ? queue->Owner() : nullptr;
        const int in = FModel->InPortIndex(target, queue);
        const QString text = target != nullptr && in >= 0
                                 ? Q(ProjectManagerTexts::kFeedsNode).arg(Title(target)).arg(in)
                                 : Q(ProjectManagerTexts::kFeedsOutsideNode);
        makeItem(item, text, nkLink, entry.Id, out);
      }
    }
    for (int in = 0; in < window->GetInportCount(); ++in) {
      TMessageQueue* queue = FModel->InPort(window, in);
      if (queue == nullptr) continue;
      auto* item = makeItem(top, Q(ProjectManagerTexts::kInPortNode).arg(in).arg(Q(queue->Kind())), nkInPort,
                            entry.Id, in);
      consider(item, nkInPort, entry.Id, in);
      for (const TMessagePort* port : queue->Ports()) {
        const auto source = outPorts.find(port);
        const QString text = source != outPorts.end()
                                 ? Q(ProjectManagerTexts::kFedByNode).arg(Title(source->second.first)).arg(source->second.second)
                                 : Q(ProjectManagerTexts::kFedByOutsideNode);
        makeItem(item, text, nkLink, entry.Id, in);
      }
    }
  }
  FWindowTree->expandAll();
  // When nothing matched, the rebuilt tree has no current item.
  if (reselect != nullptr) FWindowTree->setCurrentItem(reselect);
  // Runs while FFilling is still set; FillTargets restores the flag to that state rather than
  // clearing it.
  FillTargets();
  FFilling = false;
}

// Answers null and -1 unless the current node is an out-port whose window still exists.
void TProjectManager::SelectedOutPort(TPluginWindow*& window, int& index) const {
  window = nullptr;
  index = -1;
  QTreeWidgetItem* current = FWindowTree->currentItem();
  if (current == nullptr || current->data(0, kKindRole).toInt() != nkOutPort) return;
  window = FModel->WindowOf(current->data(0, kIdRole).toInt());
  if (window != nullptr) index = current->data(0, kPortRole).toInt();
}

// As SelectedOutPort, but for the current row of the target list.
void TProjectManager::SelectedTarget(TPluginWindow*& window, int& index) const {
  window = nullptr;
  index = -1;
  QListWidgetItem* current = FTargetList->currentItem();
  if (current == nullptr) return;
  window = FModel->WindowOf(current->data(kIdRole).toInt());
  if (window != nullptr) index = current->data(kPortRole).toInt();
}

void TProjectManager::FillTargets() {
  // Saved and restored so that a call from Refresh leaves FFilling set for the rest of Refresh.
  const bool wasFilling = FFilling;
  FFilling = true;
  // Restored by position only, so after the list changes the same row may name another target.
  const int row = FTargetList->currentRow();
  FTargetList->clear();
  TPluginWindow* source = nullptr;
  int out = -1;
  SelectedOutPort(source, out);
  TMessagePort* port = FModel->OutPort(source, out);
  // Without a selected out-port, the list and both buttons are disabled and the list stays empty.
  FTargetList->setEnabled(port != nullptr);
  FConnectBtn->setEnabled(port != nullptr);
  FDisconnectBtn->setEnabled(port != nullptr);
  if (port != nullptr) {
    for (const TProjectModel::TEntryInfo& entry : FModel->Entries()) {
      if (entry.Window == nullptr) continue;
      for (int in = 0; in < entry.Window->GetInportCount(); ++in) {
        TMessageQueue* queue = FModel->InPort(entry.Window, in);
        if (queue == nullptr) continue;
        auto* item = new QListWidgetItem(
            Q(ProjectManagerTexts::kTargetEntry).arg(Title(entry.Window)).arg(in).arg(Q(queue->Kind())), FTargetList);
        item->setData(kIdRole, entry.Id);
        item->setData(kPortRole, in);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The check mark shows whether the selected out-port already feeds this queue.
        item->setCheckState(port->IsConnected(queue) ? Qt::Checked : Qt::Unchecked);
      }
    }
    if (row >= 0 && row < FTargetList->count()) FTargetList->setCurrentRow(row);
  }
  FFilling = wasFilling;
}

// Toggling a check box links or unlinks the selected out-port and that target at once.
void TProjectManager::OnTargetChanged(QListWidgetItem* item) {
  if (FFilling || item == nullptr) return;
  TPluginWindow* source = nullptr;
  int out = -1;
  SelectedOutPort(source, out);
  TPluginWindow* target = FModel->WindowOf(item->data(kIdRole).toInt());
  // The source is null when the tree selection is not an out-port, or its window is gone.
  if (source == nullptr || target == nullptr) return;
  const int in = item->data(kPortRole).toInt();
  if (item->checkState() == Qt::Checked)
    Connect(source, out, target, in);
  else
    Disconnect(source, out, target, in);
}

// The buttons act on the current target row, whatever its check box shows.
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
  // Refills at once, so the check marks show the change before the deferred refresh.
  FillTargets();
}

// Port and link nodes carry their window's id, so closing works from any node of a window.
void TProjectManager::CloseSelected() {
  QTreeWidgetItem* current = FWindowTree->currentItem();
  if (current == nullptr) return;
  const int32_t id = current->data(0, kIdRole).toInt();
  // A live window is closed; an id without a window names a placeholder entry, which is removed.
  if (TPluginWindow* window = FModel->WindowOf(id)) {
    CloseWindow(window);
  } else if (FModel->RemoveEntry(id)) {
    // Closing a placeholder drops its saved keys on purpose.
    MarkModified();
  } else {
    // Neither a window nor a removable entry: nothing changed, so there is no refresh.
    return;
  }
  // Refreshes at once rather than deferred, so the closed window's nodes are gone before the next
  // event.
  Refresh();
}
