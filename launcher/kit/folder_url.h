// launcher/kit/folder_url.h — a folder as a "file:" URL for the system's
// file browser (the mod pages' resource-folder links). Never throws.
#pragma once

#include <filesystem>
#include <string>

// True with *url set and *error empty; false with *url empty and one
// sentence in *error ("No folder selected.", "The selected folder does not
// exist.", the system's message, or "Invalid folder path: ...").
bool launcher_directory_url(const char *folder, std::string *url, std::string *error);
// The URL of a path already known to be a folder: separators become "/",
// unreserved bytes and "/" are kept, a drive colon is kept, everything else
// is percent-encoded.
std::string launcher_directory_path_url(const std::filesystem::path &path);
