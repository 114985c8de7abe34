#include "explorer/ThumbJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <jpeglib.h>

#include "foundation/Globale_FileRoutines.h"

namespace {

struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1); }
void Quiet(j_common_ptr) {}

// Errors jump back to the caller's setjmp; messages are not printed.
jpeg_error_mgr* JumpingErrors(TJpegError& error) {
  jpeg_error_mgr* manager = jpeg_std_error(&error.Manager);
  manager->error_exit = JumpOut;
  manager->output_message = Quiet;
  return manager;
}

// No C++ object with a destructor lives across the jump.
bool Encode(const QImage& rgb, unsigned char** buffer, unsigned long* size) {
  jpeg_compress_struct info;
  TJpegError error;
  info.err = JumpingErrors(error);
  if (setjmp(error.Jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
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

// Decodes into image; a warning, such as data that ends before the picture does, fails it.
// The jump needs its own setjmp here, so the shape of Encode's start repeats.
bool Decode(const unsigned char* data, size_t size, QImage& image) {
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = JumpingErrors(error);
  if (setjmp(error.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0 ||
      info.image_width > 4096 || info.image_height > 4096) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
  while (!image.isNull() && info.output_scanline < info.output_height) {
    JSAMPROW row = image.scanLine(int(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  const bool whole = !image.isNull() && info.output_scanline == info.output_height;
  if (whole) jpeg_finish_decompress(&info);
  const bool clean = whole && error.Manager.num_warnings == 0;
  jpeg_destroy_decompress(&info);
  return clean;
}

}  // namespace

std::string EncodeThumbJpeg(const QImage& image) {
  if (image.isNull()) return {};
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool encoded = Encode(rgb, &buffer, &size);
  std::string bytes;
  if (encoded && buffer) bytes.assign(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

bool WriteThumbJpeg(const QImage& image, const std::string& path) {
  const std::string bytes = EncodeThumbJpeg(image);
  // No sync: it runs under the cache's lock, and a short file after a power loss is refused
  // when read and made again.
  if (!bytes.empty() && ReplaceFileAtomically(path, bytes)) return true;
  // No stale picture stays behind a failed one.
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return false;
}

bool ReadThumbJpeg(const std::string& path, QImage& image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  QImage decoded;
  if (bytes.empty() || !Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), decoded)) return false;
  image = decoded;
  return true;
}
