/*
 * Runs a translated effect on OpenGL: Create links one main program per pass, and the setters
 * write parameters into globals_, a CPU copy of the shaders' global values. Drawing goes
 * SetTechnique, Begin, BeginPass, any setters followed by CommitChanges, EndPass, End; a value set
 * inside a pass reaches the program at CommitChanges. A pass with a fixed-function fragment stage
 * can draw through a variant made for the present state record instead of its main program. Each
 * program remembers what it was last sent, so one copy of the values serves them all. Linking,
 * drawing and destruction need a current GL context.
 */
#include "renderer/effects/KEL_GLEffect.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>

#include "foundation/Globale_Routines.h"

namespace {

// Returns 0 on failure, with the compiler's text appended to log and the shader object already
// deleted, so a caller only has to delete a nonzero result.
uint32_t CompileShader(GLenum kind, const std::string& source, std::string& log) {
  const uint32_t s = glCreateShader(kind);
  const char* src = source.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[4096] = {};
    glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
    log += buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// The shaders are detached whether or not linking worked and stay the caller's to delete. That
// lets one vertex shader be linked again later with other fragment shaders. On failure the program
// is deleted and 0 comes back.
uint32_t LinkProgram(uint32_t vs, uint32_t fs, std::string& log) {
  const uint32_t program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked) return program;
  char buf[4096] = {};
  glGetProgramInfoLog(program, sizeof buf - 1, nullptr, buf);
  log += buf;
  glDeleteProgram(program);
  return 0;
}

// Fragment programs made for one fixed-function state, at most this many a pass; states
// beyond them draw through the pass's main program.
constexpr size_t kMaxFixedFunctionVariants = 64;
// The frame now, and the last frame that made a program for one state.
std::atomic<uint32_t> gEffectFrame{0};
// Starts at a value the frame counter does not have at the start, so a program may be made in
// frame 0 already.
std::atomic<uint32_t> gVariantFrame{UINT32_MAX};

// A Direct3D state value: a number, TRUE/FALSE or one of the enumeration names; -1 when
// it is none of these (an expression on parameters).
long StateNumber(const std::string& value) {
  // One table serves all the enumerations, so a number means something only together with the
  // state it is given to: LINEAR and ONE are both 2.
  static const std::map<std::string, long> kNames = {
      {"TRUE", 1}, {"FALSE", 0}, {"NONE", 0}, {"POINT", 1}, {"LINEAR", 2}, {"ANISOTROPIC", 3},
      {"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 3}, {"BORDER", 4}, {"MIRRORONCE", 5},
      {"ZERO", 1}, {"ONE", 2}, {"SRCCOLOR", 3}, {"INVSRCCOLOR", 4}, {"SRCALPHA", 5}, {"INVSRCALPHA", 6},
      {"DESTALPHA", 7}, {"INVDESTALPHA", 8}, {"DESTCOLOR", 9}, {"INVDESTCOLOR", 10}, {"SRCALPHASAT", 11},
      {"NEVER", 1}, {"LESS", 2}, {"EQUAL", 3}, {"LESSEQUAL", 4}, {"GREATER", 5}, {"NOTEQUAL", 6},
      {"GREATEREQUAL", 7}, {"ALWAYS", 8}, {"CW", 2}, {"CCW", 3}};
  const std::string u = UpperCase(value);
  auto it = kNames.find(u);
  if (it != kNames.end()) return it->second;
  char* end = nullptr;
  // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal. The whole text must be used up:
  // "0x10" gives 16, while "2 * x" stops early and gives -1.
  const long v = std::strtol(u.c_str(), &end, 0);
  return end && *end == '\0' && !u.empty() ? v : -1;
}

}  // namespace

// The table is indexed by the Direct3D code itself, so entry 0 only fills the gap before code 1.
// Codes outside 1 to 11 give GL_ONE.
uint32_t BlendFactor(long d3d) {
  static const GLenum k[] = {GL_ONE, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                             GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
                             GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
  return d3d >= 1 && d3d <= 11 ? k[d3d] : GL_ONE;
}

// Entry 0 is likewise a filler. Codes outside 1 to 8 give GL_LEQUAL, so 4 and an unknown code have
// the same result.
uint32_t CompareFunc(long d3d) {
  static const GLenum k[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return d3d >= 1 && d3d <= 8 ? k[d3d] : GL_LEQUAL;
}

int32_t AddressMode(long d3d) {
  switch (d3d) {
    case 2: return GL_MIRRORED_REPEAT;
    case 3: return GL_CLAMP_TO_EDGE;
    case 4: return GL_CLAMP_TO_BORDER;
    case 5: return GL_MIRRORED_REPEAT;  // closest the core profile has
    default: return GL_REPEAT;
  }
}

// When Link fails, the half-built effect is destroyed on return, and its destructor frees the
// programs and sampler objects that were made. The messages name each pass that failed.
std::unique_ptr<TKEL_GLEffect> TKEL_GLEffect::Create(TKEL_EffectTranslation translation, std::string& messages) {
  std::unique_ptr<TKEL_GLEffect> e(new TKEL_GLEffect(std::move(translation)));
  if (!e->Link(messages)) return nullptr;
  return e;
}

// Call once, from Create. The location cache and the upload lists keep pointers into t_.Globals,
// so the translation must not be changed after this.
bool TKEL_GLEffect::Link(std::string& messages) {
  const TKEL_EffectDescription& d = t_.Description;
  for (const TKEL_EffectParameterDecl& p : d.Parameters) parameterNames_.push_back(p.Name);
  for (const TKEL_EffectTextureDecl& tx : d.Textures) parameterNames_.push_back(tx.Name);
  // Zero bytes first: a parameter without an initial value reads as 0 until it is set.
  globals_.assign(t_.GlobalsSize, 0);

  // Sampler units: the registers given, then the free units in declaration order.
  samplerUnits_.assign(d.Samplers.size(), -1);
  std::vector<bool> used(32, false);
  // The first sampler to claim a register gets it, and a later one with the same register is
  // treated as having none. Registers 0, none, 0 give units 0, 1, 2.
  for (size_t s = 0; s < d.Samplers.size(); ++s)
    if (d.Samplers[s].Register >= 0 && !used[d.Samplers[s].Register]) {
      samplerUnits_[s] = d.Samplers[s].Register;
      used[samplerUnits_[s]] = true;
    }
  // Runs only after all given registers are reserved; in a single pass an early sampler without a
  // register could take a unit that a later one names.
  for (size_t s = 0; s < d.Samplers.size(); ++s)
    if (samplerUnits_[s] < 0) {
      int u = 0;
      while (used[u]) ++u;
      samplerUnits_[s] = u;
      used[u] = true;
    }
  samplerObjects_.assign(d.Samplers.size(), 0);
  for (size_t s = 0; s < d.Samplers.size(); ++s) {
    // The object stays 0 for such a sampler, which BindSamplers and EndPass take as the sign to
    // leave the unit's sampler binding alone.
    if (d.Samplers[s].States.empty() && d.Samplers[s].TextureName.empty()) continue;  // the stage's own state
    // Values for states the sampler leaves out: linear minifying and magnifying, no mipmaps,
    // wrapping on all three axes. A state whose value is no known number keeps its default too,
    // because of the v >= 0 tests.
    long minF = 2, magF = 2, mipF = 0, au = 1, av = 1, aw = 1;
    float bias = 0;
    uint32_t border = 0;
    for (const TKEL_EffectState& st : d.Samplers[s].States) {
      const std::string n = UpperCase(st.Name);
      const long v = StateNumber(st.Value);
      if (n == "MINFILTER" && v >= 0) minF = v;
      else if (n == "MAGFILTER" && v >= 0) magF = v;
      else if (n == "MIPFILTER" && v >= 0) mipF = v;
      else if (n == "ADDRESSU" && v >= 0) au = v;
      else if (n == "ADDRESSV" && v >= 0) av = v;
      else if (n == "ADDRESSW" && v >= 0) aw = v;
      else if (n == "MIPMAPLODBIAS") bias = std::strtof(st.Value.c_str(), nullptr);
      else if (n == "BORDERCOLOR") border = static_cast<uint32_t>(std::strtoul(st.Value.c_str(), nullptr, 0));
    }
    GLuint so = 0;
    glGenSamplers(1, &so);
    // GL joins the minifying and the mip filter in one value. MINFILTER LINEAR with MIPFILTER
    // POINT becomes GL_LINEAR_MIPMAP_NEAREST; with MIPFILTER NONE only the base level is sampled.
    // Anisotropic, code 3, counts as linear in both.
    const bool minLinear = minF >= 2;
    GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    if (mipF == 1) minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (mipF >= 2) minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(so, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameteri(so, GL_TEXTURE_MAG_FILTER, magF >= 2 ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(so, GL_TEXTURE_WRAP_S, AddressMode(au));
    glSamplerParameteri(so, GL_TEXTURE_WRAP_T, AddressMode(av));
    glSamplerParameteri(so, GL_TEXTURE_WRAP_R, AddressMode(aw));
    glSamplerParameterf(so, GL_TEXTURE_LOD_BIAS, bias);
    // The colour is packed as alpha, red, green, blue from the top byte down, while GL wants red
    // first: 0xFF800000 becomes about (0.5, 0, 0, 1).
    const float bc[4] = {((border >> 16) & 255) / 255.0f, ((border >> 8) & 255) / 255.0f, (border & 255) / 255.0f,
                         ((border >> 24) & 255) / 255.0f};
    glSamplerParameterfv(so, GL_TEXTURE_BORDER_COLOR, bc);
    samplerObjects_[s] = so;
  }

  bool ok = true;
  // A failed pass does not stop the loop, so the messages collect the errors of all passes. It
  // still gets an entry, since passes_ must keep the same indices as t_.Passes and the
  // description's techniques.
  for (size_t ti = 0; ti < t_.Passes.size(); ++ti) {
    passes_.emplace_back();
    for (size_t pi = 0; pi < t_.Passes[ti].size(); ++pi) {
      const TKEL_EffectPassProgram& pp = t_.Passes[ti][pi];
      const std::string where = "technique " + d.Techniques[ti].Name + ", pass " + d.Techniques[ti].Passes[pi].Name;
      std::string log;
      TPassObjects po;
      const uint32_t vs = CompileShader(GL_VERTEX_SHADER, pp.VertexSource, log);
      const uint32_t fs = CompileShader(GL_FRAGMENT_SHADER, pp.FragmentSource, log);
      if (vs && fs) po.Main.Program = LinkProgram(vs, fs, log);
      // The compiled vertex shader is kept only where ProgramFor may later link it with fragment
      // programs for single states. Otherwise it can go, as the linked program no longer needs it.
      if (vs && po.Main.Program && pp.FixedFunctionFragment) po.VertexShader = vs;
      else if (vs) glDeleteShader(vs);
      if (fs) glDeleteShader(fs);
      if (!po.Main.Program) {
        messages += where + ": link error:\n" + log;
        ok = false;
        passes_.back().push_back(std::move(po));
        continue;
      }
      // Pairs each sampler the pass really uses with its unit; a negative index refers to no
      // declared sampler and is passed over.
      for (const TKEL_EffectSamplerUse& su : pp.Samplers)
        if (su.Sampler >= 0) po.SamplerUnits.push_back({su.Sampler, samplerUnits_[su.Sampler]});
      Prepare(po.Main, pp);
      passes_.back().push_back(std::move(po));
    }
  }
  if (!ok) return false;

  // Initial values from the file.
  for (const TKEL_EffectParameterDecl& p : d.Parameters)
    if (!p.InitialValues.empty()) WriteValues(p.Name, p.InitialValues.data(), p.InitialValues.size(), false);
  return true;
}

// Variants can hold null entries for states whose program could not be built, hence the test on v.
// Textures given through SetTexture are not deleted here; they stay with whoever made them.
TKEL_GLEffect::~TKEL_GLEffect() {
  for (auto& t : passes_)
    for (auto& p : t) {
      if (p.Main.Program) glDeleteProgram(p.Main.Program);
      for (auto& [key, v] : p.Variants)
        if (v) glDeleteProgram(v->Program);
      if (p.VertexShader) glDeleteShader(p.VertexShader);
    }
  for (uint32_t s : samplerObjects_)
    if (s) glDeleteSamplers(1, &s);
}

// Handles are the index plus one, which leaves 0 free to mean none: technique 0 has handle 1. The
// lookups by handle subtract the one again.
TKEL_GLEffect::THandle TKEL_GLEffect::GetTechnique(uint32_t index) const {
  return index < t_.Description.Techniques.size() ? index + 1 : 0;
}

TKEL_GLEffect::THandle TKEL_GLEffect::GetTechniqueByName(const std::string& name) const {
  for (size_t i = 0; i < t_.Description.Techniques.size(); ++i)
    if (t_.Description.Techniques[i].Name == name) return i + 1;
  return 0;
}

std::string TKEL_GLEffect::GetTechniqueName(THandle technique) const {
  return technique >= 1 && technique <= t_.Description.Techniques.size() ? t_.Description.Techniques[technique - 1].Name
                                                                        : std::string();
}

uint32_t TKEL_GLEffect::GetPassCount(THandle technique) const {
  return technique >= 1 && technique <= passes_.size() ? static_cast<uint32_t>(passes_[technique - 1].size()) : 0;
}

// A handle out of range leaves the earlier choice in place. Switch techniques outside a pass,
// since the current pass number is used as an index into whichever technique is chosen.
bool TKEL_GLEffect::SetTechnique(THandle technique) {
  if (technique < 1 || technique > passes_.size()) return false;
  technique_ = technique;
  return true;
}

// Handles run over the parameters first and then the textures, in the order Link gathered their
// names.
TKEL_GLEffect::THandle TKEL_GLEffect::GetParameter(uint32_t index) const {
  return index < parameterNames_.size() ? index + 1 : 0;
}

std::string TKEL_GLEffect::GetParameterName(THandle parameter) const {
  return parameter >= 1 && parameter <= parameterNames_.size() ? parameterNames_[parameter - 1] : std::string();
}

// Gives the pass's main program even while a variant for the present state is the one drawing.
uint32_t TKEL_GLEffect::PassProgram(THandle technique, uint32_t pass) const {
  if (technique < 1 || technique > passes_.size() || pass >= passes_[technique - 1].size()) return 0;
  return passes_[technique - 1][pass].Main.Program;
}

// Every name is walked once: the drawing sets the same ones for each object and pass.
bool TKEL_GLEffect::Locate(const std::string& name, TTarget& target) const {
  constexpr size_t kMostNames = 4096;  // names beyond these are walked each time
  auto it = located_.find(name);
  // Names that are not found are stored as well, with a null Uniform, so a caller that keeps
  // setting a parameter this effect lacks costs one map lookup each time.
  if (it == located_.end()) {
    TTarget t;
    // Walk fills its target step by step, so a name that fails at its second part would otherwise
    // leave the first part's uniform behind and look found.
    if (!Walk(name, t)) t = {};
    // The limit keeps memory bounded when names are composed at run time; past it the answer is
    // the same and just not remembered.
    if (located_.size() >= kMostNames) {
      target = t;
      return t.Uniform != nullptr;
    }
    it = located_.emplace(name, t).first;
  }
  target = it->second;
  return target.Uniform != nullptr;
}

// "lights[1].vPos": walks the block's members by name and index.
bool TKEL_GLEffect::Walk(const std::string& name, TTarget& target) const {
  // Offsets add up on the way down, as a member's offset is relative to its struct. With lights at
  // 64, a stride of 32 and vPos at 16, "lights[1].vPos" ends at 64 + 32 + 16 = 112.
  const std::vector<TKEL_EffectUniform>* members = &t_.Globals;
  const TKEL_EffectUniform* u = nullptr;
  uint32_t offset = 0;
  size_t i = 0;
  while (i < name.size()) {
    size_t e = i;
    while (e < name.size() && name[e] != '.' && name[e] != '[') ++e;
    const std::string part = name.substr(i, e - i);
    u = nullptr;
    for (const TKEL_EffectUniform& m : *members)
      if (m.Name == part) u = &m;
    if (!u) return false;
    offset += u->Offset;
    // An array named without an index stands for all its elements, so one call can fill it from
    // the start.
    uint32_t elements = u->ArraySize ? u->ArraySize : 1;
    if (e < name.size() && name[e] == '[') {
      const size_t close = name.find(']', e);
      if (close == std::string::npos || !u->ArraySize) return false;
      char* endp = nullptr;
      const unsigned long idx = std::strtoul(name.c_str() + e + 1, &endp, 10);
      // The number must end exactly at the bracket and lie inside the array: for an array of 4,
      // "[3]" passes while "[4]" and "[1x]" fail.
      if (endp != name.c_str() + close || idx >= u->ArraySize) return false;
      offset += static_cast<uint32_t>(idx) * u->ArrayStride;
      elements = 1;
      e = close + 1;
    }
    target = {u, offset, elements};
    if (e < name.size()) {
      // Only a struct has members to go into, and only one element at a time: "lights.vPos" is
      // refused when lights has several elements, because it would not say which.
      if (name[e] != '.' || u->Base != TKEL_EffectUniform::Struct || elements != 1) return false;
      members = &u->Members;
      i = e + 1;
    } else {
      i = e;
    }
  }
  return u != nullptr;
}

// Changes only the CPU copy; UploadGlobals sends it later. Fewer values than the uniform holds
// leave the rest as it was, and values beyond its end are ignored.
bool TKEL_GLEffect::WriteValues(const std::string& name, const double* values, size_t count, bool transpose) {
  TTarget t;
  if (!Locate(name, t) || t.Uniform->Base == TKEL_EffectUniform::Struct) return false;
  const TKEL_EffectUniform& u = *t.Uniform;
  const uint32_t comps = u.Rows * u.Columns;
  size_t k = 0;
  for (uint32_t el = 0; el < t.Elements && k < count; ++el) {
    const uint32_t base = t.Offset + el * u.ArrayStride;
    for (uint32_t c = 0; c < comps && k < count; ++c, ++k) {
      uint32_t at;
      if (u.Columns > 1) {
        // Value c is row r, column q of the matrix the shader multiplies with.
        uint32_t r = c / u.Columns, q = c % u.Columns;
        if (transpose) std::swap(r, q);
        // For value 6 of a 4 x 4 matrix, r is 1 and q is 2. With a matrix stride of 16 it lands at
        // 2 * 16 + 4 = 36 when row-major, and at 16 + 8 = 24 otherwise.
        at = u.RowMajor ? q * u.MatrixStride + r * 4 : r * u.MatrixStride + q * 4;
      } else {
        at = c * 4;
      }
      // Guards the copy against a write past its end. Values written before the one that does not
      // fit stay written.
      if (base + at + 4 > globals_.size()) return false;
      uint8_t* p = globals_.data() + base + at;
      if (u.Base == TKEL_EffectUniform::Float) {
        const float f = static_cast<float>(values[k]);
        std::memcpy(p, &f, 4);
      } else if (u.Base == TKEL_EffectUniform::Int) {
        const int32_t v = static_cast<int32_t>(values[k]);
        std::memcpy(p, &v, 4);
      } else {
        // Covers the bases that are neither Float nor Int. A negative value becomes 1, since
        // converting it to unsigned directly is undefined: 3 stays 3, -1 gives 1, 0 gives 0.
        const uint32_t v = values[k] != 0 ? (values[k] > 0 ? static_cast<uint32_t>(values[k]) : 1u) : 0u;
        std::memcpy(p, &v, 4);
      }
    }
  }
  return true;
}

// Copies the bytes, so the caller's data need not outlive the call. Recording does not hold the
// value back: the setters still write it. The kind says which setter ApplyParameterBlock calls: 0
// SetValue, 1 SetMatrix, 2 SetMatrixTranspose, 3 SetTexture, 4 SetInt, 5 SetFloatArray.
void TKEL_GLEffect::Record(const std::string& name, int kind, const void* data, size_t bytes) {
  if (!recording_) return;
  TRecord r{name, kind, {}};
  r.Data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
  recorded_.push_back(std::move(r));
}

// The uniform's own type decides how the raw bytes are read: as floats for Float, as 32-bit
// integers for the others. A tail shorter than 4 bytes is dropped, so 10 bytes give 2 values.
bool TKEL_GLEffect::SetValue(const std::string& name, const void* data, uint32_t bytes) {
  TTarget t;
  if (!data || !Locate(name, t) || t.Uniform->Base == TKEL_EffectUniform::Struct) return false;
  Record(name, 0, data, bytes);
  const uint32_t n = bytes / 4;
  // Doubles hold every float and every 32-bit integer exactly, so passing both through WriteValues
  // in this one form loses nothing.
  std::vector<double> v(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (t.Uniform->Base == TKEL_EffectUniform::Float) {
      float f;
      std::memcpy(&f, static_cast<const uint8_t*>(data) + 4 * i, 4);
      v[i] = f;
    } else {
      int32_t x;
      std::memcpy(&x, static_cast<const uint8_t*>(data) + 4 * i, 4);
      v[i] = x;
    }
  }
  return WriteValues(name, v.data(), n, false);
}

bool TKEL_GLEffect::SetBool(const std::string& name, bool value) {
  const int32_t v = value ? 1 : 0;
  // Recorded as an integer, which replays through SetInt and writes the same 0 or 1.
  Record(name, 4, &v, 4);
  const double d = v;
  return WriteValues(name, &d, 1, false);
}

bool TKEL_GLEffect::SetInt(const std::string& name, int32_t value) {
  Record(name, 4, &value, 4);
  const double d = value;
  return WriteValues(name, &d, 1, false);
}

bool TKEL_GLEffect::SetFloat(const std::string& name, float value) { return SetFloatArray(name, &value, 1); }

bool TKEL_GLEffect::SetFloatArray(const std::string& name, const float* values, uint32_t count) {
  if (!values) return false;
  Record(name, 5, values, count * 4);
  std::vector<double> v(values, values + count);
  return WriteValues(name, v.data(), v.size(), false);
}

// Expects 16 floats, row by row. Just Rows x Columns values are handed on, so for an array of
// matrices only the first element, or the one the name indexes, is set. Vectors and scalars are
// refused by the column test.
bool TKEL_GLEffect::SetMatrix(const std::string& name, const float* m16) {
  if (!m16) return false;
  Record(name, 1, m16, 64);
  std::vector<double> v(m16, m16 + 16);
  TTarget t;
  if (!Locate(name, t) || t.Uniform->Columns < 2) return false;
  // Only the part of a smaller matrix that it has: rows and columns of the 4 x 4.
  std::vector<double> part;
  // The source always steps by 4 a row, whatever the target's size: a 3 x 3 matrix takes values 0,
  // 1, 2, 4, 5, 6, 8, 9, 10.
  for (uint32_t r = 0; r < t.Uniform->Rows; ++r)
    for (uint32_t c = 0; c < t.Uniform->Columns; ++c) part.push_back(v[r * 4 + c]);
  return WriteValues(name, part.data(), part.size(), false);
}

bool TKEL_GLEffect::SetMatrixTranspose(const std::string& name, const float* m16) {
  if (!m16) return false;
  Record(name, 2, m16, 64);
  TTarget t;
  if (!Locate(name, t) || t.Uniform->Columns < 2) return false;
  std::vector<double> part;
  // The indices are swapped while picking, so the value for row 0, column 1 comes from m16[4] and
  // WriteValues needs no transposing of its own.
  for (uint32_t r = 0; r < t.Uniform->Rows; ++r)
    for (uint32_t c = 0; c < t.Uniform->Columns; ++c) part.push_back(m16[c * 4 + r]);
  return WriteValues(name, part.data(), part.size(), false);
}

// Textures have no place in globals_; the GL name is only remembered here, and BindSamplers binds
// it at the next BeginPass or CommitChanges. The texture must still exist then.
bool TKEL_GLEffect::SetTexture(const std::string& name, uint32_t glTexture) {
  for (const TKEL_EffectTextureDecl& tx : t_.Description.Textures)
    if (tx.Name == name) {
      Record(name, 3, &glTexture, 4);
      textures_[name] = glTexture;
      return true;
    }
  return false;
}

// Reads back with the same placement WriteValues uses, so values return in the order they were
// given. Asking for more than the uniform holds still succeeds and leaves the surplus entries of
// values untouched.
bool TKEL_GLEffect::GetFloatArray(const std::string& name, float* values, uint32_t count) const {
  TTarget t;
  if (!Locate(name, t) || t.Uniform->Base == TKEL_EffectUniform::Struct) return false;
  const TKEL_EffectUniform& u = *t.Uniform;
  uint32_t k = 0;
  for (uint32_t el = 0; el < t.Elements && k < count; ++el)
    for (uint32_t c = 0; c < u.Rows * u.Columns && k < count; ++c, ++k) {
      uint32_t at = t.Offset + el * u.ArrayStride;
      at += u.Columns > 1 ? (u.RowMajor ? (c % u.Columns) * u.MatrixStride + (c / u.Columns) * 4
                                        : (c / u.Columns) * u.MatrixStride + (c % u.Columns) * 4)
                          : c * 4;
      if (at + 4 > globals_.size()) return false;
      if (u.Base == TKEL_EffectUniform::Float) {
        std::memcpy(&values[k], globals_.data() + at, 4);
      } else {
        int32_t x;
        std::memcpy(&x, globals_.data() + at, 4);
        values[k] = static_cast<float>(x);
      }
    }
  return true;
}

// Needs a technique chosen by SetTechnique; without one it reports 0 passes and false. It touches
// no GL state.
bool TKEL_GLEffect::Begin(uint32_t& passes, uint32_t) {
  passes = GetPassCount(technique_);
  currentPass_ = -1;
  return technique_ != 0;
}

void TKEL_GLEffect::BindSamplers(const TPassObjects& pass) {
  for (const auto& [sampler, unit] : pass.SamplerUnits) {
    // A sampler without states of its own samples with the stage's, as the drawing set them.
    if (samplerObjects_[sampler]) glBindSampler(unit, samplerObjects_[sampler]);
    const std::string& tex = t_.Description.Samplers[sampler].TextureName;
    if (tex.empty()) continue;  // the stage's texture, bound by the drawing
    auto it = textures_.find(tex);
    glActiveTexture(GL_TEXTURE0 + unit);
    const bool cube = t_.Description.Samplers[sampler].Kind == TKEL_EffectSamplerKind::SamplerCube;
    // A texture never set binds 0, so the unit does not keep what an earlier pass left there.
    glBindTexture(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, it == textures_.end() ? 0 : it->second);
  }
  // Back to unit 0, so that code binding textures afterwards does not depend on which sampler came
  // last.
  glActiveTexture(GL_TEXTURE0);
}

// The pass's fixed-function states, given as a constant or as a parameter's name
// ("FogColor = (vFogColor);"), override the drawing's state record for this pass.
void TKEL_GLEffect::OverrideFixedFunctionStates(const TKEL_EffectPassDecl& pass, TKEL_FixedFunctionState& st) const {
  for (const TKEL_EffectState& state : pass.States) {
    const std::string n = UpperCase(state.Name);
    float v[4] = {0, 0, 0, 0};
    const long number = StateNumber(state.Value);
    // A number fills v[0] alone, which is why the two colours below are taken only from
    // parameters. A value that is neither a number nor a known parameter leaves the record as the
    // drawing set it.
    if (number >= 0) v[0] = static_cast<float>(number);
    else if (!GetFloatArray(state.Value, v, 4)) continue;
    if (n == "FOGENABLE") st.FogEnable = v[0] != 0;
    else if (n == "SPECULARENABLE") st.SpecularEnable = v[0] != 0;
    else if (n == "LIGHTING") st.Lighting = v[0] != 0;
    else if (n == "ALPHATESTENABLE") st.AlphaTestEnable = v[0] != 0;
    else if (n == "FOGCOLOR" && number < 0) std::copy(v, v + 4, st.FogColor);
    else if (n == "AMBIENT" && number < 0) std::copy(v, v + 4, st.GlobalAmbient);
  }
}

// These go into the GL context and are not put back by EndPass, so they hold until something else
// sets them.
void TKEL_GLEffect::ApplyStates(const TKEL_EffectPassDecl& pass) {
  for (const TKEL_EffectState& st : pass.States) {
    const std::string n = UpperCase(st.Name);
    const long v = StateNumber(st.Value);
    if (v < 0) continue;  // an expression on parameters; not evaluated here
    if (n == "ALPHABLENDENABLE") v ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    else if (n == "SRCBLEND" || n == "DESTBLEND") {
      // The effect gives the two factors as separate states but glBlendFunc takes both, so the
      // other one is read back first. SRCBLEND = SRCALPHA, then DESTBLEND = INVSRCALPHA, ends with
      // both in force in either order.
      GLint src = GL_ONE, dst = GL_ZERO;
      glGetIntegerv(GL_BLEND_SRC_RGB, &src);
      glGetIntegerv(GL_BLEND_DST_RGB, &dst);
      if (n == "SRCBLEND") src = static_cast<GLint>(BlendFactor(v)); else dst = static_cast<GLint>(BlendFactor(v));
      glBlendFunc(static_cast<GLenum>(src), static_cast<GLenum>(dst));
    } else if (n == "ZENABLE") v ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    else if (n == "ZWRITEENABLE") glDepthMask(v ? GL_TRUE : GL_FALSE);
    else if (n == "ZFUNC") glDepthFunc(CompareFunc(v));
    else if (n == "CULLMODE") {
      // Render targets are drawn with the vertical flip, which turns the winding round.
      if (v == 2 || v == 3) {
        glEnable(GL_CULL_FACE);
        // The winding to be culled is declared the front one, and then the front is culled; this
        // way glCullFace stays the same for both modes.
        glFrontFace(v == 2 ? GL_CW : GL_CCW);
        glCullFace(GL_FRONT);
      } else {
        glDisable(GL_CULL_FACE);
      }
    }
  }
}

// The program has to be current, because glUniform1i and Fixed.Locate work on the current one.
// Sampler units do not change after linking, so they are set only here. No program is current on
// return; whoever called must select one before drawing.
void TKEL_GLEffect::Prepare(TProgramObjects& program, const TKEL_EffectPassProgram& pp) {
  glUseProgram(program.Program);
  if (!t_.GlobalBlockName.empty()) CollectUploads(program, t_.Globals, t_.GlobalBlockName + ".", 0);
  for (const TKEL_EffectSamplerUse& su : pp.Samplers) {
    if (su.Sampler < 0) continue;
    const GLint loc = glGetUniformLocation(program.Program, su.UniformName.c_str());
    if (loc >= 0) glUniform1i(loc, samplerUnits_[su.Sampler]);
  }
  if (pp.FixedFunctionVertex || pp.FixedFunctionFragment) program.Fixed.Locate(program.Program);
  glUseProgram(0);
}

// Picks the program for this state, building it on first need. Whenever no variant can be had, the
// main program stands in, as it follows any state at run time.
TKEL_GLEffect::TProgramObjects* TKEL_GLEffect::ProgramFor(TPassObjects& po, const TKEL_EffectPassProgram& pp,
                                                          const TKEL_FixedFunctionState& st) {
  if (!pp.FixedFunctionFragment || !po.VertexShader) return &po.Main;
  const TKEL_FixedFunctionFragmentKey key = FixedFunctionFragmentKeyOf(st);
  auto it = po.Variants.find(key);
  if (it == po.Variants.end()) {
    if (po.Variants.size() >= kMaxFixedFunctionVariants || statePrograms_ == TStatePrograms::None) return &po.Main;
    if (statePrograms_ == TStatePrograms::OnePerFrame) {
      uint32_t last = gVariantFrame.load();
      const uint32_t frame = gEffectFrame.load();
      // All effects share the one turn a frame. Should two threads try at once, the exchange lets
      // one through and the other draws with the main program. Nothing is stored for that state,
      // so a later frame tries again.
      if (last == frame || !gVariantFrame.compare_exchange_strong(last, frame)) return &po.Main;
    }
    std::unique_ptr<TProgramObjects> v;
    std::string log;
    if (const uint32_t fs = CompileShader(GL_FRAGMENT_SHADER, FixedFunctionFragmentProgram(pp.FragmentInputs, &key), log)) {
      v = std::make_unique<TProgramObjects>();
      v->Program = LinkProgram(po.VertexShader, fs, log);
      glDeleteShader(fs);
      if (v->Program) Prepare(*v, pp);
      else v.reset();
    }
    // A failed build is stored as null on purpose: the state then goes straight to the main
    // program and is not compiled again at each draw.
    it = po.Variants.emplace(key, std::move(v)).first;
  }
  return it->second ? it->second.get() : &po.Main;
}

// Call once a frame. With TStatePrograms::OnePerFrame, a counter that stands still would allow no
// further variant after the first.
void TKEL_GLEffect::NextFrame() { gEffectFrame.fetch_add(1); }

// Counts the entries in the variant tables, so a state whose build failed counts as well.
size_t TKEL_GLEffect::StateProgramsMade() const {
  size_t made = 0;
  for (const auto& technique : passes_)
    for (const TPassObjects& pass : technique) made += pass.Variants.size();
  return made;
}

void TKEL_GLEffect::UseFixedFunctionProgram(TPassObjects& po, const TKEL_EffectPassProgram& pp, uint32_t pass) {
  // A copy, so that the pass's overrides do not leak into the drawing's record or into the next
  // pass.
  TKEL_FixedFunctionState st = fixedState_ ? *fixedState_ : defaultFixedState_;
  OverrideFixedFunctionStates(t_.Description.Techniques[technique_ - 1].Passes[pass], st);
  // Must follow the overrides, since fog, specular and alpha test switches are part of the
  // variant's key, and must precede glUseProgram, since building a variant leaves no program
  // current.
  current_ = ProgramFor(po, pp, st);
  glUseProgram(current_->Program);
  current_->Fixed.Apply(st);
}

// Fails when no technique is chosen or the index is past its last pass. The program is selected
// before CommitChanges, which uploads into whatever program is current.
bool TKEL_GLEffect::BeginPass(uint32_t pass) {
  if (!technique_ || pass >= passes_[technique_ - 1].size()) return false;
  TPassObjects& po = passes_[technique_ - 1][pass];
  if (!po.Main.Program) return false;
  currentPass_ = static_cast<int>(pass);
  const TKEL_EffectPassProgram& pp = t_.Passes[technique_ - 1][pass];
  current_ = &po.Main;
  if (pp.FixedFunctionVertex || pp.FixedFunctionFragment) UseFixedFunctionProgram(po, pp, pass);
  else glUseProgram(current_->Program);
  ApplyStates(t_.Description.Techniques[technique_ - 1].Passes[pass]);
  return CommitChanges();
}

// For a state record that changes within a pass. The same program already holds the globals, so
// only its fixed-function uniforms are refreshed; a newly chosen one has its own uniform values
// and needs the full commit. Changed parameters still need CommitChanges when the program stays
// the same.
bool TKEL_GLEffect::UpdateFixedFunctionState() {
  if (!technique_ || currentPass_ < 0) return false;
  TPassObjects& po = passes_[technique_ - 1][currentPass_];
  const TKEL_EffectPassProgram& pp = t_.Passes[technique_ - 1][currentPass_];
  if (!pp.FixedFunctionVertex && !pp.FixedFunctionFragment) return false;
  const TProgramObjects* before = current_;
  UseFixedFunctionProgram(po, pp, static_cast<uint32_t>(currentPass_));
  return current_ == before || CommitChanges();
}

// Flattens nested structs into the names GL knows: an array lights of 2 with a member vPos gives
// "lights[0].vPos" and "lights[1].vPos". The base carries the byte offset of the enclosing element
// along.
void TKEL_GLEffect::CollectUploads(TProgramObjects& program, const std::vector<TKEL_EffectUniform>& members,
                                   const std::string& prefix, uint32_t base) {
  for (const TKEL_EffectUniform& u : members) {
    const std::string name = prefix + u.Name;
    if (u.Base == TKEL_EffectUniform::Struct) {
      if (!u.ArraySize) {
        CollectUploads(program, u.Members, name + ".", base + u.Offset);
      } else {
        for (uint32_t i = 0; i < u.ArraySize; ++i)
          CollectUploads(program, u.Members, name + "[" + std::to_string(i) + "].", base + u.Offset + i * u.ArrayStride);
      }
      continue;
    }
    const GLint loc = glGetUniformLocation(program.Program, u.ArraySize ? (name + "[0]").c_str() : name.c_str());
    // Uniforms the linker dropped have location -1 and get no entry. An array takes a single
    // entry, sent in one call from the location of its element 0.
    if (loc >= 0) program.Uploads.push_back({loc, &u, base + u.Offset, u.ArraySize ? u.ArraySize : 1, {}});
  }
}

// The program must be current, as the glUniform calls write into the current one. Values are first
// packed tightly into scratch_, without the padding that array and matrix strides leave in
// globals_.
void TKEL_GLEffect::UploadGlobals(TProgramObjects& program) {
  for (TUpload& up : program.Uploads) {
    const TKEL_EffectUniform& u = *up.Uniform;
    const uint32_t comps = u.Rows * u.Columns;
    scratch_.resize(static_cast<size_t>(comps) * up.Count);
    for (uint32_t el = 0; el < up.Count; ++el) {
      const uint32_t at = up.Offset + el * u.ArrayStride;
      for (uint32_t c = 0; c < comps; ++c) {
        // Matrices go as stored: column after column (or row after row) at the matrix stride.
        const uint32_t off = u.Columns > 1 ? (c / u.Rows) * u.MatrixStride + (c % u.Rows) * 4 : c * 4;
        const uint32_t pos = at + (u.Columns > 1 && u.RowMajor ? (c / u.Columns) * u.MatrixStride + (c % u.Columns) * 4 : off);
        uint32_t v = 0;
        if (pos + 4 <= globals_.size()) std::memcpy(&v, globals_.data() + pos, 4);
        scratch_[static_cast<size_t>(el) * comps + c] = v;
      }
    }
    // The program keeps its values: only what changed goes out.
    if (up.Sent == scratch_) continue;
    // Sent belongs to this program alone, so the main program and the variants each track their
    // own values. It starts out empty, which makes the first upload go through.
    up.Sent = scratch_;
    const GLsizei n = static_cast<GLsizei>(up.Count);
    const auto* f = reinterpret_cast<const GLfloat*>(scratch_.data());
    const auto* i = reinterpret_cast<const GLint*>(scratch_.data());
    const auto* ui = reinterpret_cast<const GLuint*>(scratch_.data());
    if (u.Columns > 1) {
      // Row-major storage is packed row after row, so GL is asked to transpose it on the way in.
      const GLboolean rows = u.RowMajor ? GL_TRUE : GL_FALSE;
      if (u.Columns == 4 && u.Rows == 4) glUniformMatrix4fv(up.Location, n, rows, f);
      else if (u.Columns == 3 && u.Rows == 3) glUniformMatrix3fv(up.Location, n, rows, f);
      else if (u.Columns == 2 && u.Rows == 2) glUniformMatrix2fv(up.Location, n, rows, f);
      else if (u.Columns == 4 && u.Rows == 3) glUniformMatrix4x3fv(up.Location, n, rows, f);
      else if (u.Columns == 3 && u.Rows == 4) glUniformMatrix3x4fv(up.Location, n, rows, f);
      continue;
    }
    switch (u.Base) {
      case TKEL_EffectUniform::Float:
        if (u.Rows == 1) glUniform1fv(up.Location, n, f);
        else if (u.Rows == 2) glUniform2fv(up.Location, n, f);
        else if (u.Rows == 3) glUniform3fv(up.Location, n, f);
        else glUniform4fv(up.Location, n, f);
        break;
      case TKEL_EffectUniform::Int:
        if (u.Rows == 1) glUniform1iv(up.Location, n, i);
        else if (u.Rows == 2) glUniform2iv(up.Location, n, i);
        else if (u.Rows == 3) glUniform3iv(up.Location, n, i);
        else glUniform4iv(up.Location, n, i);
        break;
      default:
        if (u.Rows == 1) glUniform1uiv(up.Location, n, ui);
        else if (u.Rows == 2) glUniform2uiv(up.Location, n, ui);
        else if (u.Rows == 3) glUniform3uiv(up.Location, n, ui);
        else glUniform4uiv(up.Location, n, ui);
        break;
    }
  }
}

// Call after setting parameters inside a pass and before drawing. It uses current_, which may be a
// variant, and rebinds the pass's textures along with the globals.
bool TKEL_GLEffect::CommitChanges() {
  if (!technique_ || currentPass_ < 0) return false;
  UploadGlobals(*current_);
  BindSamplers(passes_[technique_ - 1][currentPass_]);
  return true;
}

bool TKEL_GLEffect::EndPass() {
  if (currentPass_ < 0) return false;
  const auto& pass = passes_[technique_ - 1][currentPass_];
  // A bound sampler object overrides the texture's own filtering and wrapping, so leaving it would
  // affect later draws on that unit. Textures and render states stay as the pass set them.
  for (const auto& su : pass.SamplerUnits)
    if (samplerObjects_[su.first]) glBindSampler(su.second, 0);
  currentPass_ = -1;
  glUseProgram(0);
  return true;
}

bool TKEL_GLEffect::End() {
  currentPass_ = -1;
  return true;
}

// Blocks do not nest: a second call while recording fails and leaves the running one intact. A new
// recording starts empty.
bool TKEL_GLEffect::BeginParameterBlock() {
  if (recording_) return false;
  recording_ = true;
  recorded_.clear();
  return true;
}

TKEL_GLEffect::THandle TKEL_GLEffect::EndParameterBlock() {
  if (!recording_) return 0;
  recording_ = false;
  // Each block takes a new number, so a deleted block's handle is not handed out again. A 0 from
  // this method means that no recording was running.
  const THandle h = nextBlock_++;
  blocks_[h] = std::move(recorded_);
  recorded_.clear();
  return h;
}

// Replays in recorded order, so the last of several values for one name wins. The setters are the
// public ones: applying a block while another is recorded adds its values to that one too. True
// means the block exists, even if a name in it is unknown to the effect.
bool TKEL_GLEffect::ApplyParameterBlock(THandle block) {
  auto it = blocks_.find(block);
  if (it == blocks_.end()) return false;
  for (const TRecord& r : it->second) {
    const void* d = r.Data.data();
    switch (r.Kind) {
      case 1: SetMatrix(r.Name, static_cast<const float*>(d)); break;
      case 2: SetMatrixTranspose(r.Name, static_cast<const float*>(d)); break;
      case 3: {
        uint32_t tex;
        std::memcpy(&tex, d, 4);
        SetTexture(r.Name, tex);
        break;
      }
      case 4: {
        int32_t v;
        std::memcpy(&v, d, 4);
        SetInt(r.Name, v);
        break;
      }
      case 5: SetFloatArray(r.Name, static_cast<const float*>(d), static_cast<uint32_t>(r.Data.size() / 4)); break;
      default: SetValue(r.Name, d, static_cast<uint32_t>(r.Data.size())); break;
    }
  }
  return true;
}

bool TKEL_GLEffect::DeleteParameterBlock(THandle block) { return blocks_.erase(block) > 0; }
