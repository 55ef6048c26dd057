// The per-user folder where the program keeps its settings.
#pragma once

#include <string>

// The file-name part of the running executable's path; empty when unknown.
std::string ExecutableFileName();
// $XDG_CONFIG_HOME when it is set to an absolute path, else $HOME/.config (the home folder
// from the password database when HOME is unset); empty when neither is known.
std::string ConfigHomeDir();
// The name without the text from its last "." on (a leading "." starts no extension).
std::string StripExtension(const std::string& fileName);

// <config home>/<program name>, the program name being the file name without extension;
// empty when either is unknown.
std::string AppDataDirFor(const std::string& configHome, const std::string& exeFileName);
// <application data>/<program name>.ini
std::string IniFileNameFor(const std::string& configHome, const std::string& exeFileName);

// The same for the running executable and the current environment.
std::string AppDataDir();
std::string IniFileName();

// Creates the folder and its missing parents; an existing folder is fine. Throws
// MessageText("Cannot create directory.") when that fails or a file is in the way.
void EnsureDirectory(const std::string& path);
