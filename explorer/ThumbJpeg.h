#pragma once
// The thumbnails' JPEG files: 24-bit colour, quality 80, baseline, the fast DCT.
#include <QImage>

#include <string>

// Writes image to path, replacing a file of that name: written beside it and renamed over
// it, so a crash leaves the old picture or the new one (a power loss may leave a short one,
// which ReadThumbJpeg refuses). False when that failed (the file is
// then gone).
bool WriteThumbJpeg(const QImage& image, const std::string& path);
// The JPEG in memory, as WriteThumbJpeg writes it; empty when it cannot be made.
std::string EncodeThumbJpeg(const QImage& image);
// Reads a thumbnail; false for a file that is no JPEG or whose data ends short (a torn file,
// which decoders would otherwise fill up with grey).
bool ReadThumbJpeg(const std::string& path, QImage& image);
