// The OpenGL function loader.
#include "app/glFunctions.h"

GlFunctions gl;

bool loadGlFunctions(void* (*lookUp)(const char* name)) {
  bool complete = true;
#define ZAV_GL_LOAD(type, name)                                   \
  gl.name = reinterpret_cast<type>(lookUp("gl" #name));           \
  complete = complete && gl.name != nullptr;
  ZAV_GL_FUNCTIONS(ZAV_GL_LOAD)
#undef ZAV_GL_LOAD
  return complete;
}
