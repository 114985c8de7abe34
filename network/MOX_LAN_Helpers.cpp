#include "network/MOX_LAN_Helpers.h"

#include <QHostInfo>

#include <filesystem>
#include <system_error>

std::string ChangeFileExtension(const std::string& fileName, const std::string& extension) {
  std::string ext;
  for (char c : extension)
    if (c != ' ') ext += c;
  while (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  const size_t slash = fileName.find_last_of("/\\");
  const size_t dot = fileName.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    return fileName.substr(0, dot + 1) + ext;
  return fileName + "." + ext;
}

bool CreateFolderChain(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  const std::filesystem::path folder(path);
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  return !ec && std::filesystem::is_directory(folder, ec);
}

std::string GetLocalComputerName() { return QHostInfo::localHostName().toStdString(); }
