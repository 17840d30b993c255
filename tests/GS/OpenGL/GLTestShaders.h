// Small GLSL sources the OpenGL tests compile.
#pragma once

// GLSL 3.30 sources for compile tests; #version opens each raw string because GLSL allows only
// comments and white space before it.
inline constexpr const char kTestVertexShader[] = R"(#version 330 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";

// No statement reads unused, so a linker may drop it.
inline constexpr const char kTestFragmentShader[] = R"(#version 330 core
uniform vec4 colour;
uniform float unused;
out vec4 result;
void main() { result = colour; }
)";

// Compiles with a non-empty log.
inline constexpr const char kWarningFragmentShader[] = R"(#version 330 core
#extension GL_LYR_no_such_extension : warn
out vec4 result;
void main() { result = vec4(1.0); }
)";

// no_such_name is undeclared, so compilation fails.
inline constexpr const char kBrokenFragmentShader[] = R"(#version 330 core
out vec4 result;
void main() { result = no_such_name; }
)";
