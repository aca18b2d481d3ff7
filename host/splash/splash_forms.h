// The two forms of the splash module: the splash screen shown while the main program starts,
// and the About box. Both are created by class name through the kernel's form registry;
// nothing outside the module includes this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "host/kernel/core/about_dialog.h"

class QLabel;
class QVBoxLayout;

// A frameless window with the product name, the version and the current splash text
// (children "ProductName", "Version", "SplashText").
class TSplashForm : public QWidget {
public:
  explicit TSplashForm(QWidget* owner = nullptr);
  ~TSplashForm() override;
  void SetText(const QString& text);
  QString Text() const;

protected:
  // Centres the splash on the screen it appears on.
  void showEvent(QShowEvent* event) override;

private:
  QLabel* FText;
};

// The About box: product name and version, text lines "TextLine0" to "TextLine4" (an empty
// line is hidden), the links "Link0", "Link1" ... up to the end of the list, and "OKBtn".
class TAboutBox : public QDialog, public IAboutDialog {
public:
  explicit TAboutBox(QWidget* owner = nullptr);

  HRESULT QueryInterface(const GUID& iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  void SetFlag(bool flag) override;
  void SetTextLine(int32_t index, const std::string& text) override;
  void SetLink(int32_t index, const std::string& text, const std::string& target) override;
  bool GetFlag() override;

private:
  struct TLink {
    std::string Text, Target;
  };
  void ShowLinks();

  QLabel* FLines[kAboutTextLines];
  QVBoxLayout* FLinkLayout;
  std::vector<QLabel*> FLinkLabels;
  std::vector<TLink> FLinks;
  bool FFlag = false;
  uint32_t FRefCount = 0;
};
