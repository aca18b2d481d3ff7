// Unit Mcpfmtsettings: the LIN identifier formatter's settings dialog "MCP Filter".
#pragma once

#include <QDialog>

#include "plugins/mcpic/cvmcpicbase_export.h"

class QCheckBox;
class QPushButton;

namespace Mcpfmtsettings {

// OK, Cancel and, in a group box, LINCheckBox "Interpret LIN bus Messages" (checked).
class CVMCPICBASE_EXPORT TMCPFilterSettings : public QDialog {
  Q_OBJECT
public:
  explicit TMCPFilterSettings(QWidget* owner);
  ~TMCPFilterSettings() override;

  QCheckBox* LINCheckBox = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
};

// Shows the dialog modally through Utils::RunModalForm over `owner` (a QWidget or null) with
// LINCheckBox set from `interpretLin`; OK stores the check box in `interpretLin`. Answers true
// exactly when the dialog was closed with OK. User-interface thread only.
CVMCPICBASE_EXPORT bool EditLinSettings(void* owner, bool& interpretLin);

}  // namespace Mcpfmtsettings
