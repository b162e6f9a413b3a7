// The OpenGL loader: every function is looked up by its name, and one missing fails the path.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/glFunctions.h"

namespace {

std::set<std::string> askedFor;
std::string missing;

void* fakeLookUp(const char* name) {
  askedFor.insert(name);
  static char anything;
  return name == missing ? nullptr : &anything;
}

TEST(GlLoader, LooksEveryFunctionUpAndFailsOnAMissingOne) {
  missing.clear();
  EXPECT_TRUE(loadGlFunctions(fakeLookUp));
  EXPECT_TRUE(askedFor.count("glCreateShader"));
  EXPECT_TRUE(askedFor.count("glFramebufferTexture2D"));
  EXPECT_TRUE(askedFor.count("glGenVertexArrays"));
  EXPECT_NE(gl.DrawArrays, nullptr);
  for (const char* name : {"glGenerateMipmap", "glGetIntegerv", "glFinish"}) {
    missing = name;
    EXPECT_FALSE(loadGlFunctions(fakeLookUp)) << name;
  }
  missing.clear();
}

}  // namespace
