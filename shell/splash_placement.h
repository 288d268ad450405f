// Where a splash picture goes on a scaled screen: at its own pixel size
// times the screen's scale, so that it keeps its intended physical size,
// and made smaller to fit a frame it would not fit whole (its proportions
// kept), then centred as a picture of that size is.
#pragma once

#include "base/geometry.h"

Rect splashPictureRect(int frameWidth, int frameHeight, int pictureWidth, int pictureHeight, double scale);
