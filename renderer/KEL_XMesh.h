#pragma once
// A 3D model from a .x file as the renderer draws it: its vertices in the system's 48-byte
// vertex, kept in the file's left-handed coordinates with the frame transforms applied,
// 32-bit indices with one range per material, and the materials with their texture names.
// CPU only; the loader owns one per 3D object.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/KEL_D3D_ImageGrid.h"

struct TKEL_XMeshMaterial {
  std::string Name;
  std::array<float, 4> Diffuse{};  // red, green, blue, alpha
  std::array<float, 4> Ambient{};
  std::array<float, 4> Specular{};
  std::array<float, 4> Emissive{};
  float Power = 0;
  std::string TextureFileName;  // as the file names it
};

// The triangles of one material: Indices[FirstIndex .. FirstIndex + IndexCount).
struct TKEL_XMeshSubset {
  int32_t Material = 0;
  uint32_t FirstIndex = 0;
  uint32_t IndexCount = 0;
};

// What the load does to a model's vertices, per coordinate pair (stage).
struct TKEL_XMeshAdjustment {
  bool AutoScale = false;  // the largest extent of the positions becomes 1
  // 0 the file's coordinates, 1 planar from x and y, 2 from x and z, 3 from y and z.
  std::array<uint8_t, 3> TexCalcOp{};
  // Coordinates of a range up to 1 shifted by whole numbers towards 0..1 (mode 0 only).
  std::array<uint8_t, 3> AutoCorrectTexCoords{};
  bool Any() const;
};

class TKEL_XMesh {
 public:
  // False with the reader's message when the file gives no mesh; the mesh is then empty.
  bool LoadFromFile(const std::string& fileName, std::string& error);
  // Planar coordinates, shifted coordinates and the scale, computed from the bounds of the
  // positions and of each coordinate pair before any vertex changes.
  void Adjust(const TKEL_XMeshAdjustment& adjustment);
  void Clear();

  std::vector<TKEL_D3D_Vertex> Vertices;
  std::vector<uint32_t> Indices;
  std::vector<TKEL_XMeshSubset> Subsets;  // in material order, materials without faces left out
  std::vector<TKEL_XMeshMaterial> Materials;
};

// The local name of a file a project or model names: backslashes and drive letters as
// the path helper turns them, a relative name taken in the program's folder; resolved
// case-insensitively. Empty when there is no such file.
std::string ResolveFileInProgramFolder(const std::string& name);

// The file of a material's texture: the name as given, then in the model's folder, then
// behind "../", relative names in the program's folder and never where the program was
// started; an absolute name is tried as it stands. Empty when none of these exists.
std::string FindXMeshTextureFile(const std::string& textureName, const std::string& modelFile);
