// Finish's hand-over to the progress dialog.
#pragma once

class QWidget;

namespace orvo::wizard {

// Shows the progress dialog frmConfirm modally over PARENT and returns when
// it has closed.
void showConfirmDialog(QWidget* parent);

}  // namespace orvo::wizard
