// The program icon for the tray, whose hosts ask for sizes between its two images.
#pragma once

#include <QIcon>

// The icon's own images, and for every size from 17 to 31 pixels the 16 x 16 image enlarged
// pixel by pixel: Qt would scale the 32 x 32 one down, and blur its letters past reading.
QIcon TrayIconImages(const QIcon& Icon);
