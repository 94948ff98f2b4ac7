#include "wizard/show_confirm.h"

#include "progress/frm_confirm.h"

namespace orvo::wizard {

void showConfirmDialog(QWidget* parent) {
    frmConfirm dialog(parent);
    dialog.exec();
}

}  // namespace orvo::wizard
