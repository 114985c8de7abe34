#include "explorer/ThumbJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>

#include <jpeglib.h>

namespace {

struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1); }
void Quiet(j_common_ptr) {}

// No C++ object with a destructor lives across the jump.
bool Encode(const QImage& rgb, std::FILE* out) {
  jpeg_compress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = JumpOut;
  error.Manager.output_message = Quiet;
  if (setjmp(error.Jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = JDIMENSION(rgb.width());
  info.image_height = JDIMENSION(rgb.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 80, TRUE);
  info.dct_method = JDCT_IFAST;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool WriteThumbJpeg(const QImage& image, const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (image.isNull()) return false;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool encoded = Encode(rgb, out);
  const bool closed = std::fclose(out) == 0;
  if (encoded && closed) return true;
  std::filesystem::remove(path, ec);
  return false;
}
