// platform/fs_beneath.h — writing files that must stay inside a folder.
//
// A path a client names is resolved one component at a time from the
// folder's descriptor: every folder is opened with O_NOFOLLOW | O_DIRECTORY
// (made with mkdirat first when the caller makes folders) and the file with
// O_NOFOLLOW, so no link, whether to a file or a folder, is ever followed
// and no later change of a name above the file can redirect the write. The
// file is opened for writing but not truncated: a writer that ends up
// writing nothing leaves an existing file as it was.
#pragma once

#include <cstdio>
#include <string>

namespace qv::platform {

enum class BeneathStatus {
  Ok,
  Absolute,    // the path starts at the root
  Parent,      // a component is ".."
  Link,        // a component is a symbolic link
  NotFolder,   // a component before the last is not a folder
  NotFile,     // the file exists and is no plain file (a folder, a pipe, a device)
  OtherLinks,  // the file has other names (hard links), which may lie elsewhere
  Missing,     // a folder on the way does not exist (and is not to be made)
  Failed,      // the system refused for another reason (errno in error)
};

// What open_beneath resolved. folder_fd is the folder that holds the file
// (or the folder itself when a folder was asked for); fd is the file, -1
// for a folder. created tells whether the file did not exist before.
struct BeneathTarget {
  int folder_fd = -1;
  int fd = -1;
  bool created = false;
  std::string leaf;  // the file's name in folder_fd
  int error = 0;
};

// Resolves path (relative, components separated by '/', "." and empty
// components skipped) below the folder base_fd (AT_FDCWD for the current
// folder). With want_folder the last component is a folder too; with
// make_folders missing folders are made (0755). Ok or the reason it
// refused; on refusal nothing is left open and nothing was created except
// folders already made on the way.
BeneathStatus open_beneath(int base_fd, const char *path, bool want_folder, bool make_folders, BeneathTarget *out);
// Closes what open_beneath left open; with remove_if_empty_new a file it
// created that is still empty is removed again.
void close_beneath(BeneathTarget *target, bool remove_if_empty_new);

// Opens the file name (which may hold folders, followed as usual) in the
// folder dir_fd for writing, truncated, without following a link in its
// last component and only when it is (or becomes) a plain file with no
// other names. Null with errno set otherwise (ELOOP for a link).
std::FILE *create_file_nofollow(int dir_fd, const char *name);
std::FILE *create_file_nofollow(const char *path);

// A name that reaches the open descriptor fd itself, for a writer that takes
// a path: opening it opens the same file or folder, whatever its names are
// now.
std::string descriptor_path(int fd);

}  // namespace qv::platform
