#include "wizard/show_confirm.h"

namespace orvo::wizard {

void ShowConfirmDialog(QWidget*) {}

}  // namespace orvo::wizard
