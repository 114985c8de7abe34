#pragma once
// The thumbnails' JPEG files: 24-bit colour, quality 80, baseline, the fast DCT.
#include <QImage>

#include <string>

// Writes image to path, replacing a file of that name; false when that failed (the file is
// then gone).
bool WriteThumbJpeg(const QImage& image, const std::string& path);
