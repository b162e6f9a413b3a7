// The display's shader sources. Each holds both stages, chosen by VP (vertex) or FP (fragment).
#pragma once

extern const char* const textShaderSource;
extern const char* const cursorShaderSource;
extern const char* const crtInputShaderSource;
extern const char* const crtShaderSource;
