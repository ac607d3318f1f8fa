// Where the instrument's files are: the plug-in folder, named by the host through
// MPC_PLUGIN_FOLDER or found from where the library lies by its plugin.json marker, and the
// "Content" folder inside it that every tape path is relative to.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace spoolcraft {

// Tells whether the marker file at the given path exists; the real check only tries to open it.
using MarkerCheck = std::function<bool(const std::string& markerFile)>;

// True when the file can be opened for reading in binary mode; it is not read.
bool markerFileOpens(const std::string& markerFile);

// Looks for plugin.json in the folder and at most three folders above it; the folder that
// holds it, or empty.
std::string findMarkerFolder(std::string_view startFolder, const MarkerCheck& markerExists);

// The plug-in folder named by the variable's value (null when the variable does not exist).
// False when the value does not decide: unset or empty.
bool pluginFolderFromEnvironment(const char* value, std::string& folder);

// The plug-in folder worked out from the library's own path (plain, VST-folder and bundle
// layouts); empty when the path is empty.
std::string pluginFolderFromLibrary(std::string_view libraryPath, const MarkerCheck& markerExists);

// The real lookup: MPC_PLUGIN_FOLDER, else this library's file and the markers on disk.
// The plug-in folder without trailing '/', or empty.
std::string findPluginFolder();

// plugin folder + "/Content", or the relative "Content" when there is no plug-in folder.
std::string contentFolderFor(std::string_view pluginFolder);

// The process's content folder: computed by the first call, then fixed for the life of the
// process and shared by every instrument. Safe to call from any thread.
const std::string& contentFolder();

// A path below the given content folder; leading '/' of the relative path are dropped so
// that it always stays below.
std::string joinContentPath(std::string_view contentFolder, std::string_view relative);

// The full path of a file named relative to the process's content folder.
std::string resolveContentPath(std::string_view relative);

}  // namespace spoolcraft
