// Qt's own texts (file dialog, context menus of text boxes, standard
// buttons) in Chinese, like the component's.
#pragma once

namespace orvo::qtui {

// Installs Qt's Chinese translation (qtbase_zh_CN from Qt's translations
// folder) into the running application, once per process, unless Qt's
// texts are translated already (the host installed a translation of its
// own, which is left as it is). True when Qt's texts are translated
// afterwards; false when no application runs or the translation is not
// installed on the machine (Qt's texts then stay English). GUI thread.
bool installQtChinese();

}  // namespace orvo::qtui
