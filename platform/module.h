// Run-time loading of our own modules. Modules are opened by absolute path only, so
// neither the library search path nor the working folder can substitute another file.
#pragma once

#include <string>

// The folder of the running executable, without a trailing "/"; empty when unknown.
std::string ExecutableFolder();

// Opens the module at an absolute path; null when the path is relative or the module
// cannot be loaded, with the reason in *error when given.
void* OpenModule(const std::string& absolute_path, std::string* error = nullptr);

// The address of an exported name, or null when the module lacks it.
void* ModuleSymbol(void* module, const char* name);

void CloseModule(void* module);

// The absolute path of the file a loaded address belongs to; empty when unknown.
std::string ModuleFileOf(const void* address);
