// Wraps GL queries and object creation so that failure comes back as false or 0. The functions are
// independent and keep no state of their own, but they act on the current context, and
// NewPlainTexture changes its texture binding. The define has to precede the GL headers, which
// declare the newer entry points only when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include "rendev/GlHelpers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

namespace rendev {

bool HasExtension(const char* name)
{
    // A context that does not know this query leaves n at 0, which leads to the single-string path
    // below.
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    if (n > 0) {
        for (GLint i = 0; i < n; ++i) {
            const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (e && std::strcmp(e, name) == 0) return true;
        }
        return false;
    }
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!all) return false;
    const std::size_t len = std::strlen(name);
    for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += len) {
        // Only a whole word counts: a name that is merely the start or the tail of a longer one is
        // passed over and the search goes on.
        if ((p == all || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0')) return true;
    }
    return false;
}

int GlVersion()
{
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!v) return 0;
    int major = 0, minor = 0;
    while (*v && (*v < '0' || *v > '9')) ++v;
    // Any leading text has been skipped, and atoi stops at the first non-digit, so text after the
    // number does no harm.
    major = std::atoi(v);
    const char* dot = std::strchr(v, '.');
    if (dot) minor = std::atoi(dot + 1);
    return major * 10 + minor;
}

unsigned NewPlainTexture(unsigned internalFormat, std::uint32_t w, std::uint32_t h, unsigned format, unsigned type,
                         const void* pixels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Without this limit GL would expect smaller levels as soon as a mipmapping filter is set, and
    // treat the texture as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                 0, format, type, pixels);
    return texture;
}

namespace {

GLuint CompileShader(GLenum type, const char* source)
{
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

unsigned BuildProgram(const char* vertexSource, const char* fragmentSource)
{
    const GLuint v = vertexSource ? CompileShader(GL_VERTEX_SHADER, vertexSource) : 0;
    const GLuint f = fragmentSource ? CompileShader(GL_FRAGMENT_SHADER, fragmentSource) : 0;
    GLuint program = 0;
    // A null source leaves its stage out, but a source that fails to compile stops the build, and
    // so do two null sources.
    if ((v || !vertexSource) && (f || !fragmentSource) && (v || f)) {
        program = glCreateProgram();
        if (v) glAttachShader(program, v);
        if (f) glAttachShader(program, f);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    // An attached shader is only marked here and lives until its program is deleted; this also
    // frees the one that compiled when the other failed.
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return program;
}

} // namespace rendev
