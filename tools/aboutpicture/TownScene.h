// The About window's picture: a view of the town across the river, under a
// summer sky. Deterministic: the same image on every run.
#pragma once

#include <QImage>

namespace aboutpicture {

inline constexpr int PictureWidth = 319;
inline constexpr int PictureHeight = 163;

QImage DrawTownScene();

}  // namespace aboutpicture
