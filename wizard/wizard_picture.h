// The wizard's decorative picture (picWizard), drawn rather than shipped.
#pragma once

#include <QPixmap>
#include <QSize>

namespace orvo::wizard {

// Two databases on a blue ground with pages passing from one to the other,
// SIZE large.
QPixmap WizardPicture(QSize size);

}  // namespace orvo::wizard
