// The HLSL front end's entry-point helper for semantics is compiled in only with this.
#define ENABLE_HLSL 1
#include "renderer/effects/KEL_EffectCompiler.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/Globale_Routines.h"
#include "renderer/effects/KEL_FixedFunctionPrograms.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxIncludeDepth = 16;
// 8 MiB for all includes of one translation together, on top of the limit ReadEffectFile sets for
// each file.
constexpr size_t kMaxIncludedBytes = 8u << 20;
constexpr uint32_t kMaxGlobalsBytes = 64u << 10;
// Counted in scalars, not bytes: a float4x4 array may have 4096 elements (4096 * 16 = 65536), but
// not 4097.
constexpr uint64_t kMaxVariableComponents = 65536;
constexpr const char* kGlobalsName = "EffectGlobals";

// glslang needs its process-wide setup before any TShader exists. call_once also makes a second
// thread wait until the first has finished it.
void InitialiseCompilerOnce() {
  static std::once_flag once;
  std::call_once(once, [] { glslang::InitializeProcess(); });
}

// Includes relative to the including file; bounded in depth and total size, so a file
// that includes itself ends in an error instead of running away.
class TEffectIncluder : public glslang::TShader::Includer {
 public:
  // A null result tells glslang that the include failed. The resolved path is handed back as the
  // header name, which glslang passes as the includer of nested includes, so those resolve from
  // their own folder.
  IncludeResult* includeLocal(const char* header, const char* includer, size_t depth) override {
    if (depth > kMaxIncludeDepth) return nullptr;
    fs::path base = fs::path(includer ? includer : "").parent_path();
    fs::path file = base / header;
    std::string text, error;
    if (!ReadEffectFile(file.string(), text, error)) return nullptr;
    // Adds up over the whole translation and is never reduced, so a file included twice counts
    // twice. The check comes before the allocation, so a refused file leaves nothing to free.
    total_ += text.size();
    if (total_ > kMaxIncludedBytes) return nullptr;
    // IncludeResult only points at the text. The string lives on the heap and travels as user data
    // until releaseInclude deletes it.
    auto* keep = new std::string(std::move(text));
    return new IncludeResult(file.string(), keep->data(), keep->size(), keep);
  }
  // Angle brackets search no other folders: both forms resolve from the including file.
  IncludeResult* includeSystem(const char* header, const char* includer, size_t depth) override {
    return includeLocal(header, includer, depth);
  }
  void releaseInclude(IncludeResult* r) override {
    // A failed include has no result, so null must be accepted here.
    if (!r) return;
    delete static_cast<std::string*>(r->userData);
    delete r;
  }

 private:
  size_t total_ = 0;
};

// "TEXCOORD" -> "TEXCOORD0"; "SV_POSITION" stays.
std::string CanonicalSemantic(const char* semantic) {
  // Upper case makes "Position" and "POSITION" the same key. A missing semantic gives an empty
  // string, which the callers skip.
  std::string s = UpperCase(semantic ? semantic : "");
  if (!s.empty() && !std::isdigit(static_cast<unsigned char>(s.back())) && s.rfind("SV_", 0) != 0) s += '0';
  return s;
}

// Vertex inputs by semantic, as the drawing binds its vertex attributes.
int AttributeLocation(const std::string& sem) {
  // Locations 0 to 15 fill the 16 vertex attributes that OpenGL guarantees, so there is no room
  // for another semantic without sharing one.
  static const std::map<std::string, int> k = {
      {"POSITION0", 0}, {"NORMAL0", 1}, {"TEXCOORD0", 2}, {"TEXCOORD1", 3}, {"TEXCOORD2", 4},
      {"TEXCOORD3", 5}, {"TEXCOORD4", 6}, {"TEXCOORD5", 7}, {"TEXCOORD6", 8}, {"TEXCOORD7", 9},
      {"COLOR0", 10}, {"COLOR1", 11}, {"BLENDWEIGHT0", 12}, {"BLENDINDICES0", 13}, {"TANGENT0", 14},
      {"BINORMAL0", 15}};
  auto it = k.find(sem);
  return it == k.end() ? -1 : it->second;
}

// The result of one compiled entry point. Varyings are filled for vertex shaders only, and
// GlobalBlockName stays empty when the stage has no uniform block. TranslateEffect caches these
// and copies from them into each pass that uses the entry.
struct TStageOutput {
  std::string GLSL;
  std::vector<std::pair<std::string, std::string>> Varyings;  // (GLSL type, name) of VS outputs
  std::vector<TKEL_EffectSamplerUse> Samplers;
  std::vector<TKEL_EffectUniform> Globals;
  uint32_t GlobalsSize = 0;
  std::string GlobalBlockName;
};

std::string GLSLTypeName(spvc_type t) {
  const spvc_basetype b = spvc_type_get_basetype(t);
  const unsigned n = spvc_type_get_vector_size(t), cols = spvc_type_get_columns(t);
  std::string prefix = b == SPVC_BASETYPE_INT32 ? "i" : b == SPVC_BASETYPE_UINT32 ? "u" : b == SPVC_BASETYPE_BOOLEAN ? "b" : "";
  // GLSL names columns before rows: 4 columns of 3 rows give "mat4x3", a square 4 by 4 gives
  // "mat4".
  if (cols > 1) return "mat" + std::to_string(cols) + (n == cols ? "" : "x" + std::to_string(n));
  if (n == 1) return b == SPVC_BASETYPE_INT32 ? "int" : b == SPVC_BASETYPE_UINT32 ? "uint" : b == SPVC_BASETYPE_BOOLEAN ? "bool" : "float";
  return prefix + "vec" + std::to_string(n);
}

// Describes the members of a struct type, calling itself for nested structs. At the top level the
// offsets count from the start of the block. Nesting deeper than eight levels is cut off without
// an error, which also bounds the recursion.
void ReflectMembers(spvc_compiler c, spvc_type_id typeId, uint32_t base, std::vector<TKEL_EffectUniform>& out,
                    int depth) {
  spvc_type t = spvc_compiler_get_type_handle(c, typeId);
  const unsigned count = spvc_type_get_num_member_types(t);
  for (unsigned i = 0; i < count && depth < 8; ++i) {
    TKEL_EffectUniform u;
    u.Name = spvc_compiler_get_member_name(c, typeId, i);
    const spvc_type_id mid = spvc_type_get_member_type(t, i);
    spvc_type mt = spvc_compiler_get_type_handle(c, mid);
    unsigned off = 0;
    spvc_compiler_type_struct_member_offset(c, t, i, &off);
    u.Offset = base + off;
    size_t size = 0;
    spvc_compiler_get_declared_struct_member_size(c, t, i, &size);
    if (spvc_type_get_num_array_dimensions(mt) > 0) {
      u.ArraySize = 1;
      for (unsigned d = 0; d < spvc_type_get_num_array_dimensions(mt); ++d)
        u.ArraySize *= std::max<uint32_t>(1, spvc_type_get_array_dimension(mt, d));
      unsigned stride = 0;
      spvc_compiler_type_struct_member_array_stride(c, t, i, &stride);
      u.ArrayStride = stride;
      // For an array, Size is the step to the next element, not the whole array: float[4] with a
      // stride of 16 has Size 16 and ArraySize 4.
      u.Size = stride;
    } else {
      u.Size = static_cast<uint32_t>(size);
    }
    switch (spvc_type_get_basetype(mt)) {
      case SPVC_BASETYPE_STRUCT: u.Base = TKEL_EffectUniform::Struct; break;
      case SPVC_BASETYPE_INT32: u.Base = TKEL_EffectUniform::Int; break;
      case SPVC_BASETYPE_UINT32:
      case SPVC_BASETYPE_BOOLEAN: u.Base = TKEL_EffectUniform::UInt; break;
      default: u.Base = TKEL_EffectUniform::Float; break;
    }
    if (u.Base == TKEL_EffectUniform::Struct) {
      // Nested offsets start again at 0, so they are relative to their struct and hold for every
      // element of an array of structs. A reader has to add the struct's own offset.
      ReflectMembers(c, spvc_type_get_base_type_id(mt), 0, u.Members, depth + 1);
      // The element type id of an array of structs carries the members.
      if (u.Members.empty()) ReflectMembers(c, mid, 0, u.Members, depth + 1);
    } else {
      // A vector is a single column: a float3 has Rows 3 and Columns 1.
      u.Rows = spvc_type_get_vector_size(mt);
      u.Columns = spvc_type_get_columns(mt);
      if (u.Columns > 1) {
        unsigned ms = 0;
        spvc_compiler_type_struct_member_matrix_stride(c, t, i, &ms);
        // The bytes between rows when RowMajor is set, otherwise between columns.
        u.MatrixStride = ms;
        u.RowMajor = spvc_compiler_has_member_decoration(c, typeId, i, SpvDecorationRowMajor);
      }
    }
    out.push_back(std::move(u));
  }
}

// The largest variable of the module in scalar components. Local and global arrays of
// outside effect files are bounded here, before the driver lays them out (a local array of
// 10^8 floats costs it gigabytes and many seconds); nested structs and arrays multiply.
uint64_t LargestVariable(const std::vector<unsigned>& spirv) {
  constexpr uint64_t kCap = uint64_t(1) << 40;
  // Both maps are keyed by SPIR-V result id. One forward pass is enough, because SPIR-V declares
  // types and constants before the variables that use them.
  std::map<unsigned, uint64_t> size, constant;
  uint64_t largest = 0;
  auto of = [&](unsigned id) {
    auto it = size.find(id);
    // Types not sized below, such as images and samplers, count as one component.
    return it == size.end() ? uint64_t(1) : it->second;
  };
  // Five header words come first. Each instruction then starts with a word that has its length in
  // the upper 16 bits and its opcode in the lower 16.
  for (size_t i = 5; i < spirv.size();) {
    const unsigned words = spirv[i] >> 16, op = spirv[i] & 0xFFFF;
    // A length of 0 would keep the loop in place forever, and one past the end would read outside
    // the vector.
    if (words == 0 || i + words > spirv.size()) break;
    const unsigned* w = &spirv[i];
    switch (op) {
      case 20: case 21: case 22: size[w[1]] = 1; break;                                 // bool, int, float
      case 23: case 24: if (words >= 4) size[w[1]] = std::min(kCap, of(w[2]) * w[3]); break;  // vector, matrix
      case 28:                                                                          // array
        // The length operand is the id of a constant, not the number itself. For float4x4 m[5000]
        // the sizes grow 1, 4, 16, 80000, which is over the limit of 65536.
        if (words >= 4) size[w[1]] = std::min(kCap, of(w[2]) * std::max<uint64_t>(1, constant[w[3]]));
        break;
      case 30: {                                                                        // struct
        uint64_t total = 0;
        for (unsigned k = 2; k < words; ++k) total = std::min(kCap, total + of(w[k]));
        size[w[1]] = total;
        break;
      }
      // The type of a variable is a pointer, so the pointer takes over the size of what it points
      // to.
      case 32: if (words >= 4) size[w[1]] = of(w[3]); break;                            // pointer
      case 43: if (words >= 4) constant[w[2]] = w[3]; break;                            // constant
      case 59: if (words >= 3) largest = std::max(largest, of(w[1])); break;             // variable
      default: break;
    }
    i += words;
  }
  return largest;
}

// The position of the closing brace of main() in GLSL text, npos when not found.
size_t EndOfMain(const std::string& glsl) {
  size_t p = glsl.find("void main()");
  if (p == std::string::npos) return p;
  // If there is no brace, p is npos, the loop doesn't run and npos is returned. Otherwise the
  // depth returns to 0 at the brace that closes main, so text inserted there runs as its last
  // statements.
  p = glsl.find('{', p);
  int depth = 0;
  for (; p < glsl.size(); ++p) {
    if (glsl[p] == '{') ++depth;
    if (glsl[p] == '}' && --depth == 0) return p;
  }
  return std::string::npos;
}

// Takes one entry point from HLSL through glslang to SPIR-V, and through SPIRV-Cross to GLSL 330.
// It keeps references to the shader text and the description, so both must outlive it. Nothing
// from one Compile is kept for the next, so one object serves all entries of an effect.
class TStageCompiler {
 public:
  TStageCompiler(const std::string& text, const TKEL_EffectDescription& desc, uint32_t flags)
      : text_(text), desc_(desc), flags_(flags) {}

  bool Compile(EShLanguage stage, const std::string& entry, TStageOutput& out, std::string& messages) {
    const char* src = text_.c_str();
    glslang::TShader shader(stage);
    shader.setStrings(&src, 1);
    shader.setEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes glslang write each semantic into the SPIR-V as a decoration. CrossCompile finds
    // attributes, varyings and colour outputs through it; without it the semantics would come back
    // empty and be skipped.
    shader.setEnvTargetHlslFunctionality1();
    // HLSL semantics carry no binding or location numbers; mapIO assigns them after linking.
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    const EShMessages msg = static_cast<EShMessages>(EShMsgSpvRules | EShMsgReadHlsl);
    if (!shader.parse(GetDefaultResources(), 100, false, msg)) {
      messages += shader.getInfoLog();
      return false;
    }
    // Declared after the shader so that it's destroyed first: glslang requires a linked program to
    // go before its shaders.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(msg) || !program.mapIO()) {
      messages += program.getInfoLog();
      return false;
    }
    std::vector<unsigned> spirv;
    glslang::SpvOptions options;
    options.generateDebugInfo = (flags_ & TKEL_EffectCompileFlags::Debug) != 0;
    // The optimizer runs only with OptimizationLevel3, and SkipOptimization wins when both flags
    // are set.
    options.disableOptimizer = (flags_ & TKEL_EffectCompileFlags::OptimizationLevel3) == 0 ||
                               (flags_ & TKEL_EffectCompileFlags::SkipOptimization) != 0;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &logger, &options);
    if (LargestVariable(spirv) > kMaxVariableComponents) {
      messages += "ERROR: a variable of more than " + std::to_string(kMaxVariableComponents) +
                  " components (an array too large)\n";
      return false;
    }
    return CrossCompile(stage, spirv, out, messages);
  }

 private:
  // Renames and decorates the interface of the module, collects the reflection data, then has the
  // GLSL written. Names, locations and combined samplers must be set before spvc_compiler_compile,
  // since the text is made from them. Vertex shaders get extra statements spliced into the
  // finished text.
  bool CrossCompile(EShLanguage stage, const std::vector<unsigned>& spirv, TStageOutput& out, std::string& messages) {
    spvc_context ctx = nullptr;
    if (spvc_context_create(&ctx) != SPVC_SUCCESS) return false;
    // The context owns the parsed module, the compiler and the strings they return. The guard
    // frees them all on every return path.
    std::unique_ptr<spvc_context_s, void (*)(spvc_context)> guard(ctx, spvc_context_destroy);
    spvc_parsed_ir ir = nullptr;
    spvc_compiler c = nullptr;
    if (spvc_context_parse_spirv(ctx, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &c) != SPVC_SUCCESS) {
      messages += std::string(spvc_context_get_last_error_string(ctx)) + "\n";
      return false;
    }
    spvc_compiler_options o = nullptr;
    spvc_compiler_create_compiler_options(c, &o);
    spvc_compiler_options_set_uint(o, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(o, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    // GLSL 330 has no layout(binding = N), so the extension that would add it is kept out of the
    // output.
    spvc_compiler_options_set_bool(o, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
    spvc_compiler_options_set_bool(o, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
    spvc_compiler_install_compiler_options(c, o);

    spvc_resources res = nullptr;
    spvc_compiler_create_shader_resources(c, &res);
    const spvc_reflected_resource* list = nullptr;
    size_t n = 0;

    std::string epilogue;
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &n);
    for (size_t i = 0; i < n; ++i) {
      const std::string sem = CanonicalSemantic(spvc_compiler_get_decoration_string(c, list[i].id, SpvDecorationUserSemantic));
      if (sem.empty()) continue;
      if (stage == EShLangVertex) {
        const int loc = AttributeLocation(sem);
        // An input that the vertex layout can't feed fails the whole stage instead of reading an
        // unbound attribute.
        if (loc < 0) {
          messages += "vertex input semantic " + sem + " is not supported\n";
          return false;
        }
        spvc_compiler_set_decoration(c, list[i].id, SpvDecorationLocation, static_cast<unsigned>(loc));
        spvc_compiler_set_name(c, list[i].id, ("a_" + sem).c_str());
      } else {
        // Must be the same name that the vertex stage gives its output, because GLSL 330 matches
        // the two by name. TEXCOORD on one side and TEXCOORD0 on the other both become
        // v_TEXCOORD0.
        spvc_compiler_set_name(c, list[i].id, ("v_" + sem).c_str());
      }
    }
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &n);
    for (size_t i = 0; i < n; ++i) {
      const std::string sem = CanonicalSemantic(spvc_compiler_get_decoration_string(c, list[i].id, SpvDecorationUserSemantic));
      if (sem.empty()) continue;
      if (stage == EShLangVertex) {
        const std::string name = "v_" + sem;
        spvc_compiler_set_name(c, list[i].id, name.c_str());
        // The epilogue runs at the end of main, once the outputs have their values. Colours are
        // clamped before interpolation: between 2.0 and 0.0 the midpoint is then 0.5, where
        // clamping later in the fragment shader would give 1.0.
        if (sem == "POSITION0") epilogue += "    gl_Position = " + name + ";\n";
        else if (sem.rfind("COLOR", 0) == 0) epilogue += "    " + name + " = clamp(" + name + ", 0.0, 1.0);\n";
        out.Varyings.push_back({GLSLTypeName(spvc_compiler_get_type_handle(c, list[i].type_id)), name});
      } else if (sem.rfind("COLOR", 0) == 0 || sem.rfind("SV_TARGET", 0) == 0) {
        const unsigned index = static_cast<unsigned>(sem.back() - '0');
        spvc_compiler_set_decoration(c, list[i].id, SpvDecorationLocation, index);
      }
    }
    // These lines must follow the copy into gl_Position above, as they change it in place. The
    // depth term uses w because the division comes later: z = 1 with w = 2 is depth 0.5 in
    // Direct3D and becomes 2 * 1 - 2 = 0, the middle of -1..1.
    if (stage == EShLangVertex) {
      // Render targets keep Direct3D's top row first; clip depth 0..1 becomes -1..1.
      epilogue += "    gl_Position.y = -gl_Position.y;\n"
                  "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
      // A pass without a pixel shader may draw a grid's tiles from layers.
      epilogue += kTileLayerStatement;
      // Listed as a varying so that a generated fragment program learns of it along with the
      // shader's own outputs.
      out.Varyings.push_back({"int", kTileLayerOutput});
    }

    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &n);
    for (size_t i = 0; i < n; ++i) {
      size_t size = 0;
      spvc_compiler_get_declared_struct_size(c, spvc_compiler_get_type_handle(c, list[i].base_type_id), &size);
      // Checked before the size is narrowed to 32 bits and before any member is reflected.
      if (size > kMaxGlobalsBytes) {
        messages += "the effect's parameters need " + std::to_string(size) + " bytes, more than " +
                    std::to_string(kMaxGlobalsBytes) + "\n";
        return false;
      }
      // Rounded up to whole 16-byte registers: 20 bytes become 32.
      out.GlobalsSize = static_cast<uint32_t>((size + 15) / 16 * 16);
      ReflectMembers(c, list[i].base_type_id, 0, out.Globals, 0);
      // Plain uniforms: the register packing of the shader's declarations (a float3 after
      // an int, as Direct3D packs them) has no block layout in GLSL 330. The CPU copy keeps
      // the register offsets; the upload goes member by member.
      spvc_compiler_set_name(c, list[i].id, kGlobalsName);
      out.GlobalBlockName = kGlobalsName;
    }

    // HLSL keeps textures and samplers apart, while GLSL 330 knows only the combined form. This
    // makes one uniform for each pair used together, so a sampler used with two textures yields
    // two uniforms.
    spvc_compiler_build_combined_image_samplers(c);
    const spvc_combined_image_sampler* combined = nullptr;
    size_t nc = 0;
    spvc_compiler_get_combined_image_samplers(c, &combined, &nc);
    for (size_t i = 0; i < nc; ++i) {
      const std::string samplerName = spvc_compiler_get_name(c, combined[i].sampler_id);
      const std::string imageName = spvc_compiler_get_name(c, combined[i].image_id);
      // Stays -1 when the effect's description declares no sampler of that name.
      int index = -1;
      for (size_t s = 0; s < desc_.Samplers.size(); ++s)
        if (desc_.Samplers[s].Name == samplerName) index = static_cast<int>(s);
      const std::string uniform = "EffectSampler_" + samplerName + "_" + imageName;
      spvc_compiler_set_name(c, combined[i].combined_id, uniform.c_str());
      out.Samplers.push_back({uniform, index});
    }

    const char* glsl = nullptr;
    if (spvc_compiler_compile(c, &glsl) != SPVC_SUCCESS || !glsl) {
      messages += std::string(spvc_context_get_last_error_string(ctx)) + "\n";
      return false;
    }
    // Copied here, because the returned text belongs to the context and goes with it.
    out.GLSL = glsl;
    if (!epilogue.empty()) {
      // The later position is filled first. Putting the declarations before main first would shift
      // the closing brace and make end wrong.
      const size_t end = EndOfMain(out.GLSL);
      if (end == std::string::npos) {
        messages += "translated vertex shader has no main\n";
        return false;
      }
      out.GLSL.insert(end, epilogue);
      // The search can't fail here, as EndOfMain has just found the same text.
      if (stage == EShLangVertex) out.GLSL.insert(out.GLSL.find("void main()"), kTileLayerDeclarations);
    }
    return true;
  }

  const std::string& text_;
  const TKEL_EffectDescription& desc_;
  uint32_t flags_;
};

}  // namespace

// Reads a whole file for the main source or an include. The size is checked before any memory is
// taken. An empty file succeeds with empty text; after a failure, text may hold zeros and must not
// be used.
bool ReadEffectFile(const std::string& fileName, std::string& text, std::string& error) {
  std::error_code ec;
  const auto size = fs::file_size(fileName, ec);
  if (ec) {
    error = "cannot open " + fileName;
    return false;
  }
  if (size > TKEL_EffectLimits::MaxSourceBytes) {
    error = fileName + ": effect file too large";
    return false;
  }
  // Binary, so that the bytes read match file_size. With line ends converted, the read could come
  // up short and count as a failure.
  std::ifstream in(fileName, std::ios::binary);
  text.assign(static_cast<size_t>(size), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(size))) {
    error = "cannot read " + fileName;
    return false;
  }
  return true;
}

// Runs the preprocessor over the source, parses the effect syntax, then compiles the entry points
// each pass names. Errors in the first two steps end it at once; a failed pass only marks the
// result, so messages from all passes are gathered. Failed passes are left out of out.Passes, so
// its positions match the declared techniques and passes only when the result is true.
bool TranslateEffect(const std::string& source, const std::string& fileName, uint32_t compileFlags,
                     TKEL_EffectTranslation& out, std::string& messages) {
  out = {};
  messages.clear();
  if (source.size() > TKEL_EffectLimits::MaxSourceBytes) {
    messages = fileName + ":1: effect file too large\n";
    return false;
  }
  InitialiseCompilerOnce();

  // 1. Preprocessor.
  std::string preprocessed;
  {
    const char* src = source.c_str();
    const int len = static_cast<int>(source.size());
    const char* name = fileName.c_str();
    glslang::TShader pre(EShLangVertex);
    // The name matters beyond messages: glslang passes it as the includer of top-level includes,
    // which are then found beside the effect file.
    pre.setStringsWithLengthsAndNames(&src, &len, &name, 1);
    pre.setEnvInput(glslang::EShSourceHlsl, EShLangVertex, glslang::EShClientOpenGL, 100);
    TEffectIncluder includer;
    if (!pre.preprocess(GetDefaultResources(), 100, ENoProfile, false, false,
                        static_cast<EShMessages>(EShMsgReadHlsl), &preprocessed, includer)) {
      messages = pre.getInfoLog();
      if (messages.empty()) messages = fileName + ":1: preprocessor error\n";
      return false;
    }
    // Checked again because includes and macros can make the text far larger than the source.
    if (preprocessed.size() > TKEL_EffectLimits::MaxSourceBytes) {
      messages = fileName + ":1: effect file too large after the preprocessor\n";
      return false;
    }
    // The reader's line numbers refer to the file, as the compiler's do.
    preprocessed = "#line 1 \"" + fileName + "\"\n" + preprocessed;
  }

  // 2. The effect syntax.
  std::string error;
  if (!ParseEffectSource(preprocessed, out.Description, error)) {
    // "line N: why" -> "file:N: why", the compiler's form.
    if (error.rfind("line ", 0) == 0) {
      const size_t colon = error.find(':');
      messages = "ERROR: " + fileName + ":" + error.substr(5, colon - 5) + ":" + error.substr(colon + 1) + "\n";
    } else {
      messages = "ERROR: " + fileName + ": " + error + "\n";
    }
    return false;
  }

  // 3. Each pass's entry points, each distinct entry compiled once.
  TStageCompiler compiler(out.Description.ShaderText, out.Description, compileFlags);
  // Keyed by stage and entry name, as one function name could be used for both stages. References
  // into a std::map survive later inserts, so the pointers stageOf hands out stay valid while the
  // map lives.
  std::map<std::pair<int, std::string>, TStageOutput> cache;
  bool ok = true;
  bool haveGlobals = false;
  auto stageOf = [&](EShLanguage stage, const std::string& entry, const std::string& where) -> const TStageOutput* {
    auto key = std::make_pair(static_cast<int>(stage), entry);
    auto it = cache.find(key);
    if (it != cache.end()) return &it->second;
    TStageOutput so;
    std::string m;
    // A failure isn't cached: another pass with the same entry compiles it again and reports it
    // under its own name.
    if (!compiler.Compile(stage, entry, so, m)) {
      messages += where + ":\n" + m;
      return nullptr;
    }
    // Every stage is compiled from the same shader text, so the first one that has a parameter
    // block supplies the layout for the whole effect.
    if (!haveGlobals && !so.GlobalBlockName.empty()) {
      out.Globals = so.Globals;
      out.GlobalsSize = so.GlobalsSize;
      out.GlobalBlockName = so.GlobalBlockName;
      haveGlobals = true;
    }
    return &cache.emplace(key, std::move(so)).first->second;
  };
  for (const TKEL_EffectTechniqueDecl& tech : out.Description.Techniques) {
    // Added even for a technique without passes, so that the outer positions keep matching the
    // techniques.
    out.Passes.emplace_back();
    for (const TKEL_EffectPassDecl& pass : tech.Passes) {
      TKEL_EffectPassProgram prog;
      const std::string where = "technique " + tech.Name + ", pass " + pass.Name;
      std::vector<std::pair<std::string, std::string>> varyings;
      if (pass.VertexShader.Present) {
        const TStageOutput* vs = stageOf(EShLangVertex, pass.VertexShader.Entry, where + " (vertex shader " + pass.VertexShader.Entry + ")");
        if (!vs) {
          ok = false;
          continue;
        }
        // Copied, since the cache ends with this call and several passes may share the entry.
        prog.VertexSource = vs->GLSL;
        varyings = vs->Varyings;
        prog.Samplers = vs->Samplers;
      } else {
        prog.FixedFunctionVertex = true;
        prog.VertexSource = FixedFunctionVertexProgram();
        // The fixed outputs stand in for the shader's own, so the fragment side below is built the
        // same way in both cases.
        varyings = FixedFunctionVertexOutputs();
      }
      if (pass.PixelShader.Present) {
        const TStageOutput* ps = stageOf(EShLangFragment, pass.PixelShader.Entry, where + " (pixel shader " + pass.PixelShader.Entry + ")");
        if (!ps) {
          ok = false;
          continue;
        }
        prog.FragmentSource = ps->GLSL;
        // Appended after those of the vertex shader. A sampler used in both stages is listed
        // twice.
        for (const TKEL_EffectSamplerUse& s : ps->Samplers) prog.Samplers.push_back(s);
      } else {
        prog.FixedFunctionFragment = true;
        // Generated for this pass from its vertex outputs, because the inputs must agree with them
        // in name and type. The list is also kept in FragmentInputs.
        prog.FragmentSource = FixedFunctionFragmentProgram(varyings);
        prog.FragmentInputs = varyings;
      }
      out.Passes.back().push_back(std::move(prog));
    }
  }
  return ok;
}
