/*
 * Loads a .x model through Assimp into flat vertex and index arrays, adjusts them on request, and
 * looks up the model's files on disk. LoadFromFile copies what it needs out of the Assimp scene,
 * so nothing points into the importer afterwards, and it groups the triangles by material. Adjust
 * changes the loaded vertices in place and must follow a load, because each load begins by
 * clearing the arrays. The path functions at the end keep no state; the texture search builds
 * candidate names and passes them to the program-folder lookup.
 */
#include "renderer/KEL_XMesh.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/PlatformPaths.h"
#include "project/SearchPath_Manager.h"

namespace fs = std::filesystem;

namespace {

// The reader turns .x files into right-handed data with flipped v and winding; these
// steps turn them back, so vertices, coordinates and triangles stay as the file has them.
constexpr unsigned kXMeshReadFlags = aiProcess_MakeLeftHanded | aiProcess_FlipUVs | aiProcess_FlipWindingOrder |
                                     aiProcess_Triangulate | aiProcess_PreTransformVertices |
                                     aiProcess_JoinIdenticalVertices;

// A property the material lacks gives four zeros, alpha included, not the opaque black that c
// starts with.
std::array<float, 4> ColourOf(const aiMaterial& m, const char* key, unsigned type, unsigned index) {
  aiColor4D c(0, 0, 0, 1);
  if (m.Get(key, type, index, c) != AI_SUCCESS) return {0, 0, 0, 0};
  return {c.r, c.g, c.b, c.a};
}

TKEL_XMeshMaterial MaterialOf(const aiMaterial& m) {
  TKEL_XMeshMaterial out;
  aiString name;
  if (m.Get(AI_MATKEY_NAME, name) == AI_SUCCESS) out.Name = name.C_Str();
  // The AI_MATKEY macros expand to three arguments: key, type and index.
  out.Diffuse = ColourOf(m, AI_MATKEY_COLOR_DIFFUSE);
  out.Specular = ColourOf(m, AI_MATKEY_COLOR_SPECULAR);
  out.Emissive = ColourOf(m, AI_MATKEY_COLOR_EMISSIVE);
  // A .x material has no ambient colour: it stays 0 as the file leaves it.
  float power = 0;
  if (m.Get(AI_MATKEY_SHININESS, power) == AI_SUCCESS) out.Power = power;
  aiString texture;
  if (m.GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS) out.TextureFileName = texture.C_Str();
  return out;
}

// One place in a planar projection: 0 where the model has no extent along the axis.
float Fraction(float value, float minimum, float maximum) {
  const float range = maximum - minimum;
  return range != 0 ? (value - minimum) / range : 0.0f;
}

// A range of at most 1 moves by the whole number towards zero of its minimum, one more
// when it lies below 0.
float ShiftOffset(float minimum, float maximum) {
  // For example 2.3..2.9 has offset 2 and becomes 0.3..0.9, while -1.5..-1.2 has -1 - 1 = -2 and
  // becomes 0.5..0.8. A range across 0, such as -0.5..0.3, stays where it is.
  if (maximum - minimum > 1) return 0;
  float offset = std::trunc(minimum);
  if (maximum <= 0 && maximum > minimum) offset -= 1;
  return offset;
}

// Starts inverted, so the first Add sets both ends. Without any Add, Max - Min is meaningless;
// Adjust returns early on an empty mesh for that reason.
struct TBounds {
  float Min = std::numeric_limits<float>::max();
  float Max = std::numeric_limits<float>::lowest();
  void Add(float v) {
    Min = std::min(Min, v);
    Max = std::max(Max, v);
  }
};

}  // namespace

bool TKEL_XMeshAdjustment::Any() const {
  if (AutoScale) return true;
  for (int s = 0; s < 3; ++s)
    if (TexCalcOp[s] || AutoCorrectTexCoords[s]) return true;
  return false;
}

void TKEL_XMesh::Clear() {
  Vertices.clear();
  Indices.clear();
  Subsets.clear();
  Materials.clear();
}

bool TKEL_XMesh::LoadFromFile(const std::string& fileName, std::string& error) {
  Clear();
  Assimp::Importer importer;
  // The importer owns the scene and frees it on return, hence the copies below.
  const aiScene* scene = importer.ReadFile(fileName, kXMeshReadFlags);
  if (!scene || !scene->mRootNode || scene->mNumMeshes == 0) {
    error = scene ? "no mesh" : importer.GetErrorString();
    return false;
  }
  for (unsigned i = 0; i < scene->mNumMaterials; ++i) Materials.push_back(MaterialOf(*scene->mMaterials[i]));
  // One index range per material: the meshes of a material follow each other.
  for (int32_t material = 0; material < static_cast<int32_t>(std::max(1u, scene->mNumMaterials)); ++material) {
    // FirstIndex is the index count so far, so the ranges join without gaps.
    TKEL_XMeshSubset subset{material, static_cast<uint32_t>(Indices.size()), 0};
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
      const aiMesh& mesh = *scene->mMeshes[m];
      // Without materials the outer loop still runs once, for material 0, and takes every mesh.
      if (static_cast<int32_t>(mesh.mMaterialIndex) != material && scene->mNumMaterials > 0) continue;
      // Face indices count from the start of their own mesh. With 24 vertices already stored,
      // index 3 of the next mesh becomes 27.
      const uint32_t base = static_cast<uint32_t>(Vertices.size());
      for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
        // Zeroed first: missing normals stay 0, and so do the second and third coordinate pairs,
        // since only the first is read from the file.
        TKEL_D3D_Vertex out{};
        out.x = mesh.mVertices[v].x;
        out.y = mesh.mVertices[v].y;
        out.z = mesh.mVertices[v].z;
        if (mesh.mNormals) {
          out.nx = mesh.mNormals[v].x;
          out.ny = mesh.mNormals[v].y;
          out.nz = mesh.mNormals[v].z;
        }
        if (mesh.mTextureCoords[0]) {
          out.u0 = mesh.mTextureCoords[0][v].x;
          out.v0 = mesh.mTextureCoords[0][v].y;
        }
        Vertices.push_back(out);
      }
      for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices != 3) continue;  // points and lines draw nothing
        for (int k = 0; k < 3; ++k) Indices.push_back(base + face.mIndices[k]);
      }
    }
    subset.IndexCount = static_cast<uint32_t>(Indices.size()) - subset.FirstIndex;
    if (subset.IndexCount > 0) Subsets.push_back(subset);
  }
  if (Vertices.empty()) {
    error = "no vertices";
    Clear();
    return false;
  }
  return true;
}

void TKEL_XMesh::Adjust(const TKEL_XMeshAdjustment& a) {
  if (Vertices.empty() || !a.Any()) return;
  // All bounds come from this first pass over the vertices; the second pass overwrites the values
  // they are taken from.
  std::array<TBounds, 3> position;
  std::array<std::array<TBounds, 2>, 3> coords;
  for (const TKEL_D3D_Vertex& v : Vertices) {
    position[0].Add(v.x);
    position[1].Add(v.y);
    position[2].Add(v.z);
    const float uv[6] = {v.u0, v.v0, v.u1, v.v1, v.u2, v.v2};
    for (int s = 0; s < 3; ++s) {
      coords[s][0].Add(uv[2 * s]);
      coords[s][1].Add(uv[2 * s + 1]);
    }
  }
  float largest = 0;
  for (const TBounds& b : position) largest = std::max(largest, b.Max - b.Min);
  std::array<std::array<float, 2>, 3> offset{};
  for (int s = 0; s < 3; ++s)
    for (int axis = 0; axis < 2; ++axis) offset[s][axis] = ShiftOffset(coords[s][axis].Min, coords[s][axis].Max);

  for (TKEL_D3D_Vertex& v : Vertices) {
    const float p[3] = {v.x, v.y, v.z};
    float* uv[3] = {&v.u0, &v.u1, &v.u2};
    for (int s = 0; s < 3; ++s) {
      // Reaches v through the address of u, so each v must directly follow its u in the vertex
      // layout.
      float& u = uv[s][0];
      float& w = uv[s][1];
      int across = -1, down = -1;  // the position axes of u and v
      switch (a.TexCalcOp[s]) {
        case 1: across = 0, down = 1; break;
        case 2: across = 0, down = 2; break;
        case 3: across = 1, down = 2; break;
        default: break;
      }
      if (across >= 0) {
        u = Fraction(p[across], position[across].Min, position[across].Max);
        // v runs against the axis: the highest position gets 0 and the lowest 1. An axis without
        // extent gives 1.
        w = 1 - Fraction(p[down], position[down].Min, position[down].Max);
      } else if (a.TexCalcOp[s] == 0 && a.AutoCorrectTexCoords[s]) {
        u -= offset[s][0];
        w -= offset[s][1];
      }
    }
    // Scaled last and by one divisor, so proportions hold: extents 4, 2, 1 become 1, 0.5, 0.25.
    // The model isn't centred.
    if (a.AutoScale && largest != 0) {
      v.x /= largest;
      v.y /= largest;
      v.z /= largest;
    }
  }
}

std::string ResolveFileInProgramFolder(const std::string& name) {
  if (name.empty()) return {};
  fs::path local(LocalPathFromStored(name));
  // Anchored at the program's folder, so the result doesn't depend on the working directory.
  if (local.is_relative()) local = platform::ProgramFilePath().parent_path() / local;
  return ResolveStoredFile(local.lexically_normal().string());
}

std::string FindXMeshTextureFile(const std::string& textureName, const std::string& modelFile) {
  if (textureName.empty()) return {};
  const fs::path local(LocalPathFromStored(textureName));
  if (local.is_absolute()) return ResolveStoredFile(local.string());
  // With the model "models/tree.x" and the texture "bark.bmp", the names tried are "bark.bmp",
  // "models/bark.bmp" and "../bark.bmp", and the first that resolves wins.
  std::vector<std::string> tries{textureName};
  const std::string model = ResolveFileInProgramFolder(modelFile);
  // If the model itself can't be resolved, the folder part of its stored name still serves for the
  // second try.
  const fs::path modelFolder = model.empty() ? fs::path(LocalPathFromStored(modelFile)).parent_path()
                                             : fs::path(model).parent_path();
  tries.push_back((modelFolder / local).string());
  tries.push_back((fs::path("..") / local).string());
  for (const std::string& name : tries)
    if (std::string found = ResolveFileInProgramFolder(name); !found.empty()) return found;
  return {};
}
