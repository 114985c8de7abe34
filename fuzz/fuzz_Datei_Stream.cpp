// Reads an arbitrary file through every read accessor of the binary stream, once buffered and
// once unbuffered; both must give the same values, and nothing may crash or allocate more
// than the file holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/Datei_Stream.h"
#include "foundation/UserDialogs.h"
#include "fuzz/FuzzInput.h"

namespace {

void AppendExtended(std::string& out, long double value) {
  uint8_t bytes[10];
  LongDoubleToExtended(value, bytes);
  out.append(reinterpret_cast<const char*>(bytes), 10);
}

// The values an op sequence taken from the file itself reads.
std::string ReadEverything(const std::string& path, bool buffered) {
  TKELFileStream s(path, 0, buffered, false);
  std::string out;
  const int32_t size = s.GetSize();
  for (int step = 0; step < 512 && s.GetPosition() < size; ++step) {
    switch (s.ReadByte() % 12) {
      case 0: out += s.ReadBoolean() ? 'T' : 'F'; break;
      case 1: out += char(s.ReadByte()); break;
      case 2: out += std::to_string(s.ReadInteger()); break;
      case 3: out += std::to_string(s.ReadInt64()); break;
      case 4: AppendExtended(out, s.ReadExtended()); break;
      case 5: out += s.ReadString(); break;
      case 6: {
        const std::vector<uint8_t> bytes = s.ReadByteArray();
        if (int64_t(bytes.size()) > size) __builtin_trap();
        out.append(bytes.begin(), bytes.end());
        break;
      }
      case 7: out += s.ReadIndexString("Tag") ? 'I' : 'i'; break;
      case 8: {
        std::string line;
        out += s.ReadTextLine(line) ? 'L' : 'l';
        out += line;
        break;
      }
      case 9: {
        const int32_t to = s.ReadInteger();
        s.SetPosition(to < 0 ? to : to % (size + 16));
        break;
      }
      case 10: {
        char buffer[64];
        const int32_t n = s.ReadBuffer(buffer, int32_t(s.ReadByte() % 64));
        out.append(buffer, size_t(n));
        break;
      }
      default: out += std::to_string(s.GetSize()); break;
    }
    out += '|' + std::to_string(s.GetPosition()) + '|';
  }
  return out;
}

// Every canonical 80-bit encoding converts to long double and back unchanged.
void CheckExtendedRoundTrip(const uint8_t* data, size_t size) {
  if (size < 10) return;
  uint8_t bytes[10];
  std::memcpy(bytes, data, 10);
  const unsigned exponent = (bytes[8] | (unsigned(bytes[9]) << 8)) & 0x7FFF;
  const bool integerBit = (bytes[7] & 0x80) != 0;
  if (exponent == 0x7FFF || integerBit != (exponent != 0)) return;  // NaN, inf, non-canonical
  uint8_t back[10];
  LongDoubleToExtended(ExtendedToLongDouble(bytes), back);
  if (std::memcmp(bytes, back, 10) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckExtendedRoundTrip(data, size);
  const std::string& path = InputFile("fuzz_Datei_Stream", data, size);
  if (ReadEverything(path, true) != ReadEverything(path, false)) __builtin_trap();
  return 0;
}
