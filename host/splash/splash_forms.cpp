#include "host/splash/splash_forms.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "host/kernel/window_classes.h"
#include "host/splash/splash_exports.h"
#include "util/form_helpers.h"

namespace {

constexpr const char* kProductName = "Corvane";
constexpr const char* kVersionText = "Version " CV_VERSION;
constexpr const char* kAboutCaption = "About Corvane";

// The text UpdateSplashText set last; a splash form created later starts with it.
QString& CurrentSplashText() {
  static QString text;
  return text;
}

// The splash forms alive now, so that UpdateSplashText reaches every one of them.
std::vector<TSplashForm*>& LiveSplashForms() {
  static std::vector<TSplashForm*> forms;
  return forms;
}

using Utils::Forms::Named;

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text = {}) {
  return Named(new QLabel(text, parent), name);
}

}  // namespace

// ---- TSplashForm ---------------------------------------------------------------------------

TSplashForm::TSplashForm(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  Named(this, "TSplashForm");
  setWindowTitle(QString::fromLatin1(kProductName));

  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Box | QFrame::Plain);
  frame->setLineWidth(2);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(32, 24, 32, 24);
  layout->setSpacing(8);

  auto* product = NewLabel(frame, "ProductName", QString::fromLatin1(kProductName));
  QFont big = product->font();
  big.setPointSizeF(big.pointSizeF() * 2.5);
  big.setBold(true);
  product->setFont(big);
  product->setAlignment(Qt::AlignCenter);
  auto* version = NewLabel(frame, "Version", QString::fromLatin1(kVersionText));
  version->setAlignment(Qt::AlignCenter);
  FText = NewLabel(frame, "SplashText", CurrentSplashText());
  FText->setAlignment(Qt::AlignCenter);
  FText->setMinimumWidth(320);

  layout->addWidget(product);
  layout->addWidget(version);
  layout->addSpacing(12);
  layout->addWidget(FText);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);

  LiveSplashForms().push_back(this);
}

TSplashForm::~TSplashForm() {
  auto& forms = LiveSplashForms();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

void TSplashForm::SetText(const QString& text) { FText->setText(text); }

QString TSplashForm::Text() const { return FText->text(); }

void TSplashForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (QScreen* where = screen()) {
    adjustSize();
    QRect frame = geometry();
    frame.moveCenter(where->availableGeometry().center());
    move(frame.topLeft());
  }
}

// ---- TAboutBox -----------------------------------------------------------------------------

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
  Named(this, "TAboutBox");
  setWindowTitle(QString::fromLatin1(kAboutCaption));
  setAccessibleName(QString::fromLatin1(kAboutCaption));

  auto* layout = new QVBoxLayout(this);
  auto* product = NewLabel(this, "ProductName", QString::fromLatin1(kProductName));
  QFont big = product->font();
  big.setPointSizeF(big.pointSizeF() * 1.8);
  big.setBold(true);
  product->setFont(big);
  layout->addWidget(product);
  layout->addWidget(NewLabel(this, "Version", QString::fromLatin1(kVersionText)));

  for (int32_t i = 0; i < kAboutTextLines; ++i) {
    const QByteArray name = "TextLine" + QByteArray::number(i);
    FLines[i] = NewLabel(this, name.constData());
    FLines[i]->setTextFormat(Qt::PlainText);
    FLines[i]->setVisible(false);
    layout->addWidget(FLines[i]);
  }

  FLinkLayout = new QVBoxLayout;
  layout->addLayout(FLinkLayout);

  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  Utils::Forms::Captioned(ok, "OKBtn");
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

HRESULT TAboutBox::QueryInterface(const GUID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IAboutDialog) {
    *object = static_cast<IAboutDialog*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// The form's lifetime is its owner's (Qt parent or the creator's delete): the count is kept
// for the callers' bookkeeping only and never frees the form.
uint32_t TAboutBox::AddRef() { return ++FRefCount; }

uint32_t TAboutBox::Release() {
  if (FRefCount > 0) --FRefCount;
  return FRefCount;
}

void TAboutBox::SetFlag(bool flag) { FFlag = flag; }

bool TAboutBox::GetFlag() { return FFlag; }

void TAboutBox::SetTextLine(int32_t index, const std::string& text) {
  if (index < 0 || index >= kAboutTextLines) return;
  FLines[index]->setText(QString::fromStdString(text));
  FLines[index]->setVisible(!text.empty());
}

void TAboutBox::SetLink(int32_t index, const std::string& text, const std::string& target) {
  if (index < 0 || index >= kAboutMaxLinks) return;
  if (text.empty()) {
    // The end of the list: this link and all after it go.
    if (static_cast<size_t>(index) < FLinks.size()) FLinks.resize(static_cast<size_t>(index));
  } else {
    if (static_cast<size_t>(index) >= FLinks.size()) FLinks.resize(static_cast<size_t>(index) + 1);
    FLinks[static_cast<size_t>(index)] = {text, target};
  }
  ShowLinks();
}

void TAboutBox::ShowLinks() {
  for (QLabel* label : FLinkLabels) delete label;
  FLinkLabels.clear();
  for (size_t i = 0; i < FLinks.size(); ++i) {
    const QByteArray name = "Link" + QByteArray::number(static_cast<qulonglong>(i));
    QLabel* label = NewLabel(this, name.constData());
    const TLink& link = FLinks[i];
    const QString text = QString::fromStdString(link.Text).toHtmlEscaped();
    // A link whose target is empty is shown as plain text; there is nothing to open.
    if (link.Target.empty()) {
      label->setText(text);
    } else {
      label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                         .arg(QString::fromStdString(link.Target).toHtmlEscaped(), text));
      label->setToolTip(QString::fromStdString(link.Target));
    }
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    // Tab reaches every link and Return opens it, as a click does.
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setAccessibleName(QString::fromStdString(link.Text));
    FLinkLayout->addWidget(label);
    FLinkLabels.push_back(label);
  }
  // The links stand above OK but were made after it: Tab goes down the links, then to OK.
  if (!FLinkLabels.empty())
    if (auto* ok = findChild<QPushButton*>(QStringLiteral("OKBtn"))) setTabOrder(FLinkLabels.back(), ok);
}

// ---- Module registration and exports -------------------------------------------------------

namespace {

// Registers the forms when the module is loaded and removes them before it is unloaded,
// since the registry calls the factories that live in this module.
struct TSplashModuleRegistration {
  TSplashModuleRegistration() {
    RegisterFormClass("TSplashForm", [](QWidget* owner) -> QWidget* { return new TSplashForm(owner); });
    RegisterFormClass("TAboutBox", [](QWidget* owner) -> QWidget* { return new TAboutBox(owner); });
  }
  ~TSplashModuleRegistration() {
    UnregisterFormClass("TSplashForm");
    UnregisterFormClass("TAboutBox");
  }
  TSplashModuleRegistration(const TSplashModuleRegistration&) = delete;
  TSplashModuleRegistration& operator=(const TSplashModuleRegistration&) = delete;
};

const TSplashModuleRegistration gRegistration;

}  // namespace

extern "C" void UpdateSplashText(const char* text) {
  CurrentSplashText() = text == nullptr ? QString() : QString::fromUtf8(text);
  for (TSplashForm* form : LiveSplashForms()) form->SetText(CurrentSplashText());
}
