/*
 * Splits an effect source into a description (techniques, passes, samplers, textures, parameters)
 * and plain shader text. ParseEffectSource drives it: TParser tokenizes the source, Run reads the
 * top-level items and rewrites sampling calls, EntryFor builds wrappers for entry points with
 * arguments, and Finish assembles the text. Until Finish, the working text keeps the exact length
 * of the source, because tokens and edits address it by source byte offsets. Effect-only syntax is
 * overwritten with blanks and longer replacements are queued, which also keeps line numbers
 * stable. Syntax errors travel as TParseError and become a "line N: ..." message.
 */
#include "renderer/effects/KEL_EffectParser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <algorithm>

namespace {

enum class TTok { Ident, Number, String, Punct, Directive, End };

// Begin and End are offsets into the tokenized string, so the text between two tokens can be
// copied with its original spacing.
struct TToken {
  TTok Kind;
  size_t Begin, End;  // byte range in the source
  int Line;
  std::string Text;   // for strings: the contents without quotes
};

// Thrown from any depth of the parser and caught in ParseEffectSource, which turns it into the
// error string.
struct TParseError {
  int Line;
  std::string Message;
};

// The cast matters: the character functions are undefined for negative values, which a plain char
// can hold for bytes above 127.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Splits the text into tokens. "#line N" directives set the line numbers that follow, so
// that lines refer to the original file after the preprocessor.
std::vector<TToken> Tokenize(const std::string& s) {
  std::vector<TToken> out;
  int line = 1;
  size_t i = 0;
  const size_t n = s.size();
  // A '#' opens a directive only while nothing but white space has been seen on its line;
  // elsewhere it becomes ordinary punctuation.
  bool lineStart = true;
  while (i < n) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
      lineStart = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (c == '#' && lineStart) {
      // The token stops in front of the line break, so the break is still counted by the main
      // loop.
      size_t e = s.find('\n', i);
      if (e == std::string::npos) e = n;
      const std::string d = s.substr(i, e - i);
      out.push_back({TTok::Directive, i, e, line, d});
      // "#line N": the next line is N.
      size_t p = d.find_first_not_of(" \t", 1);
      if (p != std::string::npos && d.compare(p, 4, "line") == 0) {
        const char* b = d.c_str() + p + 4;
        char* endp = nullptr;
        const long v = std::strtol(b, &endp, 10);
        if (endp != b && v >= 0 && v < (1L << 30)) line = static_cast<int>(v) - 1;
      }
      i = e;
      continue;
    }
    lineStart = false;
    if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      size_t e = s.find('\n', i);
      i = e == std::string::npos ? n : e;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      size_t e = s.find("*/", i + 2);
      const size_t stop = e == std::string::npos ? n : e + 2;
      // Line breaks inside the comment have to be counted here, since i jumps over them. An
      // unterminated comment runs to the end of the text.
      for (size_t k = i; k < stop; ++k)
        if (s[k] == '\n') ++line;
      i = stop;
      continue;
    }
    const size_t b = i;
    if (IsIdentStart(c)) {
      while (i < n && IsIdentChar(s[i])) ++i;
      out.push_back({TTok::Ident, b, i, line, s.substr(b, i - b)});
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      // A sign belongs to the number only after an exponent letter and not in hexadecimal: "1e-3"
      // is one token, while "0xE-1" is three. Suffix letters such as 'f' are taken in as well and
      // removed later by TEval.
      while (i < n && (IsIdentChar(s[i]) || s[i] == '.' ||
                       ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E') &&
                        !(s[b] == '0' && b + 1 < n && (s[b + 1] == 'x' || s[b + 1] == 'X')))))
        ++i;
      out.push_back({TTok::Number, b, i, line, s.substr(b, i - b)});
      continue;
    }
    if (c == '"') {
      ++i;
      std::string text;
      // Stops at a line break too, so a missing quote spoils one line rather than the rest of the
      // file. A backslash is dropped and the character behind it kept as it is.
      while (i < n && s[i] != '"' && s[i] != '\n') {
        if (s[i] == '\\' && i + 1 < n) ++i;
        text += s[i++];
      }
      if (i < n && s[i] == '"') ++i;
      out.push_back({TTok::String, b, i, line, text});
      continue;
    }
    // Pairs kept as one token. Because ">>" is among them, SkipTemplate has to count it as two
    // closing brackets.
    static const char* const kTwo[] = {"<=", ">=", "==", "!=", "&&", "||", "++", "--", "+=", "-=",
                                       "*=", "/=", "::", "<<", ">>"};
    size_t len = 1;
    for (const char* t : kTwo)
      if (i + 1 < n && s[i] == t[0] && s[i + 1] == t[1]) len = 2;
    out.push_back({TTok::Punct, b, b + len, line, s.substr(b, len)});
    i += len;
  }
  // The list is never empty: this sentinel carries the last line number for error messages and is
  // what Peek returns past the end.
  out.push_back({TTok::End, n, n, line, ""});
  return out;
}

// Sets kind only when it returns true. A plain "sampler" counts as two-dimensional.
bool IsLegacySamplerType(const std::string& t, TKEL_EffectSamplerKind& kind) {
  if (t == "sampler" || t == "sampler2D") kind = TKEL_EffectSamplerKind::Sampler2D;
  else if (t == "sampler1D") kind = TKEL_EffectSamplerKind::Sampler1D;
  else if (t == "sampler3D") kind = TKEL_EffectSamplerKind::Sampler3D;
  else if (t == "samplerCUBE") kind = TKEL_EffectSamplerKind::SamplerCube;
  else return false;
  return true;
}

bool IsLegacyTextureType(const std::string& t) {
  return t == "texture" || t == "Texture" || t == "texture1D" || t == "texture2D" || t == "texture3D" ||
         t == "textureCUBE";
}

// Gives the texture object type that stands in for the texture half of a legacy sampler; the
// default branch covers Sampler2D.
const char* ModernTextureType(TKEL_EffectSamplerKind k) {
  switch (k) {
    case TKEL_EffectSamplerKind::Sampler1D: return "Texture1D";
    case TKEL_EffectSamplerKind::Sampler3D: return "Texture3D";
    case TKEL_EffectSamplerKind::SamplerCube: return "TextureCube";
    default: return "Texture2D";
  }
}

// ParseDeclaration accepts these words both before and after the type, and looks for "static" and
// "groupshared" among them.
bool IsStorageWord(const std::string& t) {
  static const std::set<std::string> k = {"uniform", "static", "const", "extern", "shared", "volatile",
                                          "row_major", "column_major", "inline", "precise",
                                          "groupshared", "nointerpolation", "linear"};
  return k.count(t) > 0;
}

// Signature pieces kept as source text, so that EntryFor can paste them into a wrapper without
// understanding the types.
struct TFunctionDecl {
  std::string ReturnType;
  std::vector<std::string> Params;  // each as written
  std::string ReturnSemantic;       // ": COLOR" or empty
};

class TParser {
 public:
  // Keeps a reference to src, which therefore has to outlive the parser, and a separate copy in
  // text_ that is edited.
  TParser(const std::string& src, TKEL_EffectDescription& out) : src_(src), out_(out), text_(src) {
    toks_ = Tokenize(src);
  }

  // Dispatches on the first token of each top-level item. Only the technique words ignore case
  // here; the other keywords have to match exactly. Items skipped without blanking, such as
  // structs, typedefs and cbuffers, stay in the shader text unchanged.
  void Run() {
    size_t count = 0;
    while (Peek().Kind != TTok::End) {
      // Bounds the number of top-level items, counting directives and stray semicolons too, which
      // the limit in ParseDeclaration does not see.
      if (++count > TKEL_EffectLimits::MaxDeclarations * 4) Fail("too many declarations");
      const TToken& t = Peek();
      if (t.Kind == TTok::Directive || (t.Kind == TTok::Punct && t.Text == ";")) {
        ++pos_;
      } else if (t.Kind == TTok::Ident && (Lower(t.Text) == "technique" || Lower(t.Text) == "technique9" ||
                                           Lower(t.Text) == "technique10" || Lower(t.Text) == "technique11")) {
        ParseTechnique();
      } else if (t.Kind == TTok::Ident && t.Text == "struct") {
        ++pos_;
        if (Peek().Kind == TTok::Ident) ++pos_;
        if (IsPunct("{")) SkipBalanced();
        // Also passes over variables declared together with the struct; these stay shader text and
        // are not recorded as parameters.
        SkipToSemicolon();
      } else if (t.Kind == TTok::Ident && (t.Text == "typedef")) {
        SkipToSemicolon();
      } else if (t.Kind == TTok::Ident && (t.Text == "cbuffer" || t.Text == "tbuffer")) {
        ++pos_;
        while (Peek().Kind != TTok::End && !IsPunct("{")) ++pos_;
        // No semicolon is demanded after the block; if there is one, the main loop skips it as an
        // empty item.
        if (IsPunct("{")) SkipBalanced();
      } else if (t.Kind == TTok::Ident) {
        ParseDeclaration();
      } else {
        Fail("unexpected '" + t.Text + "'");
      }
    }
    // Has to come last: a call may be rewritten only once all legacy samplers are known and the
    // effect-only ranges are blanked.
    RewriteSamplerCalls();
  }

  // Reports the line of the current token, so pos_ should still stand at the offending place when
  // this is called.
  [[noreturn]] void Fail(const std::string& message) { throw TParseError{Peek().Line, message}; }

  const std::map<std::string, TFunctionDecl>& Functions() const { return functions_; }

 private:
  // Looking past the end yields the End token, so callers can look ahead without a range check.
  const TToken& Peek(size_t ahead = 0) const {
    const size_t i = pos_ + ahead;
    return i < toks_.size() ? toks_[i] : toks_.back();
  }
  bool IsPunct(const char* p, size_t ahead = 0) const {
    return Peek(ahead).Kind == TTok::Punct && Peek(ahead).Text == p;
  }
  // Effect keywords are read regardless of case, as the effect compiler reads them.
  bool IsIdent(const char* w) const { return Peek().Kind == TTok::Ident && Lower(Peek().Text) == w; }
  static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  void Expect(const char* p) {
    if (!IsPunct(p)) Fail(std::string("expected '") + p + "' but found '" + Peek().Text + "'");
    ++pos_;
  }
  std::string ExpectIdent(const char* what) {
    if (Peek().Kind != TTok::Ident) Fail(std::string("expected ") + what + " but found '" + Peek().Text + "'");
    return toks_[pos_++].Text;
  }

  // Skips one bracketed group starting at the current opening token.
  void SkipBalanced() {
    // One depth count serves all three bracket kinds. On return pos_ is just behind the bracket
    // that closed the group.
    int depth = 0;
    do {
      const TToken& t = Peek();
      if (t.Kind == TTok::End) Fail("unbalanced brackets (end of file inside a block)");
      if (t.Kind == TTok::Punct) {
        if (t.Text == "{" || t.Text == "(" || t.Text == "[") {
          if (++depth > TKEL_EffectLimits::MaxNesting) Fail("blocks nested too deeply");
        } else if (t.Text == "}" || t.Text == ")" || t.Text == "]") {
          --depth;
        }
      }
      ++pos_;
    } while (depth > 0);
  }

  // Skips to and over the next ';' outside brackets.
  void SkipToSemicolon() {
    // Whole bracketed groups are stepped over, so a semicolon inside a struct body does not end
    // the search. A closing bracket met here has no opener and is an error.
    while (!IsPunct(";")) {
      if (Peek().Kind == TTok::End) Fail("missing ';'");
      if (IsPunct("{") || IsPunct("(") || IsPunct("["))
        SkipBalanced();
      else if (IsPunct("}") || IsPunct(")") || IsPunct("]"))
        Fail("unbalanced '" + Peek().Text + "'");
      else
        ++pos_;
    }
    ++pos_;
  }

  // Blanks a byte range of the shader text, keeping line breaks and directive lines.
  void Blank(size_t b, size_t e) {
    // Overwrites in place and does not change the length, so the byte offsets held by tokens stay
    // valid. Kept "#line" directives go on telling later stages which original line they are on.
    for (size_t i = b; i < e && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        if (i + 1 < e && text_[i + 1] == '#') {
          while (i + 1 < e && text_[i + 1] != '\n') ++i;
        }
        continue;
      }
      text_[i] = ' ';
    }
  }
  // Replaces a byte range by Replacement, blanking what is left and keeping line breaks.
  void Replace(size_t b, size_t e, const std::string& replacement) {
    // The replacement is only queued. Inserting it now would shift the offsets of everything
    // behind it; Finish does the insertion.
    Blank(b, e);
    edits_.push_back({b, e, replacement});
  }

  // Reads "<type name = value; ...>" and leaves pos_ behind the closing bracket. Values are stored
  // as text and not evaluated.
  std::vector<TKEL_EffectAnnotation> ParseAnnotations() {
    std::vector<TKEL_EffectAnnotation> list;
    Expect("<");
    while (!IsPunct(">")) {
      if (Peek().Kind == TTok::End) Fail("unterminated annotation block");
      if (list.size() > 256) Fail("too many annotations");
      TKEL_EffectAnnotation a;
      a.Type = ExpectIdent("annotation type");
      // A leading "const" or "uniform" is dropped when another identifier follows, so Type holds
      // the real type.
      if (Peek().Kind == TTok::Ident && (a.Type == "const" || a.Type == "uniform")) a.Type = ExpectIdent("type");
      if (a.Type == "vector" || a.Type == "matrix") {
        if (IsPunct("<")) SkipTemplate();
      }
      a.Name = ExpectIdent("annotation name");
      while (IsPunct("[")) SkipBalanced();
      Expect("=");
      const size_t b = Peek().Begin;
      if (Peek().Kind == TTok::String) {
        a.Value = Peek().Text;
        ++pos_;
        while (Peek().Kind == TTok::String) a.Value += toks_[pos_++].Text;
      } else {
        size_t e = b;
        while (!IsPunct(";")) {
          if (Peek().Kind == TTok::End || IsPunct(">")) Fail("unterminated annotation");
          if (IsPunct("{") || IsPunct("(")) SkipBalanced(); else ++pos_;
          // Follows the end of the last token taken, so blanks and comments before the semicolon
          // do not get into the value.
          e = toks_[pos_ - 1].End;
        }
        a.Value = src_.substr(b, e - b);
      }
      Expect(";");
      list.push_back(std::move(a));
    }
    ++pos_;
    return list;
  }

  // Steps over template arguments by counting angle brackets. A semicolon or brace means the
  // bracket was never closed, and failing there keeps the error near its cause.
  void SkipTemplate() {
    int depth = 0;
    do {
      if (Peek().Kind == TTok::End) Fail("unterminated template arguments");
      if (IsPunct("<")) ++depth;
      else if (IsPunct(">")) --depth;
      else if (IsPunct(">>")) depth -= 2;
      else if (IsPunct(";") || IsPunct("{")) Fail("unterminated template arguments");
      ++pos_;
    } while (depth > 0);
  }

  // A state value up to ';': "<name>" and "(name)" give the bare name.
  std::string ParseStateValue() {
    const size_t first = pos_;
    while (!IsPunct(";")) {
      if (Peek().Kind == TTok::End || IsPunct("}")) Fail("missing ';' after a state");
      if (IsPunct("{") || IsPunct("(") || IsPunct("[")) SkipBalanced(); else ++pos_;
    }
    const size_t last = pos_;  // at ';'
    if (last == first) Fail("empty state value");
    if (last - first == 3 && toks_[first + 1].Kind == TTok::Ident &&
        ((toks_[first].Text == "<" && toks_[first + 2].Text == ">") ||
         (toks_[first].Text == "(" && toks_[first + 2].Text == ")")))
      return toks_[first + 1].Text;
    return src_.substr(toks_[first].Begin, toks_[last - 1].End - toks_[first].Begin);
  }

  // Accepts NULL, the name of an earlier shader variable with or without brackets, or "compile
  // profile entry(arguments)". Only the compile form sets Present here; a named variable hands
  // back the binding stored at its declaration.
  TKEL_EffectShaderBinding ParseShaderValue() {
    TKEL_EffectShaderBinding b;
    b.Line = Peek().Line;
    if (IsIdent("NULL") || IsIdent("null")) {
      ++pos_;
      return b;
    }
    if (IsPunct("(") && Peek(1).Kind == TTok::Ident && IsPunct(")", 2)) {
      const std::string name = Peek(1).Text;
      pos_ += 3;
      // Shader variables are looked up while parsing, so they have to be declared before the
      // technique that uses them.
      auto it = namedShaders_.find(name);
      if (it == namedShaders_.end()) Fail("unknown shader variable '" + name + "'");
      return it->second;
    }
    if (Peek().Kind == TTok::Ident && namedShaders_.count(Peek().Text)) return namedShaders_[toks_[pos_++].Text];
    if (!IsIdent("compile")) Fail("expected 'compile' or NULL in a shader assignment");
    ++pos_;
    b.Profile = ExpectIdent("shader profile");
    b.Entry = ExpectIdent("entry point");
    b.Present = true;
    Expect("(");
    while (!IsPunct(")")) {
      const size_t first = pos_;
      // Splits at top-level commas only: "PS(float2(1, 2), true)" has two arguments. They stay
      // source text, to be pasted into the wrapper call by EntryFor.
      while (!IsPunct(",") && !IsPunct(")")) {
        if (Peek().Kind == TTok::End || IsPunct(";")) Fail("unterminated shader arguments");
        if (IsPunct("(") || IsPunct("{") || IsPunct("[")) SkipBalanced(); else ++pos_;
      }
      if (pos_ == first) Fail("empty shader argument");
      b.Arguments.push_back(src_.substr(toks_[first].Begin, toks_[pos_ - 1].End - toks_[first].Begin));
      if (b.Arguments.size() > 64) Fail("too many shader arguments");
      if (IsPunct(",")) ++pos_;
    }
    ++pos_;
    return b;
  }

  // Reads one technique with its passes, then blanks the whole block in the shader text, since the
  // compiler is to see only functions and globals.
  void ParseTechnique() {
    const size_t begin = Peek().Begin;
    ++pos_;
    if (out_.Techniques.size() >= TKEL_EffectLimits::MaxTechniques) Fail("too many techniques");
    TKEL_EffectTechniqueDecl tech;
    tech.Line = Peek().Line;
    if (Peek().Kind == TTok::Ident) tech.Name = toks_[pos_++].Text;
    if (IsPunct("<")) tech.Annotations = ParseAnnotations();
    Expect("{");
    while (!IsPunct("}")) {
      // Directives that came through the preprocessor can stand between passes and between states,
      // so both loops skip them.
      if (Peek().Kind == TTok::Directive) {
        ++pos_;
        continue;
      }
      if (!IsIdent("pass")) Fail("expected 'pass' in technique '" + tech.Name + "'");
      ++pos_;
      if (tech.Passes.size() >= TKEL_EffectLimits::MaxPasses) Fail("too many passes");
      TKEL_EffectPassDecl pass;
      pass.Line = Peek().Line;
      if (Peek().Kind == TTok::Ident) pass.Name = toks_[pos_++].Text;
      if (IsPunct("<")) pass.Annotations = ParseAnnotations();
      Expect("{");
      while (!IsPunct("}")) {
        if (Peek().Kind == TTok::Directive) {
          ++pos_;
          continue;
        }
        if (pass.States.size() > 1024) Fail("too many states");
        TKEL_EffectState st;
        st.Name = ExpectIdent("state name");
        if (IsPunct("[")) {
          ++pos_;
          if (Peek().Kind != TTok::Number) Fail("expected a state index");
          st.Index = std::atoi(toks_[pos_++].Text.c_str());
          if (st.Index < 0 || st.Index > 255) Fail("state index out of range");
          Expect("]");
        }
        Expect("=");
        // Shader assignments go to the pass's own bindings instead of its state list, whatever the
        // letter case of the name.
        const std::string upper = Upper(st.Name);
        if (upper == "VERTEXSHADER") {
          pass.VertexShader = ParseShaderValue();
        } else if (upper == "PIXELSHADER") {
          pass.PixelShader = ParseShaderValue();
        } else {
          st.Value = ParseStateValue();
          pass.States.push_back(std::move(st));
        }
        Expect(";");
      }
      ++pos_;
      tech.Passes.push_back(std::move(pass));
    }
    // Taken while pos_ is still on the closing brace, so the blanked range includes it.
    const size_t end = Peek().End;
    ++pos_;
    out_.Techniques.push_back(std::move(tech));
    Blank(begin, end);
  }

  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  // Evaluates a constant initialiser or array size: numbers, true/false, + - * /,
  // brackets and type constructors; nullopt when it is not constant.
  struct TEval {
    // Recursive descent over the token range [P, E). Ok is sticky: once it is false the result is
    // void, whatever values have been collected. Depth is shared by Item and Factor and limits
    // their combined recursion.
    const std::vector<TToken>& T;
    size_t P, E;
    std::vector<double> Values;
    bool Ok = true;
    int Depth = 0;
    // At the end of the range this returns the token at E, which exists because the token list
    // ends with a sentinel.
    const TToken& At() const { return P < E ? T[P] : T[E]; }
    bool Is(const char* s) const { return P < E && T[P].Kind == TTok::Punct && T[P].Text == s; }
    // Flattens nested lists in source order: "{{1, 2}, {3, 4}}" gives 1, 2, 3, 4. The size check
    // stops a huge initialiser from growing without bound.
    void List(std::vector<double>& out) {
      for (;;) {
        Item(out);
        if (!Ok || out.size() > TKEL_EffectLimits::MaxArrayElements * 16) {
          Ok = false;
          return;
        }
        if (Is(",")) {
          ++P;
          if (Is("}")) return;  // trailing comma
          continue;
        }
        return;
      }
    }
    void Item(std::vector<double>& out) {
      if (++Depth > TKEL_EffectLimits::MaxNesting) {
        Ok = false;
        return;
      }
      if (Is("{")) {
        ++P;
        if (!Is("}")) List(out);
        if (!Is("}")) Ok = false; else ++P;
      } else {
        std::vector<double> v = Expr();
        out.insert(out.end(), v.begin(), v.end());
      }
      --Depth;
    }
    // Loops instead of recursing to the right, which makes the operators left-associative: 8 - 2 -
    // 1 is 5. Products are bound first because each operand comes from Term.
    std::vector<double> Expr() {
      std::vector<double> a = Term();
      while (Ok && (Is("+") || Is("-"))) {
        const bool plus = Is("+");
        ++P;
        Combine(a, Term(), plus ? '+' : '-');
      }
      return a;
    }
    std::vector<double> Term() {
      std::vector<double> a = Factor();
      while (Ok && (Is("*") || Is("/"))) {
        const bool mul = Is("*");
        ++P;
        Combine(a, Factor(), mul ? '*' : '/');
      }
      return a;
    }
    // Works per component, and a single value is spread over the other side: float2(1, 2) * 3
    // gives 3, 6. Differing lengths above one are not constant expressions here. Division by zero
    // yields 0 instead of infinity.
    void Combine(std::vector<double>& a, const std::vector<double>& b, char op) {
      if (!Ok || a.empty() || b.empty() || (a.size() != b.size() && a.size() != 1 && b.size() != 1)) {
        Ok = false;
        return;
      }
      const size_t n = std::max(a.size(), b.size());
      std::vector<double> r(n);
      for (size_t i = 0; i < n; ++i) {
        const double x = a[a.size() == 1 ? 0 : i], y = b[b.size() == 1 ? 0 : i];
        r[i] = op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : (y != 0 ? x / y : 0);
      }
      a = std::move(r);
    }
    std::vector<double> Factor() {
      if (++Depth > TKEL_EffectLimits::MaxNesting || P >= E) {
        Ok = false;
        return {};
      }
      std::vector<double> r;
      const TToken& t = At();
      if (Is("-") || Is("+")) {
        const bool neg = Is("-");
        ++P;
        // The sign applies to the next factor only, so "-2 * 3" is read as (-2) * 3.
        r = Factor();
        if (neg)
          for (double& v : r) v = -v;
      } else if (Is("(")) {
        ++P;
        r = Expr();
        if (!Is(")")) Ok = false; else ++P;
      } else if (t.Kind == TTok::Number) {
        std::string s = t.Text;
        while (!s.empty() && (s.back() == 'f' || s.back() == 'F' || s.back() == 'h' || s.back() == 'H' ||
                              s.back() == 'l' || s.back() == 'L' || s.back() == 'u' || s.back() == 'U'))
          s.pop_back();
        char* endp = nullptr;
        const double v = s.size() > 1 && (s[1] == 'x' || s[1] == 'X') ? double(std::strtoll(s.c_str(), &endp, 16))
                                                                      : std::strtod(s.c_str(), &endp);
        if (endp == s.c_str()) Ok = false;
        r.push_back(v);
        ++P;
      } else if (t.Kind == TTok::Ident && (t.Text == "true" || t.Text == "false")) {
        r.push_back(t.Text == "true" ? 1 : 0);
        ++P;
      } else if (t.Kind == TTok::Ident && P + 1 < E && T[P + 1].Text == "(") {
        // Steps over the type name and its bracket; the arguments become a flat list, so float3(1,
        // 2, 3) gives 1, 2, 3.
        P += 2;
        if (!Is(")")) List(r);
        if (!Is(")")) Ok = false; else ++P;
      } else {
        Ok = false;
      }
      --Depth;
      return r;
    }
  };

  std::optional<std::vector<double>> Evaluate(size_t b, size_t e) {
    TEval ev{toks_, b, e, {}};
    std::vector<double> v;
    ev.List(v);
    // The evaluation has to end exactly at e. Tokens left over mean the expression holds something
    // TEval does not understand.
    if (!ev.Ok || ev.P != e) return std::nullopt;
    return v;
  }

  // The initialiser is held as token indices, because it is parsed again later, while semantic and
  // annotations are byte ranges, because they are only blanked. Equal begin and end means the part
  // is absent.
  struct TDeclarator {
    std::string Name;
    uint32_t ArraySize = 0;
    std::string Semantic;
    int Register = -1;
    std::vector<TKEL_EffectAnnotation> Annotations;
    size_t InitBegin = 0, InitEnd = 0;  // token range of the initialiser
    bool SamplerState = false;
    std::vector<TKEL_EffectState> States;
    size_t SemanticBegin = 0, SemanticEnd = 0, AnnotBegin = 0, AnnotEnd = 0;  // byte ranges
    int Line = 0;
  };

  // Reads storage words, a type and a name, then decides: an opening bracket means a function,
  // otherwise a list of declarators. These are first read completely and then handled by type:
  // legacy samplers are replaced, textures and shader variables blanked, static data left alone,
  // and everything else recorded as an effect parameter.
  void ParseDeclaration() {
    const size_t declBegin = Peek().Begin;
    std::set<std::string> storage;
    while (Peek().Kind == TTok::Ident && IsStorageWord(Peek().Text)) storage.insert(toks_[pos_++].Text);
    if (Peek().Kind != TTok::Ident) Fail("expected a type");
    const size_t typeBegin = Peek().Begin;
    std::string type = toks_[pos_++].Text;
    if (IsPunct("<")) SkipTemplate();
    // Includes the template arguments, as in "vector<float, 4>", whereas type is only the leading
    // word used for the comparisons below.
    const std::string typeText = src_.substr(typeBegin, toks_[pos_ - 1].End - typeBegin);
    while (Peek().Kind == TTok::Ident && IsStorageWord(Peek().Text)) storage.insert(toks_[pos_++].Text);
    const int line = Peek().Line;
    std::string name = ExpectIdent("a name");
    if (IsPunct("(")) {
      ParseFunction(typeText, name);
      return;
    }
    if (out_.Parameters.size() + out_.Samplers.size() + out_.Textures.size() >= TKEL_EffectLimits::MaxDeclarations)
      Fail("too many declarations");
    std::vector<TDeclarator> decls;
    for (;;) {
      TDeclarator d;
      d.Name = name;
      d.Line = line;
      // Reads everything behind the name, and stops at the comma or semicolon that the loop then
      // examines.
      ParseDeclaratorTail(d, type);
      decls.push_back(std::move(d));
      if (IsPunct(",")) {
        ++pos_;
        name = ExpectIdent("a name");
        continue;
      }
      break;
    }
    if (!IsPunct(";")) Fail("expected ';' after the declaration of '" + decls.back().Name + "'");
    const size_t declEnd = Peek().End;
    ++pos_;

    TKEL_EffectSamplerKind kind;
    if (IsLegacySamplerType(type, kind)) {
      std::string replacement;
      for (TDeclarator& d : decls) {
        if (out_.Samplers.size() >= TKEL_EffectLimits::MaxSamplers) Fail("too many samplers");
        if (d.ArraySize) Fail("sampler arrays are not supported");
        TKEL_EffectSamplerDecl s;
        s.Name = d.Name;
        s.Kind = kind;
        s.Register = d.Register;
        s.Line = d.Line;
        for (TKEL_EffectState& st : d.States) {
          // The texture state names the texture to bind and is kept apart; the other entries
          // remain sampler states.
          if (Upper(st.Name) == "TEXTURE") s.TextureName = st.Value;
          else s.States.push_back(st);
        }
        legacySamplers_[s.Name] = kind;
        // Splits the sampler into a texture and a state object: "sampler2D S" becomes "Texture2D
        // TX_S; SamplerState S;". The state object keeps the old name, which the rewritten calls
        // pass as their first argument.
        replacement += std::string(ModernTextureType(kind)) + " " + EffectSamplerTextureName(s.Name) +
                       "; SamplerState " + s.Name + "; ";
        out_.Samplers.push_back(std::move(s));
      }
      // All declarators share one source range, so their texts are gathered into a single edit;
      // separate edits would overlap.
      Replace(declBegin, declEnd, replacement);
      return;
    }
    if (IsLegacyTextureType(type)) {
      for (TDeclarator& d : decls) out_.Textures.push_back({type, d.Name, d.Semantic, d.Annotations});
      // Legacy textures vanish from the shader text, since each legacy sampler brings its own
      // texture object.
      Blank(declBegin, declEnd);
      return;
    }
    if (type == "VertexShader" || type == "PixelShader" || type == "vertexshader" || type == "pixelshader") {
      for (TDeclarator& d : decls) {
        size_t save = pos_;
        // Jumps back to the initialiser so that ParseShaderValue can read it with the same rules
        // as in a pass, then returns behind the declaration.
        pos_ = d.InitBegin;
        if (d.InitBegin == d.InitEnd) Fail("shader variable without a value");
        namedShaders_[d.Name] = ParseShaderValue();
        pos_ = save;
      }
      Blank(declBegin, declEnd);
      return;
    }
    if (type == "SamplerState" || type == "SamplerComparisonState" || storage.count("static") ||
        storage.count("groupshared"))
      return;  // shader text only
    for (TDeclarator& d : decls) {
      TKEL_EffectParameterDecl p;
      p.Type = typeText;
      p.Name = d.Name;
      p.Semantic = d.Semantic;
      p.ArraySize = d.ArraySize;
      p.Annotations = std::move(d.Annotations);
      p.Line = d.Line;
      if (d.InitEnd > d.InitBegin) {
        p.Initializer = src_.substr(toks_[d.InitBegin].Begin, toks_[d.InitEnd - 1].End - toks_[d.InitBegin].Begin);
        // When the initialiser is not constant, InitialValues stays unset while Initializer still
        // holds the source text.
        if (auto v = Evaluate(d.InitBegin, d.InitEnd)) p.InitialValues = std::move(*v);
      }
      // Semantics and annotations are the effect's; the compiler sees the plain global.
      if (d.SemanticEnd > d.SemanticBegin) Blank(d.SemanticBegin, d.SemanticEnd);
      if (d.AnnotEnd > d.AnnotBegin) Blank(d.AnnotBegin, d.AnnotEnd);
      out_.Parameters.push_back(std::move(p));
    }
  }

  // Expects the parts in a fixed order: array sizes, semantic or register, annotations, then the
  // value. Each part is optional.
  void ParseDeclaratorTail(TDeclarator& d, const std::string& type) {
    while (IsPunct("[")) {
      ++pos_;
      const size_t b = pos_;
      while (!IsPunct("]")) {
        if (Peek().Kind == TTok::End || IsPunct(";")) Fail("unterminated array size");
        if (IsPunct("(") || IsPunct("[")) SkipBalanced(); else ++pos_;
      }
      const size_t e = pos_;
      ++pos_;
      uint64_t n = 0;
      if (e > b) {
        auto v = Evaluate(b, e);
        if (!v || v->size() != 1) Fail("array size of '" + d.Name + "' is not a constant");
        // Written as a negated comparison so that a NaN is refused as well. A fraction is cut off
        // afterwards.
        if (!((*v)[0] >= 1) || (*v)[0] > TKEL_EffectLimits::MaxArrayElements)
          Fail("array size of '" + d.Name + "' out of range");
        n = static_cast<uint64_t>((*v)[0]);
      }
      // Several dimensions are folded into one element count: "[2][3]" gives 6. The product is
      // formed in 64 bits and checked per dimension before it is narrowed.
      const uint64_t total = (d.ArraySize ? d.ArraySize : 1) * (n ? n : 1);
      if (total > TKEL_EffectLimits::MaxArrayElements) Fail("array '" + d.Name + "' too large");
      d.ArraySize = static_cast<uint32_t>(total);
    }
    while (IsPunct(":")) {
      const size_t b = Peek().Begin;
      ++pos_;
      const std::string sem = ExpectIdent("a semantic");
      if ((sem == "register" || sem == "packoffset") && IsPunct("(")) {
        const size_t p0 = pos_;
        SkipBalanced();
        // Only the plain form is read: "register(s3)" is exactly three tokens from bracket to
        // bracket and gives 3. Other register letters leave Register at -1, as does a sampler
        // number above 15.
        if (sem == "register" && pos_ - p0 == 3 && toks_[p0 + 1].Kind == TTok::Ident) {
          const std::string& r = toks_[p0 + 1].Text;
          if (r.size() > 1 && (r[0] == 's' || r[0] == 'S')) d.Register = std::atoi(r.c_str() + 1);
          if (d.Register > 15) d.Register = -1;
        }
      } else {
        // Stored in upper case, so later comparisons need not care how the file spelled it.
        d.Semantic = Upper(sem);
      }
      d.SemanticBegin = b;
      d.SemanticEnd = toks_[pos_ - 1].End;
    }
    if (IsPunct("<")) {
      d.AnnotBegin = Peek().Begin;
      d.Annotations = ParseAnnotations();
      d.AnnotEnd = toks_[pos_ - 1].End;
    }
    if (IsPunct("=")) {
      ++pos_;
      if (IsIdent("sampler_state")) {
        ++pos_;
        d.SamplerState = true;
        Expect("{");
        while (!IsPunct("}")) {
          if (Peek().Kind == TTok::End) Fail("unterminated sampler_state");
          if (d.States.size() > 64) Fail("too many sampler states");
          TKEL_EffectState st;
          st.Name = ExpectIdent("sampler state name");
          Expect("=");
          st.Value = ParseStateValue();
          Expect(";");
          d.States.push_back(std::move(st));
        }
        ++pos_;
        (void)type;
        // Returns without setting an initialiser range: the sampler block has already been turned
        // into States.
        return;
      }
      d.InitBegin = pos_;
      // Ends at a top-level comma or semicolon, so in "float a = 1, b = 2" the first value stops
      // before b. Commas inside braces are passed over with their group.
      while (!IsPunct(",") && !IsPunct(";")) {
        if (Peek().Kind == TTok::End) Fail("unterminated initialiser");
        if (IsPunct("{") || IsPunct("(") || IsPunct("[")) SkipBalanced();
        else if (IsPunct("}") || IsPunct(")") || IsPunct("]")) Fail("unbalanced '" + Peek().Text + "'");
        else ++pos_;
      }
      d.InitEnd = pos_;
    }
  }

  // Records the signature and skips the body, which stays in the shader text.
  void ParseFunction(const std::string& returnType, const std::string& name) {
    TFunctionDecl f;
    f.ReturnType = returnType;
    Expect("(");
    while (!IsPunct(")")) {
      const size_t first = pos_;
      while (!IsPunct(",") && !IsPunct(")")) {
        if (Peek().Kind == TTok::End || IsPunct(";") || IsPunct("{")) Fail("unterminated parameter list of '" + name + "'");
        if (IsPunct("(") || IsPunct("[")) SkipBalanced(); else ++pos_;
      }
      if (pos_ > first) f.Params.push_back(src_.substr(toks_[first].Begin, toks_[pos_ - 1].End - toks_[first].Begin));
      if (f.Params.size() > 64) Fail("too many parameters of '" + name + "'");
      if (IsPunct(",")) ++pos_;
    }
    ++pos_;
    if (IsPunct(":")) {
      const size_t b = Peek().Begin;
      ++pos_;
      ExpectIdent("a semantic");
      // Kept with its colon, for instance ": COLOR", ready to be placed behind the wrapper's
      // parameter list.
      f.ReturnSemantic = src_.substr(b, toks_[pos_ - 1].End - b);
    }
    if (IsPunct(";")) {
      ++pos_;
    } else if (IsPunct("{")) {
      SkipBalanced();
    } else {
      Fail("expected the body of '" + name + "'");
    }
    // emplace keeps the first entry, so a later declaration of the same name does not replace the
    // recorded signature.
    functions_.emplace(name, std::move(f));
  }

  // tex2D (S, uv) and its kin on a legacy sampler become methods of its texture.
  void RewriteSamplerCalls() {
    if (legacySamplers_.empty()) return;
    for (size_t i = 0; i + 1 < toks_.size(); ++i) {
      const TToken& t = toks_[i];
      if (t.Kind != TTok::Ident || toks_[i + 1].Text != "(" || !IsSamplingCall(t.Text)) continue;
      // An identifier cannot start with a blank, so a blank at its place shows that this range has
      // already been taken out of the text.
      if (text_[t.Begin] == ' ') continue;  // inside a blanked part
      size_t end = 0;
      std::string r = RewriteCall(i, end, 0);
      // An unchanged call is not skipped as a whole; the scan goes on into its arguments, where a
      // nested call may still qualify.
      if (r.empty()) continue;
      edits_.push_back({t.Begin, toks_[end].End, r});
      Blank(t.Begin, toks_[end].End);
      // Nested calls are already rewritten inside r. Jumping over them avoids overlapping edits,
      // which Finish could not apply.
      i = end;
    }
  }

  static bool IsSamplingCall(const std::string& n) {
    return n == "tex1D" || n == "tex2D" || n == "tex3D" || n == "texCUBE" || n == "tex2Dlod" || n == "tex2Dbias" ||
           n == "tex2Dproj" || n == "tex2Dgrad" || n == "texCUBElod" || n == "texCUBEbias" || n == "tex3Dlod" ||
           n == "tex1Dlod";
  }

  // Text of the token range [b, e) with nested sampling calls rewritten.
  std::string RewriteRange(size_t b, size_t e, int depth) {
    // Needs at least one token in the range; RewriteCall refuses empty arguments beforehand. It
    // copies from the untouched source, because the working text may hold blanks.
    std::string out;
    size_t cursor = toks_[b].Begin;
    for (size_t i = b; i < e; ++i) {
      if (toks_[i].Kind == TTok::Ident && i + 1 < e && toks_[i + 1].Text == "(" && IsSamplingCall(toks_[i].Text)) {
        size_t end = 0;
        std::string r = RewriteCall(i, end, depth + 1);
        if (!r.empty() && end < e) {
          out += src_.substr(cursor, toks_[i].Begin - cursor) + r;
          cursor = toks_[end].End;
          i = end;
        }
      }
    }
    out += src_.substr(cursor, toks_[e - 1].End - cursor);
    // Finish puts back the line breaks of the replaced range, so those inside the arguments have
    // to go or they would count twice.
    for (char& c : out)
      if (c == '\n' || c == '\r') c = ' ';
    return out;
  }

  // The rewritten call starting at token i; end is its closing bracket. Empty when the
  // call is not on a legacy sampler.
  std::string RewriteCall(size_t i, size_t& end, int depth) {
    // Thrown directly instead of through Fail, because pos_ stands at the end of the file by now
    // and would give the wrong line.
    if (depth > TKEL_EffectLimits::MaxNesting) throw TParseError{toks_[i].Line, "calls nested too deeply"};
    std::vector<std::pair<size_t, size_t>> args;
    size_t p = i + 2;
    int nest = 0;
    size_t argBegin = p;
    for (; p < toks_.size(); ++p) {
      const TToken& t = toks_[p];
      if (t.Kind == TTok::End) return {};
      if (t.Text == "(" || t.Text == "[" || t.Text == "{") ++nest;
      else if ((t.Text == ")" || t.Text == "]" || t.Text == "}") && nest > 0) --nest;
      else if (t.Text == ")" && nest == 0) break;
      else if (t.Text == "," && nest == 0) {
        args.push_back({argBegin, p});
        argBegin = p + 1;
      }
      if (nest > TKEL_EffectLimits::MaxNesting) return {};
    }
    if (p >= toks_.size() || toks_[p].Kind == TTok::End) return {};
    args.push_back({argBegin, p});
    end = p;
    for (auto& a : args)
      if (a.first >= a.second) return {};
    // The sampler has to be a single identifier; any other expression in its place leaves the call
    // as written.
    if (args.size() < 2 || args[0].second - args[0].first != 1 || toks_[args[0].first].Kind != TTok::Ident) return {};
    const std::string sampler = toks_[args[0].first].Text;
    if (!legacySamplers_.count(sampler)) return {};
    const std::string tex = EffectSamplerTextureName(sampler);
    // The brackets make the appended swizzle or division apply to the whole argument, as in "(a +
    // b).xy".
    auto arg = [&](size_t k) { return "(" + RewriteRange(args[k].first, args[k].second, depth) + ")"; };
    const std::string& fn = toks_[i].Text;
    const bool cube = legacySamplers_[sampler] == TKEL_EffectSamplerKind::SamplerCube;
    // Cube maps are addressed by a three-component direction, so they share the ".xyz" coordinate
    // with volume textures.
    const bool vol = legacySamplers_[sampler] == TKEL_EffectSamplerKind::Sampler3D || cube;
    const std::string coord = vol ? ".xyz" : (legacySamplers_[sampler] == TKEL_EffectSamplerKind::Sampler1D ? ".x" : ".xy");
    const std::string head = tex + ".";
    // These calls carry the mip level in w: "tex2Dlod(S, p)" becomes "TX_S.SampleLevel(S, (p).xy,
    // (p).w)".
    if (fn == "tex2Dlod" || fn == "texCUBElod" || fn == "tex3Dlod" || fn == "tex1Dlod")
      return head + "SampleLevel(" + sampler + ", " + arg(1) + coord + ", " + arg(1) + ".w)";
    if (fn == "tex2Dbias" || fn == "texCUBEbias")
      return head + "SampleBias(" + sampler + ", " + arg(1) + coord + ", " + arg(1) + ".w)";
    // Does the projective division in the text, by w, before an ordinary Sample.
    if (fn == "tex2Dproj") return head + "Sample(" + sampler + ", " + arg(1) + ".xy / " + arg(1) + ".w)";
    if (fn == "tex2Dgrad" && args.size() == 4)
      return head + "SampleGrad(" + sampler + ", " + arg(1) + ", " + arg(2) + ", " + arg(3) + ")";
    if (args.size() != 2) return {};
    return head + "Sample(" + sampler + ", " + arg(1) + ")";
  }

 public:
  // Entry points called with literal arguments get a wrapper that binds them.
  std::string EntryFor(const TKEL_EffectShaderBinding& b, int serial) {
    if (b.Arguments.empty()) return b.Entry;
    auto it = functions_.find(b.Entry);
    // An entry that was not recorded as a function keeps its name and gets no wrapper.
    if (it == functions_.end()) return b.Entry;
    const TFunctionDecl& f = it->second;
    // The literal arguments bind the entry's uniform parameters in order.
    const std::string name = "EffectEntry_" + b.Entry + "_" + std::to_string(serial);
    std::string params, call;
    size_t bound = 0;
    for (const std::string& param : f.Params) {
      std::vector<TToken> pt = Tokenize(param);
      std::string pname;
      bool isUniform = false;
      for (const TToken& t : pt) {
        // The last identifier before a semantic, default value or array size is the parameter's
        // name; everything before it is type and modifiers.
        if (t.Text == ":" || t.Text == "=" || t.Text == "[") break;
        if (t.Kind == TTok::Ident) {
          if (t.Text == "uniform") isUniform = true;
          pname = t.Text;
        }
      }
      call += call.empty() ? "" : ", ";
      if (isUniform && bound < b.Arguments.size()) {
        call += b.Arguments[bound++];
      } else {
        // Parameters without a bound argument become parameters of the wrapper, semantics
        // included, and are passed on by name.
        params += (params.empty() ? "" : ", ") + param;
        call += pname;
      }
    }
    // Surplus arguments are an error. With too few, the remaining uniform parameters stay in the
    // wrapper's own list.
    if (bound != b.Arguments.size()) throw TParseError{b.Line, "too many arguments for '" + b.Entry + "'"};
    const bool isVoid = f.ReturnType == "void";
    wrappers_ += "\n" + f.ReturnType + " " + name + "(" + params + ")" + (f.ReturnSemantic.empty() ? "" : " " + f.ReturnSemantic) +
                 " { " + (isVoid ? "" : "return ") + b.Entry + "(" + call + "); }\n";
    return name;
  }

  // Call once, after the last EntryFor: it appends the collected wrappers, and afterwards source
  // offsets no longer fit the text.
  void Finish() {
    // Apply the replacements (sorted, non-overlapping) onto the blanked text.
    std::sort(edits_.begin(), edits_.end(), [](const TEdit& a, const TEdit& b) { return a.Begin > b.Begin; });
    // Runs from the back of the text to the front, so an insertion that changes the length does
    // not move the ranges still to come.
    for (const TEdit& e : edits_) {
      // A sampler declaration spread over five lines becomes one line followed by four line
      // breaks, which leaves the next line with its old number.
      std::string keep;  // the line breaks of the replaced range stay after the replacement
      for (size_t i = e.Begin; i < e.End; ++i)
        if (src_[i] == '\n') keep += '\n';
      text_.replace(e.Begin, e.End - e.Begin, e.Text + keep);
    }
    // The wrappers go last, behind the functions they call.
    out_.ShaderText = text_ + wrappers_;
  }

 private:
  struct TEdit {
    size_t Begin, End;
    std::string Text;
  };
  const std::string& src_;
  TKEL_EffectDescription& out_;
  // Working copy, equal in length to src_ until Finish applies the edits.
  std::string text_;
  std::vector<TToken> toks_;
  size_t pos_ = 0;
  // Filled by ParseDeclaration; it decides which sampling calls are rewritten and which coordinate
  // swizzle they get.
  std::map<std::string, TKEL_EffectSamplerKind> legacySamplers_;
  std::map<std::string, TKEL_EffectShaderBinding> namedShaders_;
  std::map<std::string, TFunctionDecl> functions_;
  std::vector<TEdit> edits_;
  std::string wrappers_;
};

}  // namespace

// The one place that forms this name; the replaced declarations and the rewritten calls have to
// agree on it.
std::string EffectSamplerTextureName(const std::string& samplerName) { return "TX_" + samplerName; }

bool ParseEffectSource(const std::string& source, TKEL_EffectDescription& out, std::string& error) {
  // Clears earlier results first, so the description can be reused between calls.
  out = {};
  error.clear();
  if (source.size() > TKEL_EffectLimits::MaxSourceBytes) {
    error = "line 1: effect file too large";
    return false;
  }
  try {
    TParser p(source, out);
    p.Run();
    int serial = 0;
    for (TKEL_EffectTechniqueDecl& t : out.Techniques)
      for (TKEL_EffectPassDecl& pass : t.Passes) {
        // The entry has to be replaced before the arguments are cleared below, because EntryFor
        // reads them to build the wrapper.
        if (pass.VertexShader.Present) pass.VertexShader.Entry = p.EntryFor(pass.VertexShader, ++serial);
        if (pass.PixelShader.Present) pass.PixelShader.Entry = p.EntryFor(pass.PixelShader, ++serial);
        // The arguments now live inside the wrapper, so users of the description see an entry
        // point that needs none.
        pass.VertexShader.Arguments.clear();
        pass.PixelShader.Arguments.clear();
      }
    p.Finish();
    if (out.Techniques.empty()) {
      error = "line 1: no technique";
      return false;
    }
    return true;
  } catch (const TParseError& e) {
    error = "line " + std::to_string(e.Line) + ": " + e.Message;
    // Discards what was read before the error, so callers do not get half a description.
    out = {};
    return false;
  }
}
