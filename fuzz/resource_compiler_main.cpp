// The resource compiler's program, with its main renamed so that the fuzz
// target can call it.
#define main quorvia_resource_compiler_main
#include "tools/resource-compiler/resource_compiler.cpp"
